#pragma once

#include "Canvas.h"

namespace zv::assetgen {

// Size of a scenery layer: the stage's scenery area, so the game's rescale changes nothing.
inline constexpr int SCENERY_WIDTH = 800;
inline constexpr int SCENERY_HEIGHT = 450;
inline constexpr int STAGE_COUNT = 7;
inline constexpr int LAYERS_PER_STAGE = 7;

// Layer `layer` (1 the farthest, 7 the nearest) of the landscape of stage `stage` (1 to 7).
// Layer 1 is the opaque sky; the others are transparent above what they show. Every layer
// repeats exactly every 800 pixels, so its right edge joins its left edge without a seam when
// the game draws it twice side by side. Layer 7 holds the road on which the car drives.
Canvas paint_scenery_layer(int stage, int layer);

// The top of the road surface on layer 7, in pixels from the top (the car's wheels stand below).
inline constexpr int ROAD_TOP = 396;

}  // namespace zv::assetgen
