/*
 * Paints the scrolling scenery of each stage with cairo. paint_scenery_layer looks up the stage's
 * Theme in THEMES, seeds one Random from the theme seed and the layer number, and hands a fresh
 * canvas to one of seven layer painters. Those painters build rows, ridges and barriers out of the
 * small draw_* shape helpers. Whatever can cross the left or right edge is drawn through wrapped
 * or cut from a periodic curve, so each layer tiles sideways. Every random choice in a layer is
 * taken from that one generator in call order, so the same stage and layer always give the same
 * pixels, and adding or moving a draw changes every value taken after it.
 */
#include "SceneryPainter.h"

#include "Random.h"

#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <stdexcept>

namespace zv::assetgen {

namespace {

// The layer size as doubles, so that spacings such as W / count are divided in floating point
// rather than as integers.
constexpr double W = SCENERY_WIDTH;
constexpr double H = SCENERY_HEIGHT;
constexpr double TAU = 2 * std::numbers::pi;

// What stands in a row of a landscape.
enum class Thing {
    // NONE reaches the default case of every switch, so nothing is drawn. Only far_things uses it,
    // where a far ridge may still be drawn.
    NONE,
    CLOUDS,
    SKYLINE,
    LIT_SKYLINE,
    ROUND_TREES,
    HOUSES,
    PALMS,
    UMBRELLAS,
    CACTI,
    ARAUCARIAS,
    JUNGLE_TREES,
    TURBINES,
    BUSHES,
    LAMPS,
    FENCE,
    STONE_WALL,
    GUARD_RAIL,
    ROCKS
};

// How the road of layer 7 is surfaced.
enum class Road { ASPHALT, DIRT };

// The look of one stage's landscape: its colours and what each layer shows. A stage is one
// coherent place, lit by one sky; the nearer a layer, the stronger its colours.
struct Theme {
    // Combined with the layer number in paint_scenery_layer, giving each layer of each stage its
    // own random sequence.
    std::uint64_t seed;
    Color sky_top;
    Color sky_horizon;
    // Turns on the stars and moon craters in paint_sky and the white centre dashes in paint_road.
    bool night;
    Color light;  // sun or moon
    // The centre and radius of the sun or moon disc in pixels. The glow drawn around it is 3.2
    // times this radius.
    double light_x;
    double light_y;
    double light_radius;
    Thing far_things;  // layer 2
    Color far;
    // Besides its own value, mid_ridge also chooses what layer 3 shows: zero or below paints a
    // plain skyline instead of a ridge.
    double far_ridge;  // base height of the far ridge (0: none)
    Color mid;         // layer 3 ridge
    double mid_ridge;
    // Only read when mid_ridge is above zero. The peaks then stand at mid_ridge + 40, and the
    // water covers everything below y = 318.
    bool sea;  // layer 3 ends in the sea instead of land
    Thing row4;
    Color row4_color;
    Thing row5;
    Color row5_color;
    Thing roadside;  // layer 6
    Color roadside_color;
    Color verge;  // the ground beside the road
    Road road;
};

// clang-format off
const std::array<Theme, STAGE_COUNT> THEMES{{
    // 1. The city at night, where the story starts.
    {.seed = 0x5A01, .sky_top = Color::rgb(12, 16, 48), .sky_horizon = Color::rgb(92, 64, 128),
     .night = true, .light = Color::rgb(246, 244, 220),
     .light_x = 620, .light_y = 80, .light_radius = 26,
     .far_things = Thing::SKYLINE, .far = Color::rgb(52, 48, 98), .far_ridge = 0,
     .mid = Color::rgb(36, 34, 72), .mid_ridge = 0, .sea = false,
     .row4 = Thing::LIT_SKYLINE, .row4_color = Color::rgb(30, 30, 60),
     .row5 = Thing::ROUND_TREES, .row5_color = Color::rgb(24, 64, 52),
     .roadside = Thing::LAMPS, .roadside_color = Color::rgb(70, 74, 90),
     .verge = Color::rgb(88, 92, 104), .road = Road::ASPHALT},
    // 2. Farmland on a bright morning.
    {.seed = 0x5A02, .sky_top = Color::rgb(86, 164, 236), .sky_horizon = Color::rgb(200, 232, 250),
     .night = false, .light = Color::rgb(255, 244, 170),
     .light_x = 150, .light_y = 90, .light_radius = 36,
     .far_things = Thing::CLOUDS, .far = Color::rgb(255, 255, 255), .far_ridge = 0,
     .mid = Color::rgb(132, 190, 110), .mid_ridge = 300, .sea = false,
     .row4 = Thing::HOUSES, .row4_color = Color::rgb(236, 222, 190),
     .row5 = Thing::ROUND_TREES, .row5_color = Color::rgb(60, 150, 70),
     .roadside = Thing::FENCE, .roadside_color = Color::rgb(150, 104, 64),
     .verge = Color::rgb(96, 170, 70), .road = Road::ASPHALT},
    // 3. The seaside, with rocky peaks out in the bay.
    {.seed = 0x5A03, .sky_top = Color::rgb(60, 156, 226), .sky_horizon = Color::rgb(196, 234, 246),
     .night = false, .light = Color::rgb(255, 250, 200),
     .light_x = 680, .light_y = 70, .light_radius = 32,
     .far_things = Thing::CLOUDS, .far = Color::rgb(255, 255, 255), .far_ridge = 0,
     .mid = Color::rgb(70, 120, 110), .mid_ridge = 250, .sea = true,
     .row4 = Thing::UMBRELLAS, .row4_color = Color::rgb(240, 214, 160),
     .row5 = Thing::PALMS, .row5_color = Color::rgb(40, 140, 80),
     .roadside = Thing::BUSHES, .roadside_color = Color::rgb(56, 150, 84),
     .verge = Color::rgb(236, 214, 160), .road = Road::ASPHALT},
    // 4. The backlands at sunset, cacti and red rock.
    {.seed = 0x5A04, .sky_top = Color::rgb(232, 112, 64), .sky_horizon = Color::rgb(255, 214, 130),
     .night = false, .light = Color::rgb(255, 236, 150),
     .light_x = 420, .light_y = 250, .light_radius = 56,
     .far_things = Thing::NONE, .far = Color::rgb(196, 104, 78), .far_ridge = 262,
     .mid = Color::rgb(160, 82, 56), .mid_ridge = 312, .sea = false,
     .row4 = Thing::CACTI, .row4_color = Color::rgb(86, 120, 70),
     .row5 = Thing::CACTI, .row5_color = Color::rgb(64, 104, 56),
     .roadside = Thing::ROCKS, .roadside_color = Color::rgb(150, 96, 70),
     .verge = Color::rgb(204, 150, 96), .road = Road::DIRT},
    // 5. The southern highlands at dusk, with araucaria pines.
    {.seed = 0x5A05, .sky_top = Color::rgb(56, 64, 136), .sky_horizon = Color::rgb(242, 160, 150),
     .night = false, .light = Color::rgb(255, 220, 190),
     .light_x = 240, .light_y = 210, .light_radius = 30,
     .far_things = Thing::NONE, .far = Color::rgb(118, 120, 176), .far_ridge = 215,
     .mid = Color::rgb(74, 90, 130), .mid_ridge = 292, .sea = false,
     .row4 = Thing::ARAUCARIAS, .row4_color = Color::rgb(48, 72, 74),
     .row5 = Thing::ARAUCARIAS, .row5_color = Color::rgb(30, 54, 50),
     .roadside = Thing::STONE_WALL, .roadside_color = Color::rgb(138, 134, 140),
     .verge = Color::rgb(76, 118, 80), .road = Road::ASPHALT},
    // 6. The rainforest, warm and misty.
    {.seed = 0x5A06, .sky_top = Color::rgb(136, 196, 176), .sky_horizon = Color::rgb(226, 242, 214),
     .night = false, .light = Color::rgb(255, 252, 220),
     .light_x = 560, .light_y = 60, .light_radius = 30,
     .far_things = Thing::CLOUDS, .far = Color::rgb(244, 250, 244), .far_ridge = 0,
     .mid = Color::rgb(66, 130, 88), .mid_ridge = 262, .sea = false,
     .row4 = Thing::JUNGLE_TREES, .row4_color = Color::rgb(44, 110, 66),
     .row5 = Thing::JUNGLE_TREES, .row5_color = Color::rgb(28, 86, 48),
     .roadside = Thing::BUSHES, .roadside_color = Color::rgb(36, 120, 56),
     .verge = Color::rgb(60, 130, 60), .road = Road::DIRT},
    // 7. The coast road of the wind farms, the last stage, under an evening sky.
    {.seed = 0x5A07, .sky_top = Color::rgb(74, 54, 130), .sky_horizon = Color::rgb(250, 170, 120),
     .night = false, .light = Color::rgb(255, 226, 160),
     .light_x = 160, .light_y = 262, .light_radius = 44,
     .far_things = Thing::CLOUDS, .far = Color::rgb(250, 200, 200), .far_ridge = 0,
     .mid = Color::rgb(120, 96, 130), .mid_ridge = 300, .sea = false,
     .row4 = Thing::TURBINES, .row4_color = Color::rgb(236, 232, 240),
     .row5 = Thing::BUSHES, .row5_color = Color::rgb(70, 110, 70),
     .roadside = Thing::GUARD_RAIL, .roadside_color = Color::rgb(190, 196, 206),
     .verge = Color::rgb(118, 140, 84), .road = Road::ASPHALT},
}};
// clang-format on

// Draws `paint` at x and at x ± 800, so that whatever crosses one edge comes in at the other.
void wrapped(double x, const std::function<void(double)>& paint) {
    // Three copies are enough only for shapes narrower than the layer: a copy that starts past x =
    // 0 and ends past x = 800 cannot be filled in by the one shifted 800 pixels away.
    for (double shift : {-W, 0.0, W}) {
        paint(x + shift);
    }
}

// Places `count` things along the 800-pixel loop at even spacing with some jitter, and paints
// each one wrapped.
void place_row(Random& random, int count, double jitter,
               const std::function<void(double x, int index)>& paint) {
    // Each thing sits in its own slot of width W / count. With count 4 and jitter 0.25, spacing is
    // 200, and index 0 lands in [75, 125): (0.5 ± 0.25) × 200.
    const double spacing = W / count;
    for (int index = 0; index < count; ++index) {
        // Only one random value is taken per thing here. The three wrapped copies then call paint
        // with the same x and index, so paint must not draw random numbers itself, or the copies
        // would differ.
        const double x = (index + 0.5 + random.uniform(-jitter, jitter)) * spacing;
        wrapped(x, [&](double at) { paint(at, index); });
    }
}

// A silhouette cut from a periodic curve, filled down to the bottom of the layer.
void fill_ridge(cairo_t* cr, Random& random, double base, double amplitude, int first, int last,
                double roughness, const Color& top, const Color& bottom) {
    // The curve repeats every W pixels, so its height at x = 0 equals its height at x = W and the
    // ridge joins itself seamlessly. Building it takes one random phase per harmonic, last − first
    // + 1 draws in all.
    const PeriodicNoise noise(random, W, first, last, roughness);
    cairo_move_to(cr, 0, H);
    // The outline is sampled every 2 pixels up to and including x = W, then closed back down to
    // the layer bottom. With base 300 and amplitude 30, the crest stays between y = 270 and y =
    // 330, because the noise lies within ±1.
    for (int x = 0; x <= static_cast<int>(W); x += 2) {
        cairo_line_to(cr, x, base - amplitude * noise.at(x));
    }
    cairo_line_to(cr, W, H);
    cairo_close_path(cr);
    // The gradient starts at base − amplitude, the highest the crest can reach, so the top colour
    // lands on the highest peaks and fades to the bottom colour at H.
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, base - amplitude, 0, H);
    cairo_pattern_add_color_stop_rgba(gradient, 0, top.r, top.g, top.b, top.a);
    cairo_pattern_add_color_stop_rgba(gradient, 1, bottom.r, bottom.g, bottom.b, bottom.a);
    cairo_set_source(cr, gradient);
    cairo_fill(cr);
    cairo_pattern_destroy(gradient);
}

void draw_cloud(cairo_t* cr, double x, double y, double size, const Color& color) {
    // Each row holds the x offset, y offset and radius of one puff, all in units of size.
    const double puffs[][3] = {
        {-1.0, 0.2, 0.55}, {-0.4, -0.2, 0.75}, {0.35, -0.1, 0.7}, {0.95, 0.25, 0.5}};
    for (const auto& puff : puffs) {
        // A new sub-path per puff keeps cairo from joining each arc to the end of the previous one
        // with a straight line.
        cairo_new_sub_path(cr);
        cairo_arc(cr, x + puff[0] * size, y + puff[1] * size, puff[2] * size, 0, TAU);
    }
    // A flat slab under the puffs gives the cloud a level base. Puffs and slab are filled together
    // in one call, so a translucent cloud colour is applied once over the whole shape.
    cairo_rectangle(cr, x - size, y + 0.2 * size, 1.95 * size, 0.45 * size);
    draw::set_color(cr, color);
    cairo_fill(cr);
}

void draw_building(cairo_t* cr, Random& random, double x, double ground, double width,
                   double height, const Color& wall, bool lit) {
    // The wall extends 2 pixels below ground, so no gap shows against the ground strip that
    // paint_skyline fills after it.
    cairo_rectangle(cr, x - width / 2, ground - height, width, height + 2);
    draw::set_color(cr, wall);
    cairo_fill(cr);
    if (!lit) {
        return;
    }
    const Color glow = Color::rgb(255, 220, 120);
    // Windows form a grid: rows every 12 pixels from 8 below the roof to 10 above the ground,
    // columns every 10 pixels inside a side margin. Each window takes one chance(0.45) draw from
    // `random`, so the number of draws depends on the building's size.
    for (double wy = ground - height + 8; wy < ground - 10; wy += 12) {
        for (double wx = x - width / 2 + 6; wx < x + width / 2 - 8; wx += 10) {
            const bool on = random.chance(0.45);
            cairo_rectangle(cr, wx, wy, 5, 7);
            draw::set_color(cr, on ? glow : wall.shade(0.08));
            cairo_fill(cr);
        }
    }
}

void draw_round_tree(cairo_t* cr, double x, double ground, double size, const Color& leaves) {
    // The trunk also extends 2 pixels below ground. Its brown is mixed 20 percent toward the leaf
    // colour so it matches the layer's tint.
    cairo_rectangle(cr, x - size * 0.08, ground - size * 0.9, size * 0.16, size * 0.9 + 2);
    draw::set_color(cr, Color::rgb(104, 70, 44).mix(leaves, 0.2));
    cairo_fill(cr);
    // The large central crown goes first, then the two side lobes and the small top circle, each
    // overlapping the one before.
    draw::fill_circle(cr, x, ground - size * 1.1, size * 0.52, leaves);
    draw::fill_circle(cr, x - size * 0.34, ground - size * 0.85, size * 0.36, leaves.shade(-0.08));
    draw::fill_circle(cr, x + size * 0.36, ground - size * 0.88, size * 0.38, leaves.shade(-0.12));
    draw::fill_circle(cr, x - size * 0.12, ground - size * 1.28, size * 0.22, leaves.shade(0.18));
}

void draw_house(cairo_t* cr, double x, double ground, double size, const Color& wall) {
    // The body is 1.3 times as wide as it is sized. The roof then overhangs it by 6 pixels on each
    // side and peaks at 1.15 × size above the ground.
    const double width = size * 1.3;
    cairo_rectangle(cr, x - width / 2, ground - size * 0.7, width, size * 0.7 + 2);
    draw::set_color(cr, wall);
    cairo_fill(cr);
    cairo_move_to(cr, x - width / 2 - 6, ground - size * 0.7);
    cairo_line_to(cr, x, ground - size * 1.15);
    cairo_line_to(cr, x + width / 2 + 6, ground - size * 0.7);
    cairo_close_path(cr);
    draw::set_color(cr, Color::rgb(186, 70, 52));
    cairo_fill(cr);
    cairo_rectangle(cr, x - size * 0.1, ground - size * 0.38, size * 0.2, size * 0.38);
    draw::set_color(cr, Color::rgb(120, 80, 50));
    cairo_fill(cr);
    // Both windows are added to the path before one fill, so they share a colour in a single call.
    cairo_rectangle(cr, x + size * 0.22, ground - size * 0.55, size * 0.2, size * 0.16);
    cairo_rectangle(cr, x - size * 0.42, ground - size * 0.55, size * 0.2, size * 0.16);
    draw::set_color(cr, Color::rgb(120, 180, 220));
    cairo_fill(cr);
}

void draw_palm(cairo_t* cr, double x, double ground, double size, const Color& leaves) {
    // The crown leans right of the base. The trunk is a Bézier curve from just below the ground to
    // this point.
    const double top_x = x + size * 0.25;
    const double top_y = ground - size * 1.6;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, size * 0.12);
    cairo_move_to(cr, x, ground + 2);
    cairo_curve_to(cr, x + size * 0.05, ground - size * 0.6, x + size * 0.2, ground - size * 1.2,
                   top_x, top_y);
    draw::set_color(cr, Color::rgb(150, 110, 70));
    cairo_stroke(cr);
    for (int frond = 0; frond < 7; ++frond) {
        // The seven fronds fan from −0.05π to −0.95π, from pointing right to pointing left. For
        // frond 3 the angle is −0.5π, which gives end_x = top_x and end_y = top_y − 0.55 × reach +
        // 0.35 × reach. That tip sits 0.2 × reach above the crown, while the side fronds droop
        // below it.
        const double angle = -std::numbers::pi * (0.05 + frond * 0.15);
        const double reach = size * 0.8;
        const double end_x = top_x + std::cos(angle) * reach;
        const double end_y = top_y + std::sin(angle) * reach * 0.55 + reach * 0.35;
        cairo_set_line_width(cr, size * 0.1);
        cairo_move_to(cr, top_x, top_y);
        cairo_curve_to(cr, top_x + std::cos(angle) * reach * 0.5, top_y - size * 0.25, end_x,
                       end_y - size * 0.2, end_x, end_y);
        // Alternate fronds take the plain and the shaded leaf colour, so neighbouring fronds stand
        // apart.
        draw::set_color(cr, frond % 2 == 0 ? leaves : leaves.shade(-0.15));
        cairo_stroke(cr);
    }
    draw::fill_circle(cr, top_x, top_y + 4, size * 0.09, Color::rgb(110, 76, 40));
}

