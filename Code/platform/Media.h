#pragma once

namespace zv {

// Starts SDL's display, events, fonts and audio mixer. Each subsystem that fails to start is
// left off and start-up goes on: a machine without a sound device runs the game silently.
void start_media();

// Shuts down whatever start_media started. Safe to call more than once.
void stop_media();

// Whether the audio mixer is open (false on machines without a sound device).
bool audio_available();

}  // namespace zv
