#include "platform/WebAddress.h"

#include <SDL.h>

namespace zv {

bool open_web_address(const std::string& address) {
    const bool has_scheme = address.find("://") != std::string::npos;
    const std::string url = has_scheme ? address : "https://" + address;
    return SDL_OpenURL(url.c_str()) == 0;
}

}  // namespace zv
