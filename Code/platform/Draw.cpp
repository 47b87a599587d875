/*
 * Provides drawing helpers for SDL surfaces: placing items by an anchor point, rounded boxes and
 * thick lines through SDL2_gfx, translucent fills through a temporary alpha layer, and smooth
 * scaling. Each gfx helper makes a fresh software renderer over the target and destroys it when it
 * returns, so no renderer state carries from one call to the next. The scaling helpers give back
 * new surfaces that keep the source's pixel format, blend mode and colour key.
 */
#include "platform/Draw.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include <SDL2_gfxPrimitives.h>

namespace zv {

namespace {

struct RendererDeleter {
    void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
};
using RendererPtr = std::unique_ptr<SDL_Renderer, RendererDeleter>;

// SDL2_gfx draws through a renderer; a software renderer over the surface writes straight into
// its pixels, and no second renderer is ever made for the window itself.
RendererPtr _surface_renderer(SDL_Surface* target) {
    RendererPtr renderer(SDL_CreateSoftwareRenderer(target));
    if (!renderer) throw std::runtime_error(std::string("Falha ao preparar o desenho: ") + SDL_GetError());
    return renderer;
}

}  // namespace

// Halves are cut toward zero: a 101-pixel-wide item centred at x = 200 starts at 200 - 50 = 150.
SDL_Rect anchored_rect(int width, int height, Anchor anchor, int x, int y) {
    switch (anchor) {
        case Anchor::top_left: return {x, y, width, height};
        case Anchor::top_right: return {x - width, y, width, height};
        case Anchor::mid_top: return {x - width / 2, y, width, height};
        case Anchor::mid_bottom: return {x - width / 2, y - height, width, height};
        case Anchor::mid_left: return {x, y - height / 2, width, height};
        case Anchor::centre: return {x - width / 2, y - height / 2, width, height};
    }
    // Reached only for a value outside the listed enumerators, which is then placed as top_left.
    return {x, y, width, height};
}

SDL_Rect blit_anchored(SDL_Surface* target, SDL_Surface* source, Anchor anchor, int x, int y) {
    // Nothing is blitted; the zero-size box still sits at the anchor point.
    if (source == nullptr) return anchored_rect(0, 0, anchor, x, y);
    SDL_Rect where = anchored_rect(source->w, source->h, anchor, x, y);
    // The blit may clip and rewrite the rectangle it gets, so the caller receives the unclipped
    // box that was asked for.
    SDL_Rect drawn = where;
    SDL_BlitSurface(source, nullptr, target, &drawn);
    return where;
}

void fill_rounded_rect(SDL_Surface* target, const SDL_Rect& rect, int radius, Const::Color color) {
    RendererPtr renderer = _surface_renderer(target);
    // The gfx call takes inclusive corner points, so the right edge is x + w - 1: a 10-wide box at
    // x = 5 ends at 14.
    roundedBoxRGBA(renderer.get(), static_cast<Sint16>(rect.x), static_cast<Sint16>(rect.y),
                   static_cast<Sint16>(rect.x + rect.w - 1), static_cast<Sint16>(rect.y + rect.h - 1),
                   static_cast<Sint16>(radius), color.r, color.g, color.b, color.a);
}

void outline_rounded_rect(SDL_Surface* target, const SDL_Rect& rect, int radius, Const::Color color) {
    RendererPtr renderer = _surface_renderer(target);
    roundedRectangleRGBA(renderer.get(), static_cast<Sint16>(rect.x), static_cast<Sint16>(rect.y),
                         static_cast<Sint16>(rect.x + rect.w - 1), static_cast<Sint16>(rect.y + rect.h - 1),
                         static_cast<Sint16>(radius), color.r, color.g, color.b, color.a);
}

void draw_thick_line(SDL_Surface* target, int x1, int y1, int x2, int y2, Const::Color color) {
    RendererPtr renderer = _surface_renderer(target);
    // The thickness is fixed at 2 pixels.
    thickLineRGBA(renderer.get(), static_cast<Sint16>(x1), static_cast<Sint16>(y1), static_cast<Sint16>(x2),
                  static_cast<Sint16>(y2), 2, color.r, color.g, color.b, color.a);
}

SurfacePtr make_layer(int width, int height) {
    SurfacePtr layer(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!layer) throw std::runtime_error(std::string("Falha ao criar camada: ") + SDL_GetError());
    // Blend mode lets the layer's alpha mix with the target when it is blitted, instead of
    // replacing the pixels.
    SDL_SetSurfaceBlendMode(layer.get(), SDL_BLENDMODE_BLEND);
    return layer;
}

void fill_translucent(SDL_Surface* target, const SDL_Rect& rect, Const::Color color) {
    // An empty or inverted rectangle draws nothing and makes no zero-size layer.
    if (rect.w <= 0 || rect.h <= 0) return;
    SurfacePtr layer = make_layer(rect.w, rect.h);
    // The fill stores the colour with its alpha in the layer as it is; the mixing happens only at
    // the blit below.
    SDL_FillRect(layer.get(), nullptr, SDL_MapRGBA(layer->format, color.r, color.g, color.b, color.a));
    SDL_Rect where = rect;
    SDL_BlitSurface(layer.get(), nullptr, target, &where);
}

SurfacePtr scale_smooth(SDL_Surface* source, int width, int height) {
    SurfacePtr scaled(SDL_CreateRGBSurfaceWithFormat(0, width, height, source->format->BitsPerPixel,
                                                     source->format->format));
    if (!scaled) throw std::runtime_error(std::string("Falha ao redimensionar imagem: ") + SDL_GetError());
    SDL_BlendMode blend = SDL_BLENDMODE_NONE;
    SDL_GetSurfaceBlendMode(source, &blend);
    Uint32 key = 0;
    // The source's blend mode and colour key are read first so the result can carry them.
    const bool keyed = SDL_GetColorKey(source, &key) == 0;
    if (source->w == width && source->h == height) {
        // A plain copy: blending onto the clear surface would darken translucent edges.
        SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
        SDL_BlitSurface(source, nullptr, scaled.get(), nullptr);
        // Puts the source's own blend mode back, so the caller's surface is left as it was.
        SDL_SetSurfaceBlendMode(source, blend);
    } else if (SDL_SoftStretchLinear(source, nullptr, scaled.get(), nullptr) != 0) {
        // Formats SDL cannot filter (palettes, 24-bit) are scaled without filtering.
        SDL_BlitScaled(source, nullptr, scaled.get(), nullptr);
    }
    SDL_SetSurfaceBlendMode(scaled.get(), blend);
    // The colour key is copied only when the source had one; a source without a key gives a result
    // without one.
    if (keyed) SDL_SetColorKey(scaled.get(), SDL_TRUE, key);
    return scaled;
}

SurfacePtr fit_smooth(SDL_Surface* source, int max_width, int max_height) {
    // The smaller ratio makes both sides fit: 400×200 into 100×100 gives min(0.25, 0.5) = 0.25, so
    // the result is 100×50.
    const double scale = std::min(static_cast<double>(max_width) / source->w,
                                  static_cast<double>(max_height) / source->h);
    // Sizes are cut toward zero but kept at least 1 pixel, so a very thin source still gives a
    // surface.
    const int width = std::max(1, static_cast<int>(source->w * scale));
    const int height = std::max(1, static_cast<int>(source->h * scale));
    return scale_smooth(source, width, height);
}

}  // namespace zv
