/*
 * Puts SDL's tick counter and delay behind Clock and paces frames with any Clock.
 */
#include "platform/Clock.h"

#include <SDL.h>

namespace zv {

std::uint32_t SdlClock::ticks() const { return SDL_GetTicks(); }

void SdlClock::delay(std::uint32_t milliseconds) { SDL_Delay(milliseconds); }

FramePacer::FramePacer(Clock& clock, int frames_per_second)
    : clock_(clock),
      frame_ms_(static_cast<std::uint32_t>(1000 / frames_per_second)),
      last_frame_start_(clock.ticks()) {}

void FramePacer::wait_next_frame() {
    // Unsigned subtraction gives the right elapsed time even after the tick counter wraps.
    const std::uint32_t elapsed = clock_.ticks() - last_frame_start_;
    if (elapsed < frame_ms_) clock_.delay(frame_ms_ - elapsed);
    last_frame_start_ = clock_.ticks();
}

}  // namespace zv
