#pragma once

#include <filesystem>

#include <SDL.h>

#include "platform/Surface.h"

namespace zv {

// How a picture is prepared for drawing.
enum class ImageMode {
    opaque,       // converted to the window's format, blending off: the fastest blit
    with_alpha,   // per-pixel alpha kept (ARGB8888), blended
    colour_key,   // converted to the window's format, black (0, 0, 0) transparent
};

// Loads a picture, or null when it is missing or unreadable (SDL_GetError says why).
SurfacePtr try_load_image(const std::filesystem::path& path, ImageMode mode, const SDL_Surface* window);

// Loads a picture the game cannot go on without: when it is missing or unreadable, the program
// ends with one line naming the file and a non-zero status, before a half-drawn screen shows.
SurfacePtr load_required_image(const std::filesystem::path& path, ImageMode mode, const SDL_Surface* window);

}  // namespace zv
