#pragma once

#include <cstdint>

namespace zv {

// Milliseconds since the media library started, and waiting. Screens measure time only through
// this, so tests drive time with a fake clock.
class Clock {
public:
    virtual ~Clock() = default;
    // The current tick, in milliseconds.
    virtual std::uint32_t ticks() const = 0;
    // Waits `milliseconds` (a fake clock just moves on).
    virtual void delay(std::uint32_t milliseconds) = 0;
};

// The media library's own tick counter.
class SdlClock final : public Clock {
public:
    std::uint32_t ticks() const override;
    void delay(std::uint32_t milliseconds) override;
};

// Holds a loop to a frame rate: each call to `wait_next_frame` returns once 1000 / fps
// milliseconds have passed since the previous frame began, without drifting.
class FramePacer {
public:
    FramePacer(Clock& clock, int frames_per_second);
    void wait_next_frame();

private:
    Clock& clock_;
    std::uint32_t frame_ms_;
    std::uint32_t last_frame_start_;
};

}  // namespace zv
