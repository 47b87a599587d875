#pragma once

#include <memory>

#include <SDL.h>

namespace zv {

// Owns an SDL surface and frees it with SDL_FreeSurface.
struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

}  // namespace zv
