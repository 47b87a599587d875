/*
 * Loads picture files with SDL_image and converts them to the pixel format that ImageMode asks
 * for, returning a surface the caller owns. load_required_image wraps try_load_image and ends the
 * program through end_program when loading or converting fails.
 */
#include "platform/Images.h"

#include <cstdio>

#include <SDL_image.h>

#include "platform/ProgramExit.h"

namespace zv {

namespace {

// Pictures with large clear areas blit much faster run-length encoded.
void _prepare_alpha(SDL_Surface* surface) {
    SDL_SetSurfaceBlendMode(surface, SDL_BLENDMODE_BLEND);
    SDL_SetSurfaceRLE(surface, 1);
}

}  // namespace

SurfacePtr try_load_image(const std::filesystem::path& path, ImageMode mode, const SDL_Surface* window) {
    SurfacePtr loaded(IMG_Load(path.c_str()));
    if (!loaded) return nullptr;
    // Without a window surface, as for the icon, RGB888 is assumed as the target format.
    const Uint32 window_format =
        window != nullptr ? window->format->format : static_cast<Uint32>(SDL_PIXELFORMAT_RGB888);
    switch (mode) {
        case ImageMode::with_alpha: {
            // A failed conversion also returns null, so callers cannot tell it from a missing
            // file.
            SurfacePtr converted(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
            if (converted) _prepare_alpha(converted.get());
            return converted;
        }
        case ImageMode::opaque:
        case ImageMode::colour_key: {
            SurfacePtr converted(SDL_ConvertSurfaceFormat(loaded.get(), window_format, 0));
            if (!converted) return nullptr;
            SDL_SetSurfaceBlendMode(converted.get(), SDL_BLENDMODE_NONE);
            if (mode == ImageMode::colour_key) {
                // Black is mapped through the converted format, so the key matches the pixel value
                // that format uses.
                SDL_SetColorKey(converted.get(), SDL_TRUE, SDL_MapRGB(converted->format, 0, 0, 0));
            }
            return converted;
        }
    }
    // Reached only for a mode value outside the enum.
    return nullptr;
}

SurfacePtr load_required_image(const std::filesystem::path& path, ImageMode mode, const SDL_Surface* window) {
    SurfacePtr image = try_load_image(path, mode, window);
    if (!image) {
        std::fprintf(stderr, "zoviriva: imagem obrigatória ausente ou ilegível: %s (%s)\n", path.c_str(),
                     SDL_GetError());
        end_program(1);
    }
    return image;
}

}  // namespace zv
