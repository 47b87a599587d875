#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <SDL.h>

#include "platform/Clock.h"
#include "platform/Fonts.h"
#include "platform/Random.h"

namespace zv {

// The one window of the game and the platform services that every screen borrows with it: its
// drawing surface, the tick clock, the random choice and the fonts. The clock and the random
// choice are handed in, so tests run screens on a fake clock with a known sequence.
class Window {
public:
    // Opens the window, `width` × `height`, with `caption` and the picture at `icon_path` as its
    // icon (a missing or unreadable icon leaves the platform's default). Caption and icon are set
    // before the window shows. Throws std::runtime_error when no window can be opened.
    Window(const std::string& caption, const std::filesystem::path& icon_path, int width, int height,
           std::unique_ptr<Clock> clock, std::unique_ptr<Random> random);
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window();

    // The surface screens draw on (the window's own pixels, RGB888).
    SDL_Surface* surface() const { return surface_; }
    // Shows what was drawn.
    void present();

    Clock& clock() { return *clock_; }
    Random& random() { return *random_; }
    FontCache& fonts() { return fonts_; }
    SDL_Window* sdl_window() const { return window_; }

private:
    static void _set_icon(SDL_Window* window, const std::filesystem::path& icon_path);

    SDL_Window* window_ = nullptr;
    SDL_Surface* surface_ = nullptr;
    std::unique_ptr<Clock> clock_;
    std::unique_ptr<Random> random_;
    FontCache fonts_;
};

}  // namespace zv