// Umbrellas do not use a theme colour for the canopy: index picks from these four in turn, so
// index 5 takes canopy[1].
void draw_umbrella(cairo_t* cr, double x, double ground, double size, int index) {
    const std::array<Color, 4> canopy{Color::rgb(240, 80, 70), Color::rgb(250, 200, 40),
                                      Color::rgb(60, 150, 230), Color::rgb(70, 190, 110)};
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, x, ground);
    cairo_line_to(cr, x, ground - size);
    draw::set_color(cr, Color::rgb(230, 230, 230));
    cairo_stroke(cr);
    cairo_new_sub_path(cr);
    // The arc runs from π to 2π, which with cairo's downward y is the upper half-circle. Its
    // centre sits 0.05 × size below the pole's top, so the pole tip reaches into the canopy.
    cairo_arc(cr, x, ground - size + size * 0.05, size * 0.6, std::numbers::pi, 0);
    cairo_close_path(cr);
    draw::set_color(cr, canopy[static_cast<std::size_t>(index) % canopy.size()]);
    cairo_fill(cr);
}

void draw_cactus(cairo_t* cr, double x, double ground, double size, const Color& green) {
    // The round caps and joins stay set on cr after this returns, for later strokes in the same
    // layer.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    draw::set_color(cr, green);
    cairo_set_line_width(cr, size * 0.2);
    // The trunk starts 4 pixels below ground, so its round cap is hidden under the base line.
    cairo_move_to(cr, x, ground + 4);
    cairo_line_to(cr, x, ground - size);
    cairo_stroke(cr);
    cairo_set_line_width(cr, size * 0.14);
    // Each arm is an L-shaped polyline: out sideways, then up. Both arms are stroked together with
    // the thinner line.
    cairo_move_to(cr, x, ground - size * 0.45);
    cairo_line_to(cr, x - size * 0.32, ground - size * 0.45);
    cairo_line_to(cr, x - size * 0.32, ground - size * 0.78);
    cairo_move_to(cr, x, ground - size * 0.6);
    cairo_line_to(cr, x + size * 0.3, ground - size * 0.6);
    cairo_line_to(cr, x + size * 0.3, ground - size * 0.9);
    cairo_stroke(cr);
    cairo_set_line_width(cr, size * 0.04);
    draw::set_color(cr, green.shade(0.25));
    cairo_move_to(cr, x - size * 0.03, ground - size * 0.1);
    cairo_line_to(cr, x - size * 0.03, ground - size * 0.92);
    cairo_stroke(cr);
}

