#pragma once

#include <string>

namespace zv {

// Opens `address` in the user's default browser; a bare host name is opened over https.
// Returns false when the system could not open it.
bool open_web_address(const std::string& address);

}  // namespace zv
