#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <SDL.h>

#include "Const.h"
#include "platform/Clock.h"
#include "platform/ProgramExit.h"
#include "platform/Random.h"
#include "platform/Window.h"

namespace zv::testing {

// A clock that moves only when a screen waits. Actions scheduled at a tick run when the clock
// reaches it, so a test can press a key "three frames later" while the screen runs.
class FakeClock final : public Clock {
public:
    std::uint32_t ticks() const override { return now_; }
    void delay(std::uint32_t milliseconds) override;
    // Runs `action` once the clock reaches `tick`.
    void at(std::uint32_t tick, std::function<void()> action);
    // How often a screen waited: one wait per paced frame.
    int delays() const { return delays_; }

private:
    std::uint32_t now_ = 1000;
    int delays_ = 0;
    std::multimap<std::uint32_t, std::function<void()>> scheduled_;
};

// A random choice that follows a given list of indices, then starts it over.
class ScriptedRandom final : public Random {
public:
    explicit ScriptedRandom(std::vector<std::size_t> indices = {0}) : indices_(std::move(indices)) {}
    std::size_t pick_index(std::size_t count) override;

private:
    std::vector<std::size_t> indices_;
    std::size_t next_ = 0;
};

// Thrown instead of ending the process while a harness is alive.
struct ProgramEnded : std::runtime_error {
    explicit ProgramEnded(int status) : std::runtime_error("program ended"), status(status) {}
    int status;
};

// Everything a screen test needs, headless: SDL on its dummy video and audio drivers, the window
// on a fake clock, a runtime root of its own with fixture pictures, events queued as a player
// would send them, and the window's pixels to read back.
class ScreenHarness {
public:
    // The menu picture of the fixture tree is one flat colour, so text drawn over it is easy to tell.
    static constexpr Const::Color BACKDROP{20, 40, 90};

    ScreenHarness();
    ~ScreenHarness();
    ScreenHarness(const ScreenHarness&) = delete;
    ScreenHarness& operator=(const ScreenHarness&) = delete;

    Window& window() { return *window_; }
    FakeClock& clock() { return *clock_; }
    const std::filesystem::path& runtime_root() const { return root_; }

    // Lets end_program end the process for real again (for death tests).
    void use_real_exit() { set_exit_handler(previous_exit_); }

    // Writes a flat-coloured PNG at `relative` under the fixture's asset folder.
    void write_picture(const std::string& relative, int width, int height, Const::Color color);

    // Queues input as SDL would deliver it.
    static void push_key(SDL_Keycode key, const std::string& text = "", bool repeat = false);
    static void push_text(const std::string& text);
    static void push_quit();
    static void push_click(int x, int y);

    // Reads the window back.
    Const::Color pixel(int x, int y) const;
    // How many pixels inside `rect` have exactly `color`.
    int count_color(const SDL_Rect& rect, Const::Color color) const;

private:
    std::filesystem::path root_;
    FakeClock* clock_ = nullptr;
    std::unique_ptr<Window> window_;
    ExitHandler previous_exit_;
};

}  // namespace zv::testing
