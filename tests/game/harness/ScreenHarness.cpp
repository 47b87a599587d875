/*
 * Supports the screen tests with three fakes. FakeClock moves only inside delay and fires
 * scheduled actions from there, and ScriptedRandom replays a fixed list of indices. ScreenHarness
 * puts SDL on dummy drivers with a temporary data root and builds the Window on those two fakes.
 * Tests then queue synthetic events for the window and read its pixels back, and the destructor
 * undoes the setup in reverse.
 */
#include "harness/ScreenHarness.h"

#include <cstdlib>
#include <cstring>

#include <SDL_image.h>

#include "platform/Media.h"

namespace zv::testing {

namespace fs = std::filesystem;

void FakeClock::delay(std::uint32_t milliseconds) {
    ++delays_;
    now_ += milliseconds;
    // Actions run in tick order, each moved out and erased before it is called, so an action that
    // calls at() cannot break the loop. For example, with now at 1000 and an action at 1100,
    // delay(50) leaves it waiting and a second delay(50) runs it.
    while (!scheduled_.empty() && scheduled_.begin()->first <= now_) {
        auto action = std::move(scheduled_.begin()->second);
        scheduled_.erase(scheduled_.begin());
        action();
    }
}

void FakeClock::at(std::uint32_t tick, std::function<void()> action) { scheduled_.emplace(tick, std::move(action)); }

std::size_t ScriptedRandom::pick_index(std::size_t count) {
    // Cycles the list and folds each entry into range: with {1, 5} and count 3 it gives 1, 2, 1.
    const std::size_t index = indices_[next_++ % indices_.size()];
    return index % count;
}

ScreenHarness::ScreenHarness() {
    // These are set before start_media so SDL starts on the dummy drivers.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    char pattern[] = "/tmp/zv-screen-XXXXXX";
    // mkdtemp creates the folder and rewrites the X's in place, so the pattern must be a writable
    // buffer.
    root_ = mkdtemp(pattern);
    setenv("ZOVIRIVA_DATA_DIR", root_.c_str(), 1);
    previous_exit_ = set_exit_handler([](int status) { throw ProgramEnded(status); });

    start_media();
    write_picture("menu/ZVMenu_888x500.png", 888, 500, BACKDROP);
    write_picture("menu/Quorvel_2026_button.png", 64, 64, {200, 30, 30});
    auto clock = std::make_unique<FakeClock>();
    // The raw pointer is taken before ownership moves into the Window, so it stays valid only
    // while window_ lives.
    clock_ = clock.get();
    window_ = std::make_unique<Window>("ZOViriva", root_ / "asset/menu/Quorvel_2026_button.png", Const::WINDOW_WIDTH,
                                       Const::WINDOW_HEIGHT, std::move(clock), std::make_unique<ScriptedRandom>());
}

ScreenHarness::~ScreenHarness() {
    // The window goes while media still runs; the error_code keeps a failed removal from throwing
    // out of the destructor.
    window_.reset();
    stop_media();
    set_exit_handler(previous_exit_);
    unsetenv("ZOVIRIVA_DATA_DIR");
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

void ScreenHarness::write_picture(const std::string& relative, int width, int height, Const::Color color) {
    const fs::path path = root_ / "asset" / relative;
    fs::create_directories(path.parent_path());
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(picture, nullptr, SDL_MapRGBA(picture->format, color.r, color.g, color.b, color.a));
    IMG_SavePNG(picture, path.c_str());
    SDL_FreeSurface(picture);
}

void ScreenHarness::push_key(SDL_Keycode key, const std::string& text, bool repeat) {
    SDL_Event down{};
    down.type = SDL_KEYDOWN;
    down.key.state = SDL_PRESSED;
    down.key.repeat = repeat ? 1 : 0;
    down.key.keysym.sym = key;
    down.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    SDL_PushEvent(&down);
    if (!text.empty()) push_text(text);
    SDL_Event up = down;
    up.type = SDL_KEYUP;
    up.key.state = SDL_RELEASED;
    // A repeat stands for a held key, so no release follows it.
    if (!repeat) SDL_PushEvent(&up);
}

void ScreenHarness::push_text(const std::string& text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // The event is zeroed and at most size − 1 bytes are copied, so longer text is cut but stays
    // terminated.
    std::strncpy(event.text.text, text.c_str(), sizeof(event.text.text) - 1);
    SDL_PushEvent(&event);
}

void ScreenHarness::push_quit() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

void ScreenHarness::push_click(int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = SDL_PRESSED;
    event.button.x = x;
    event.button.y = y;
    SDL_PushEvent(&event);
}

Const::Color ScreenHarness::pixel(int x, int y) const {
    SDL_Surface* surface = window_->surface();
    SDL_LockSurface(surface);
    // A pixel sits at y × pitch + x × BytesPerPixel; at 4 bytes per pixel, (10, 2) is at 2 × pitch
    // + 40.
    const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch;
    Uint32 value = 0;
    std::memcpy(&value, row + x * surface->format->BytesPerPixel, surface->format->BytesPerPixel);
    SDL_UnlockSurface(surface);
    Const::Color color;
    SDL_GetRGB(value, surface->format, &color.r, &color.g, &color.b);
    return color;
}

int ScreenHarness::count_color(const SDL_Rect& rect, Const::Color color) const {
    int count = 0;
    // The rect is half-open and colours must match exactly: {40, 240, 55, 20} checks x 40–94 and y
    // 240–259, 1100 pixels.
    for (int y = rect.y; y < rect.y + rect.h; ++y) {
        for (int x = rect.x; x < rect.x + rect.w; ++x) {
            if (pixel(x, y) == color) ++count;
        }
    }
    return count;
}

}  // namespace zv::testing