void draw_araucaria(cairo_t* cr, double x, double ground, double size, const Color& green) {
    cairo_rectangle(cr, x - size * 0.04, ground - size * 1.5, size * 0.08, size * 1.5 + 2);
    draw::set_color(cr, Color::rgb(92, 66, 50).mix(green, 0.3));
    cairo_fill(cr);
    // The crown is a shallow bowl of branch tiers, the araucaria's candelabra outline.
    for (int tier = 0; tier < 3; ++tier) {
        // Tiers go from the bottom up: tier 0 is the widest (half-width 0.62 × size at 1.12 × size
        // above ground), and each later tier is 0.16 × size higher and 0.15 × size narrower on
        // each side.
        const double y = ground - size * (1.12 + tier * 0.16);
        const double half = size * (0.62 - tier * 0.15);
        const double thick = size * 0.13;
        // Each tier is a closed lens. The lower curve sags below y, and the return curve arches
        // above it.
        cairo_move_to(cr, x - half, y - thick);
        cairo_curve_to(cr, x - half * 0.6, y + thick * 0.6, x + half * 0.6, y + thick * 0.6,
                       x + half, y - thick);
        cairo_curve_to(cr, x + half * 0.7, y - thick * 1.6, x - half * 0.7, y - thick * 1.6,
                       x - half, y - thick);
        cairo_close_path(cr);
        draw::set_color(cr, green.shade(tier * 0.07));
        cairo_fill(cr);
    }
}

