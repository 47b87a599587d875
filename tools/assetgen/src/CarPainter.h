#pragma once

#include "Canvas.h"

namespace zv::assetgen {

// The three animations of the player's car, as the stage plays them: at rest before the phase,
// pulling away during the drive-in, and driving.
enum class CarMotion { IDLE, PULLING_AWAY, DRIVING };

// Size of every car frame: the size at which the stage draws it, so nothing is rescaled.
inline constexpr int CAR_FRAME_WIDTH = 240;
inline constexpr int CAR_FRAME_HEIGHT = 135;

// The number of frames of each animation (6, 5 and 4).
int car_frame_count(CarMotion motion);

// Frame `index` (0-based) of an animation: the car facing right on pure black, which the game
// keys out as transparent. Nothing of the car itself is pure black, so no hole shows through it;
// the wheels turn by an equal step each frame, so every animation loops smoothly.
Canvas paint_car_frame(CarMotion motion, int index);

// Draws frame `index` of an animation on transparency at the context's current transform, in the
// frame's own 240 × 135 coordinates (the menu picture reuses the car this way).
void draw_car(cairo_t* cr, CarMotion motion, int index);

}  // namespace zv::assetgen
