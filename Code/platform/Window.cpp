#include "platform/Window.h"

#include <stdexcept>

#include "platform/Images.h"

namespace zv {

Window::Window(const std::string& caption, const std::filesystem::path& icon_path, int width, int height,
               std::unique_ptr<Clock> clock, std::unique_ptr<Random> random)
    : clock_(std::move(clock)), random_(std::move(random)) {
    // Opened hidden so that the caption and the icon are in place when the window first shows.
    window_ = SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                               SDL_WINDOW_HIDDEN);
    if (window_ == nullptr) throw std::runtime_error(std::string("Falha ao abrir a janela: ") + SDL_GetError());
    _set_icon(window_, icon_path);
    SDL_ShowWindow(window_);
    surface_ = SDL_GetWindowSurface(window_);
    if (surface_ == nullptr) {
        SDL_DestroyWindow(window_);
        throw std::runtime_error(std::string("Falha ao abrir a janela: ") + SDL_GetError());
    }
    // Typed text arrives only while text input is on.
    SDL_StartTextInput();
}

Window::~Window() {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_DestroyWindow(window_);
}

void Window::present() { SDL_UpdateWindowSurface(window_); }

void Window::_set_icon(SDL_Window* window, const std::filesystem::path& icon_path) {
    SurfacePtr icon = try_load_image(icon_path, ImageMode::with_alpha, nullptr);
    if (icon) SDL_SetWindowIcon(window, icon.get());
}

}  // namespace zv