void draw_jungle_tree(cairo_t* cr, double x, double ground, double size, const Color& green) {
    cairo_rectangle(cr, x - size * 0.06, ground - size * 1.3, size * 0.12, size * 1.3 + 2);
    draw::set_color(cr, Color::rgb(90, 70, 50).mix(green, 0.25));
    cairo_fill(cr);
    for (int blob = 0; blob < 5; ++blob) {
        // Five crown blobs sit at 72° steps around an ellipse 0.42 × size wide and 0.22 × size
        // tall. Each is given a different shade by blob number.
        const double angle = blob * TAU / 5;
        draw::fill_circle(cr, x + std::cos(angle) * size * 0.42,
                          ground - size * 1.45 + std::sin(angle) * size * 0.22, size * 0.34,
                          green.shade(-0.05 * blob));
    }
    // Hanging vines.
    cairo_set_line_width(cr, 1.5);
    draw::set_color(cr, green.shade(-0.25));
    cairo_move_to(cr, x - size * 0.3, ground - size * 1.3);
    cairo_curve_to(cr, x - size * 0.35, ground - size, x - size * 0.2, ground - size * 0.8,
                   x - size * 0.28, ground - size * 0.6);
    cairo_stroke(cr);
}

void draw_turbine(cairo_t* cr, double x, double ground, double size, const Color& white,
                  double blade_angle) {
    // The tower tapers from 0.08 × size wide at the ground to 0.03 × size at the hub.
    cairo_move_to(cr, x - size * 0.04, ground);
    cairo_line_to(cr, x - size * 0.015, ground - size);
    cairo_line_to(cr, x + size * 0.015, ground - size);
    cairo_line_to(cr, x + size * 0.04, ground);
    cairo_close_path(cr);
    draw::set_color(cr, white.shade(-0.08));
    cairo_fill(cr);
    for (int blade = 0; blade < 3; ++blade) {
        const double angle = blade_angle + blade * TAU / 3;
        // The rotation only positions the blade: cairo stores path points in device space, so
        // restoring the matrix before the fill leaves the blade where it was built.
        cairo_save(cr);
        cairo_translate(cr, x, ground - size);
        cairo_rotate(cr, angle);
        cairo_move_to(cr, 0, -size * 0.025);
        cairo_curve_to(cr, size * 0.2, -size * 0.05, size * 0.45, -size * 0.02, size * 0.55, 0);
        cairo_line_to(cr, 0, size * 0.025);
        cairo_close_path(cr);
        cairo_restore(cr);
        draw::set_color(cr, white);
        cairo_fill(cr);
    }
    draw::fill_circle(cr, x, ground - size, size * 0.035, white.shade(-0.2));
}

