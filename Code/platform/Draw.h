#pragma once

#include <SDL.h>

#include "Const.h"
#include "platform/Surface.h"

namespace zv {

// Which point of a text's or picture's box is placed at the given position. Middles are taken
// with whole-pixel halves: for `centre` the left edge is x - width / 2, cut toward zero.
enum class Anchor { top_left, top_right, mid_top, mid_bottom, mid_left, centre };

// The box of a `width` × `height` item whose `anchor` point stands at (x, y).
SDL_Rect anchored_rect(int width, int height, Anchor anchor, int x, int y);

// Blits `source` (with its own blending) so that its `anchor` point stands at (x, y). Returns
// where it went; a null source draws nothing and gives an empty box at the point.
SDL_Rect blit_anchored(SDL_Surface* target, SDL_Surface* source, Anchor anchor, int x, int y);

// Filled and outlined rectangles with rounded corners, and lines 2 pixels wide, in `color`
// (its alpha blends). Drawn through SDL2_gfx on a software renderer over the target surface.
void fill_rounded_rect(SDL_Surface* target, const SDL_Rect& rect, int radius, Const::Color color);
void outline_rounded_rect(SDL_Surface* target, const SDL_Rect& rect, int radius, Const::Color color);
void draw_thick_line(SDL_Surface* target, int x1, int y1, int x2, int y2, Const::Color color);

// Fills `rect` with a translucent colour blended over what is there.
void fill_translucent(SDL_Surface* target, const SDL_Rect& rect, Const::Color color);

// A new surface of `width` × `height` for drawing with per-pixel alpha (ARGB8888), clear.
SurfacePtr make_layer(int width, int height);

// A filtered (smooth) scale of `source` to `width` × `height`, in the source's pixel format.
SurfacePtr scale_smooth(SDL_Surface* source, int width, int height);

// Scales `source` to fit inside `max_width` × `max_height`, keeping its proportions.
SurfacePtr fit_smooth(SDL_Surface* source, int max_width, int max_height);

}  // namespace zv