void draw_bush(cairo_t* cr, double x, double ground, double size, const Color& green) {
    draw::fill_circle(cr, x - size * 0.4, ground - size * 0.3, size * 0.4, green.shade(-0.1));
    draw::fill_circle(cr, x + size * 0.4, ground - size * 0.3, size * 0.42, green.shade(-0.15));
    draw::fill_circle(cr, x, ground - size * 0.5, size * 0.5, green);
    cairo_rectangle(cr, x - size * 0.8, ground - size * 0.3, size * 1.6, size * 0.3 + 2);
    draw::set_color(cr, green.shade(-0.12));
    cairo_fill(cr);
}

void draw_lamp(cairo_t* cr, double x, double ground, double size, const Color& pole) {
    // The glow goes first, so the pole and lamp head are painted over it.
    draw::fill_glow(cr, x + size * 0.22, ground - size + 6, size * 0.45,
                    Color::rgb(255, 230, 150, 0.55));
    cairo_set_line_width(cr, 4);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, x, ground + 2);
    cairo_line_to(cr, x, ground - size);
    // The pole bends over at the top into an arm that ends at x + 0.22 × size, where the lamp head
    // and the glow are centred.
    cairo_curve_to(cr, x, ground - size - 10, x + size * 0.12, ground - size - 10, x + size * 0.22,
                   ground - size - 4);
    draw::set_color(cr, pole);
    cairo_stroke(cr);
    draw::fill_rounded_rect(cr, x + size * 0.22 - 8, ground - size - 4, 16, 6, 3,
                            Color::rgb(255, 240, 180));
}

void draw_rock(cairo_t* cr, double x, double ground, double size, const Color& stone) {
    cairo_move_to(cr, x - size, ground + 2);
    cairo_curve_to(cr, x - size, ground - size * 0.6, x - size * 0.3, ground - size * 0.9,
                   x + size * 0.2, ground - size * 0.8);
    cairo_curve_to(cr, x + size * 0.8, ground - size * 0.7, x + size, ground - size * 0.3, x + size,
                   ground + 2);
    cairo_close_path(cr);
    draw::set_color(cr, stone);
    cairo_fill(cr);
    // An open stroke, not a fill: a lighter ridge line across the rock's face.
    cairo_move_to(cr, x - size * 0.5, ground - size * 0.5);
    cairo_curve_to(cr, x - size * 0.2, ground - size * 0.75, x + size * 0.2, ground - size * 0.7,
                   x + size * 0.4, ground - size * 0.55);
    cairo_set_line_width(cr, 2);
    draw::set_color(cr, stone.shade(0.2));
    cairo_stroke(cr);
}

// ---- the layers ----

void paint_sky(cairo_t* cr, Random& random, const Theme& theme) {
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, H);
    const Color& top = theme.sky_top;
    // The gradient has four stops. The middle colour is 55 percent of the way to the horizon
    // colour and sits at 0.45. The horizon colour is held from 0.8 to 1.0, so the bottom fifth of
    // the sky is flat.
    const Color middle = theme.sky_top.mix(theme.sky_horizon, 0.55);
    cairo_pattern_add_color_stop_rgb(gradient, 0.0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(gradient, 0.45, middle.r, middle.g, middle.b);
    cairo_pattern_add_color_stop_rgb(gradient, 0.8, theme.sky_horizon.r, theme.sky_horizon.g,
                                     theme.sky_horizon.b);
    cairo_pattern_add_color_stop_rgb(gradient, 1.0, theme.sky_horizon.r, theme.sky_horizon.g,
                                     theme.sky_horizon.b);
    cairo_rectangle(cr, 0, 0, W, H);
    cairo_set_source(cr, gradient);
    cairo_fill(cr);
    cairo_pattern_destroy(gradient);

    if (theme.night) {
        // Only night skies take random values. Each star uses four draws: x across the full width,
        // y in the top 55 percent, a radius and a brightness.
        for (int star = 0; star < 90; ++star) {
            const double x = random.uniform(0, W);
            const double y = random.uniform(0, H * 0.55);
            const double radius = random.uniform(0.5, 1.6);
            const double brightness = random.uniform(0.5, 1.0);
            wrapped(x, [&](double at) {
                draw::fill_circle(cr, at, y, radius, Color{1, 1, 0.92, brightness});
            });
        }
    }
    // The sun or moon is not wrapped: for stage 3 the glow radius is 32 × 3.2 = 102.4 around x =
    // 680, which reaches 782.4, still inside the 800 pixels.
    draw::fill_glow(cr, theme.light_x, theme.light_y, theme.light_radius * 3.2,
                    theme.light.with_alpha(0.35));
    draw::fill_circle(cr, theme.light_x, theme.light_y, theme.light_radius, theme.light);
    if (theme.night) {
        // Moon craters.
        draw::fill_circle(cr, theme.light_x - 8, theme.light_y - 5, 5, theme.light.shade(-0.1));
        draw::fill_circle(cr, theme.light_x + 7, theme.light_y + 8, 4, theme.light.shade(-0.1));
    }
}

void paint_skyline(cairo_t* cr, Random& random, double ground, double min_height, double max_height,
                   const Color& wall, bool lit, int count) {
    // Buildings are placed and sized first, then drawn wrapped, so each copy gets the same size.
    for (int index = 0; index < count; ++index) {
        // With count 14, each slot is W / 14 ≈ 57.1 pixels. Widths run from about 45.7 to 74.3, so
        // neighbouring buildings can overlap.
        const double x = (index + 0.5 + random.uniform(-0.2, 0.2)) * W / count;
        const double width = random.uniform(W / count * 0.8, W / count * 1.3);
        const double height = random.uniform(min_height, max_height);
        // Each building owns its window seed. Every wrapped copy replays it through a fresh
        // Random, so all copies light the same windows. It also means the window draws do not take
        // values from `random`.
        const std::uint64_t window_seed = random.next();
        wrapped(x, [&](double at) {
            Random windows(window_seed);
            draw_building(cr, windows, at, ground, width, height, wall, lit);
        });
    }
    // A solid band from the ground line to the bottom joins the building bases into one mass.
    cairo_rectangle(cr, 0, ground, W, H - ground);
    draw::set_color(cr, wall);
    cairo_fill(cr);
}

void paint_clouds(cairo_t* cr, Random& random, const Color& color) {
    for (int index = 0; index < 6; ++index) {
        // Cloud i lies in the i-th sixth of the width, away from its edges; for i = 2, x falls
        // between 293.3 and 426.7.
        const double x = (index + random.uniform(0.1, 0.9)) * W / 6;
        const double y = random.uniform(50, 190);
        const double size = random.uniform(22, 40);
        const double opacity = random.uniform(0.7, 0.95);
        wrapped(x, [&](double at) { draw_cloud(cr, at, y, size, color.with_alpha(opacity)); });
    }
}

void paint_far(cairo_t* cr, Random& random, const Theme& theme) {
    switch (theme.far_things) {
        case Thing::CLOUDS: paint_clouds(cr, random, theme.far); break;
        case Thing::SKYLINE: paint_skyline(cr, random, 300, 60, 170, theme.far, false, 14); break;
        default: break;
    }
    if (theme.far_ridge > 0) {
        // The ridge is hazed toward the horizon colour at its crest and reaches the plain far
        // colour at the bottom.
        const Color haze = theme.far.mix(theme.sky_horizon, 0.25);
        fill_ridge(cr, random, theme.far_ridge, 45, 2, 14, 1.1, haze, theme.far);
    }
}

void paint_sea(cairo_t* cr, Random& random, double top) {
    // The water starts at `top` and runs to the bottom of the layer.
    draw::fill_vertical_gradient(cr, 0, top, W, H - top, Color::rgb(40, 130, 190),
                                 Color::rgb(20, 90, 150));
    // Glints on the water, in rows; the period of each row divides 800.
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    draw::set_color(cr, Color{1, 1, 1, 0.55});
    // One random offset per row, of up to 50 pixels. Every row repeats with a 100-pixel period, so
    // each row's glints continue across the wrap point.
    for (double y = top + 8; y < H; y += 14) {
        const double offset = random.uniform(0, 50);
        // The loop runs to W + 50, and wrapped adds the copies shifted by ±W. All glints collect
        // into one path, stroked once after the loops.
        for (double x = offset; x < W + 50; x += 100) {
            wrapped(x, [&](double at) {
                cairo_move_to(cr, at, y);
                cairo_line_to(cr, at + 22, y);
            });
        }
    }
    cairo_stroke(cr);
}

void paint_mid(cairo_t* cr, Random& random, const Theme& theme) {
    // Without a ridge height, layer 3 becomes a second, nearer unlit skyline with its ground at
    // 340.
    if (theme.mid_ridge <= 0) {
        paint_skyline(cr, random, 340, 70, 190, theme.mid, false, 11);
        return;
    }
    if (theme.sea) {
        // Steep rocky peaks rising out of the bay.
        fill_ridge(cr, random, theme.mid_ridge + 40, 80, 3, 8, 0.7, theme.mid.shade(0.1),
                   theme.mid.shade(-0.2));
        paint_sea(cr, random, 318);
        return;
    }
    fill_ridge(cr, random, theme.mid_ridge, 30, 2, 10, 1.0, theme.mid.shade(0.08),
               theme.mid.shade(-0.15));
}

// One row of things standing on the line y = `ground`; `scale` sizes them (1 near, less far).
void paint_things(cairo_t* cr, Random& random, Thing thing, double ground, double scale,
                  const Color& color) {
    switch (thing) {
        // Lit skylines and umbrellas have their own layouts and return early. Every other thing
        // shares the size-and-place path below.
        case Thing::LIT_SKYLINE: paint_skyline(cr, random, ground, 50, 150, color, true, 9); return;
        case Thing::UMBRELLAS:
            // The sand band starts 14 pixels above the ground line. The umbrellas stand 4 pixels
            // above that line, on the sand.
            draw::fill_vertical_gradient(cr, 0, ground - 14, W, H - ground + 14, color,
                                         color.shade(-0.1));
            place_row(random, 7, 0.3, [&](double x, int index) {
                draw_umbrella(cr, x, ground - 4, 36 * scale, index);
            });
            return;
        default: break;
    }
    // Houses and turbines are drawn four to a row because they are wide. Every other thing gets
    // seven.
    const int count = thing == Thing::HOUSES ? 4 : thing == Thing::TURBINES ? 4 : 7;
    std::vector<double> sizes;
    // All sizes are drawn before place_row takes its jitter draws. The size lookup by index then
    // gives all three wrapped copies of a thing the same size.
    for (int index = 0; index < count; ++index) {
        sizes.push_back(random.uniform(0.8, 1.2) * scale);
    }
    place_row(random, count, 0.25, [&](double x, int index) {
        const double size = sizes[static_cast<std::size_t>(index)];
        switch (thing) {
            case Thing::ROUND_TREES: draw_round_tree(cr, x, ground, 60 * size, color); break;
            case Thing::HOUSES: draw_house(cr, x, ground, 40 * size, color); break;
            case Thing::PALMS: draw_palm(cr, x, ground, 70 * size, color); break;
            case Thing::CACTI: draw_cactus(cr, x, ground, 70 * size, color); break;
            case Thing::ARAUCARIAS: draw_araucaria(cr, x, ground, 80 * size, color); break;
            case Thing::JUNGLE_TREES: draw_jungle_tree(cr, x, ground, 75 * size, color); break;
            case Thing::TURBINES:
                // Each turbine's blades are turned index × 0.7 radians. The three copies of one
                // turbine share that angle.
                draw_turbine(cr, x, ground, 150 * size, color, index * 0.7);
                break;
            case Thing::BUSHES: draw_bush(cr, x, ground, 26 * size, color); break;
            case Thing::ROCKS: draw_rock(cr, x, ground, 22 * size, color); break;
            // A Thing with no case here draws nothing, yet its sizes and jitter have still been
            // taken from `random`.
            default: break;
        }
    });
}

// A continuous roadside barrier along the line y = `ground`; post spacings divide 800.
void paint_barrier(cairo_t* cr, Thing thing, double ground, const Color& color) {
    switch (thing) {
        case Thing::FENCE:
            // Posts every 40 pixels from x = 10 give 20 posts, with the same gap across the wrap.
            // The posts and both full-width rails are filled in one call.
            for (double x = 10; x < W; x += 40) {
                cairo_rectangle(cr, x, ground - 34, 6, 36);
            }
            cairo_rectangle(cr, 0, ground - 28, W, 5);
            cairo_rectangle(cr, 0, ground - 16, W, 5);
            draw::set_color(cr, color);
            cairo_fill(cr);
            break;
        case Thing::GUARD_RAIL:
            // Posts every 50 pixels from x = 20 give 16 posts. They are filled first, so the rail
            // gradient drawn after them lies across their tops.
            for (double x = 20; x < W; x += 50) {
                cairo_rectangle(cr, x, ground - 22, 5, 24);
            }
            draw::set_color(cr, color.shade(-0.3));
            cairo_fill(cr);
            draw::fill_vertical_gradient(cr, 0, ground - 24, W, 10, color.shade(0.3),
                                         color.shade(-0.1));
            break;
        case Thing::STONE_WALL:
            for (int row = 0; row < 2; ++row) {
                // The second row of bricks is offset by half a brick, 10 pixels. The shade steps
                // through three values by brick number: x = 40 gives (40 / 20) % 3 = 2, so shade
                // 0.12.
                for (double x = row * 10.0; x < W + 20; x += 20) {
                    wrapped(x, [&](double at) {
                        draw::fill_rounded_rect(
                            cr, at + 1, ground - 24 + row * 12, 18, 11, 4,
                            color.shade(((static_cast<int>(x) / 20) % 3) * 0.06));
                    });
                }
            }
            break;
        default: break;
    }
}

void paint_roadside(cairo_t* cr, Random& random, const Theme& theme) {
    // Everything on this layer stands 2 pixels above ROAD_TOP. The verge gradient starts 12 pixels
    // higher still, so it sits behind barrier and thing bases.
    const double ground = ROAD_TOP - 2;
    draw::fill_vertical_gradient(cr, 0, ground - 12, W, H - ground + 12, theme.verge.shade(0.05),
                                 theme.verge.shade(-0.1));
    switch (theme.roadside) {
        case Thing::FENCE:
        case Thing::GUARD_RAIL:
        case Thing::STONE_WALL:
            // Barriers take no random values, so on these themes the roadside layer uses none at
            // all.
            paint_barrier(cr, theme.roadside, ground - 6, theme.roadside_color);
            break;
        case Thing::LAMPS:
            // Four lamps at x = 50, 250, 450 and 650, 200 apart, so the spacing holds across the
            // wrap. The glow of the last one ends near x = 650 + 24.2 + 49.5 ≈ 723.7, so no lamp
            // reaches an edge and none is wrapped.
            for (double x = 50; x < W; x += 200) {
                draw_lamp(cr, x, ground - 4, 110, theme.roadside_color);
            }
            break;
        default:
            paint_things(cr, random, theme.roadside, ground - 6, 1.0, theme.roadside_color);
            break;
    }
}

void paint_road(cairo_t* cr, Random& random, const Theme& theme) {
    // The verge in front of the roadside layer, with tufts, then the curb and the surface.
    draw::fill_vertical_gradient(cr, 0, ROAD_TOP - 8, W, 8, theme.verge.shade(-0.05),
                                 theme.verge.shade(-0.2));
    // Grass tufts go every 16 pixels, one random height of 3 to 8 pixels each. All tufts form one
    // path and are filled together.
    for (double x = 4; x < W; x += 16) {
        const double height = 3 + random.uniform(0, 5);
        cairo_move_to(cr, x, ROAD_TOP - 6);
        cairo_line_to(cr, x + 3, ROAD_TOP - 6 - height);
        cairo_line_to(cr, x + 6, ROAD_TOP - 6);
        cairo_close_path(cr);
    }
    draw::set_color(cr, theme.verge.shade(-0.25));
    cairo_fill(cr);

    if (theme.road == Road::ASPHALT) {
        cairo_rectangle(cr, 0, ROAD_TOP - 2, W, 4);
        draw::set_color(cr, Color::rgb(200, 200, 196));
        cairo_fill(cr);
        draw::fill_vertical_gradient(cr, 0, ROAD_TOP + 2, W, H - ROAD_TOP - 2,
                                     Color::rgb(84, 86, 94), Color::rgb(58, 60, 66));
        cairo_rectangle(cr, 0, ROAD_TOP + 6, W, 2);
        draw::set_color(cr, Color::rgb(226, 226, 220));
        cairo_fill(cr);
        const Color dash = theme.night ? Color::rgb(240, 240, 230) : Color::rgb(250, 206, 60);
        // Ten 40-pixel dashes, each starting 10 pixels into its 80-pixel step. 80 divides 800, so
        // the dashes keep their rhythm across the wrap.
        for (double x = 0; x < W; x += 80) {
            cairo_rectangle(cr, x + 10, ROAD_TOP + 22, 40, 4);
        }
        draw::set_color(cr, dash);
        cairo_fill(cr);
    } else {
        // The dirt colour is the verge mixed 60 percent toward a fixed earth colour, so each dirt
        // road takes its theme's tint.
        const Color dirt = theme.verge.mix(Color::rgb(170, 100, 60), 0.6);
        draw::fill_vertical_gradient(cr, 0, ROAD_TOP - 2, W, H - ROAD_TOP + 2, dirt.shade(0.08),
                                     dirt.shade(-0.12));
        // Wheel ruts and pebbles.
        cairo_rectangle(cr, 0, ROAD_TOP + 14, W, 3);
        cairo_rectangle(cr, 0, ROAD_TOP + 40, W, 3);
        draw::set_color(cr, dirt.shade(-0.2));
        cairo_fill(cr);
        // Each pebble uses two draws and is wrapped, since one that lies at x < 1.5 or x > 798.5
        // is cut by an edge.
        for (int pebble = 0; pebble < 60; ++pebble) {
            const double x = random.uniform(0, W);
            const double y = random.uniform(ROAD_TOP + 4, H - 4);
            wrapped(x, [&](double at) { draw::fill_circle(cr, at, y, 1.5, dirt.shade(0.25)); });
        }
    }
}

}  // namespace

Canvas paint_scenery_layer(int stage, int layer) {
    // Stages count from 1 to STAGE_COUNT and layers from 1 to LAYERS_PER_STAGE. Anything outside
    // throws before any drawing.
    if (stage < 1 || stage > STAGE_COUNT || layer < 1 || layer > LAYERS_PER_STAGE) {
        throw std::out_of_range("no such scenery layer");
    }
    const Theme& theme = THEMES[static_cast<std::size_t>(stage - 1)];
    // Multiplying by 16 before adding the layer gives each layer its own seed; for stage 1, layer
    // 3 this is 0x5A01 × 16 + 3 = 0x5A013.
    Random random(theme.seed * 16 + static_cast<std::uint64_t>(layer));
    Canvas canvas(SCENERY_WIDTH, SCENERY_HEIGHT);
    cairo_t* cr = canvas.cr();
    switch (layer) {
        case 1: paint_sky(cr, random, theme); break;
        case 2: paint_far(cr, random, theme); break;
        case 3: paint_mid(cr, random, theme); break;
        // Layers 4 and 5 are rows of things on fixed ground lines, 362 and 386. The farther row is
        // drawn at 0.7 scale.
        case 4: paint_things(cr, random, theme.row4, 362, 0.7, theme.row4_color); break;
        case 5: paint_things(cr, random, theme.row5, 386, 1.0, theme.row5_color); break;
        case 6: paint_roadside(cr, random, theme); break;
        // Layer 7, and any other layer the range check lets through, is the road.
        default: paint_road(cr, random, theme); break;
    }
    return canvas;
}

}  // namespace zv::assetgen
