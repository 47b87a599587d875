/*
 * Paints the frames of the player's car with Cairo. draw_car checks the index and turns it into a
 * phase in [0, 1), a body lift and a wheel angle. It then paints the exhaust or streaks, body,
 * arches, windows, details and wheels in that order, each covering the ones before. The helpers
 * share one context, so a line width, cap or join set by one stays in force for the next unless
 * that one sets its own. paint_car_frame draws on a transparent canvas and then flattens the
 * result onto black.
 */
#include "CarPainter.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace zv::assetgen {

namespace {

constexpr Color BODY = Color::rgb(226, 58, 52);
constexpr Color BODY_DARK = Color::rgb(168, 34, 36);
constexpr Color OUTLINE = Color::rgb(36, 30, 44);
constexpr Color GLASS = Color::rgb(150, 206, 238);
constexpr Color GLASS_SHINE = Color::rgb(226, 244, 252);
constexpr Color TYRE = Color::rgb(44, 44, 52);
constexpr Color RIM = Color::rgb(206, 210, 220);
constexpr Color HUB = Color::rgb(120, 126, 140);
constexpr Color BUMPER = Color::rgb(180, 184, 194);
constexpr Color HEADLIGHT = Color::rgb(255, 236, 140);
constexpr Color TAILLIGHT = Color::rgb(255, 96, 70);
constexpr Color SMOKE = Color::rgb(176, 178, 188);
constexpr Color STREAK = Color::rgb(236, 242, 250);

// The wheels stay at WHEEL_Y whatever the lift, so only the body bobs above them.
constexpr double WHEEL_RADIUS = 21.0;
constexpr double WHEEL_Y = 111.0;
constexpr double REAR_WHEEL_X = 62.0;
constexpr double FRONT_WHEEL_X = 180.0;

// The wheel's spokes repeat every quarter turn, so a whole animation turns it by a quarter.
constexpr double SPOKE_PERIOD = std::numbers::pi / 2;

// Side outline of the car; every y is raised by `lift`, so the whole shape moves up with it.
void body_path(cairo_t* cr, double lift) {
    cairo_move_to(cr, 18, 104 - lift);
    cairo_line_to(cr, 16, 80 - lift);
    cairo_curve_to(cr, 16, 70 - lift, 22, 66 - lift, 34, 64 - lift);  // tail
    cairo_line_to(cr, 62, 40 - lift);                                 // rear window slope
    cairo_curve_to(cr, 70, 33 - lift, 78, 31 - lift, 92, 31 - lift);  // roof start
    cairo_line_to(cr, 140, 31 - lift);
    cairo_curve_to(cr, 150, 31 - lift, 156, 34 - lift, 162, 40 - lift);
    cairo_line_to(cr, 184, 62 - lift);                                   // windscreen
    cairo_curve_to(cr, 206, 64 - lift, 222, 70 - lift, 226, 80 - lift);  // bonnet
    cairo_line_to(cr, 228, 100 - lift);
    cairo_curve_to(cr, 228, 106 - lift, 224, 108 - lift, 218, 108 - lift);
    cairo_line_to(cr, 24, 108 - lift);
    cairo_curve_to(cr, 20, 108 - lift, 18, 106 - lift, 18, 104 - lift);
    cairo_close_path(cr);
}

void draw_body(cairo_t* cr, double lift) {
    body_path(cr, lift);
    // The gradient spans roof to sill and moves with the lift, so the shading stays fixed on the
    // body: lighter at the top, the plain red at 55 % and the dark red at the bottom.
    cairo_pattern_t* paint = cairo_pattern_create_linear(0, 30 - lift, 0, 108 - lift);
    cairo_pattern_add_color_stop_rgb(paint, 0.0, BODY.shade(0.2).r, BODY.shade(0.2).g,
                                     BODY.shade(0.2).b);
    cairo_pattern_add_color_stop_rgb(paint, 0.55, BODY.r, BODY.g, BODY.b);
    cairo_pattern_add_color_stop_rgb(paint, 1.0, BODY_DARK.r, BODY_DARK.g, BODY_DARK.b);
    cairo_set_source(cr, paint);
    // Keeping the path lets the same outline be stroked next; the context holds its own reference
    // to the pattern once it is the source, so it can be released here.
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(paint);
    cairo_set_line_width(cr, 3.0);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    draw::set_color(cr, OUTLINE);
    cairo_stroke(cr);

    // A light stripe along the flank: it shows the motion when the car bobs.
    cairo_rectangle(cr, 22, 80 - lift, 202, 4);
    draw::set_color(cr, BODY.shade(0.45));
    cairo_fill(cr);
}

void draw_windows(cairo_t* cr, double lift) {
    // Rear side window and front side window, split by the door pillar.
    cairo_move_to(cr, 44, 64 - lift);
    cairo_line_to(cr, 66, 42 - lift);
    cairo_curve_to(cr, 72, 37 - lift, 78, 36 - lift, 88, 36 - lift);
    cairo_line_to(cr, 110, 36 - lift);
    cairo_line_to(cr, 110, 64 - lift);
    cairo_close_path(cr);
    cairo_move_to(cr, 118, 36 - lift);
    cairo_line_to(cr, 142, 36 - lift);
    cairo_curve_to(cr, 150, 36 - lift, 154, 39 - lift, 158, 43 - lift);
    cairo_line_to(cr, 176, 64 - lift);
    cairo_line_to(cr, 118, 64 - lift);
    cairo_close_path(cr);
    draw::set_color(cr, GLASS);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 2.0);
    draw::set_color(cr, OUTLINE);
    cairo_stroke(cr);

    // Diagonal reflections on the glass.
    cairo_set_line_width(cr, 4.0);
    draw::set_color(cr, GLASS_SHINE);
    cairo_move_to(cr, 74, 60 - lift);
    cairo_line_to(cr, 92, 40 - lift);
    cairo_move_to(cr, 130, 60 - lift);
    cairo_line_to(cr, 148, 40 - lift);
    cairo_stroke(cr);
}

void draw_details(cairo_t* cr, double lift) {
    // Door seams and handles.
    cairo_set_line_width(cr, 1.6);
    draw::set_color(cr, BODY_DARK);
    cairo_move_to(cr, 114, 66 - lift);
    cairo_line_to(cr, 114, 104 - lift);
    cairo_move_to(cr, 178, 66 - lift);
    cairo_line_to(cr, 172, 104 - lift);
    cairo_stroke(cr);
    draw::fill_rounded_rect(cr, 96, 70 - lift, 12, 4, 2, OUTLINE.mix(BUMPER, 0.5));
    draw::fill_rounded_rect(cr, 156, 70 - lift, 12, 4, 2, OUTLINE.mix(BUMPER, 0.5));

    // Lights and bumpers.
    draw::fill_rounded_rect(cr, 214, 74 - lift, 12, 8, 3, HEADLIGHT);
    draw::fill_rounded_rect(cr, 16, 72 - lift, 8, 10, 2, TAILLIGHT);
    draw::fill_rounded_rect(cr, 206, 98 - lift, 26, 8, 3, BUMPER);
    draw::fill_rounded_rect(cr, 10, 98 - lift, 24, 8, 3, BUMPER);
}

// Layers from the outside in: a dark ring 1.5 px wider than the tyre, then the tyre, then a rim of
// 0.58 of the radius. The spokes reach only 0.52 of the radius, so they end inside the rim.
void draw_wheel(cairo_t* cr, double cx, double angle) {
    draw::fill_circle(cr, cx, WHEEL_Y, WHEEL_RADIUS + 1.5, OUTLINE);
    draw::fill_circle(cr, cx, WHEEL_Y, WHEEL_RADIUS, TYRE);
    draw::fill_circle(cr, cx, WHEEL_Y, WHEEL_RADIUS * 0.58, RIM);
    cairo_set_line_width(cr, 3.0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    draw::set_color(cr, HUB);
    for (int spoke = 0; spoke < 4; ++spoke) {
        const double spoke_angle = angle + spoke * SPOKE_PERIOD;
        cairo_move_to(cr, cx, WHEEL_Y);
        cairo_line_to(cr, cx + std::cos(spoke_angle) * WHEEL_RADIUS * 0.52,
                      WHEEL_Y + std::sin(spoke_angle) * WHEEL_RADIUS * 0.52);
    }
    cairo_stroke(cr);
    draw::fill_circle(cr, cx, WHEEL_Y, 3.5, HUB.shade(-0.3));
}

// Wheel arches: dark hollows in the body behind the wheels.
void draw_wheel_arches(cairo_t* cr, double lift) {
    for (double cx : {REAR_WHEEL_X, FRONT_WHEEL_X}) {
        cairo_new_sub_path(cr);
        // With the end angle below the start, Cairo's arc runs from pi on to 2 pi, which with y
        // pointing down is the upper half. Closing along the diameter gives a half-disc of radius
        // 26, raised by half the lift.
        cairo_arc(cr, cx, WHEEL_Y - lift * 0.5, WHEEL_RADIUS + 5, std::numbers::pi, 0);
        cairo_close_path(cr);
        draw::set_color(cr, OUTLINE.shade(0.12));
        cairo_fill(cr);
    }
}

// Puffs of exhaust behind the tail; they grow and drift as the frames advance.
void draw_exhaust(cairo_t* cr, double phase, double strength) {
    for (int puff = 0; puff < 3; ++puff) {
        // Puffs are a third of a loop apart and each age wraps at 1, so the animation loops. Idle
        // frame 2 of 6 (phase 1/3, strength 0.8): puff 0 has age 1/3, radius (3 + 2) × 0.8 = 4 and
        // centre (8.8, 98.7).
        const double age = std::fmod(phase + puff / 3.0, 1.0);
        const double radius = (3.0 + 6.0 * age) * strength;
        const double x = 12 - age * 12 * strength - puff;
        const double y = 102 - age * 10;
        draw::fill_circle(cr, x, y, radius + 1.2, SMOKE.shade(-0.45));
        draw::fill_circle(cr, x, y, radius, SMOKE);
    }
}

// Horizontal speed streaks behind the car, shifted each frame.
void draw_streaks(cairo_t* cr, double phase, double strength) {
    // Above the exhaust, so that streaks and puffs never close a pocket of keyed-out black.
    const double rows[] = {36, 48, 60, 72};
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int row = 0; row < 4; ++row) {
        // Each streak slides 24 px left over a loop, with rows 9 px apart. Driving frame 1 (phase
        // 0.25): row 0 has offset 6 and runs from x 4 to 14. Row 1 has offset 15 and start −5,
        // which is clamped to x 2 while keeping its 16 px length.
        const double offset = std::fmod(phase * 24 + row * 9, 24.0);
        const double length = (10 + (row % 2) * 6) * strength;
        const double start = 10 - offset;
        cairo_set_line_width(cr, 2.5);
        draw::set_color(cr, STREAK);
        cairo_move_to(cr, std::max(2.0, start), rows[row]);
        cairo_line_to(cr, std::max(2.0, start) + length, rows[row]);
        cairo_stroke(cr);
    }
}

// After drawing on transparency, the frame is laid on pure black: the game keys black out. Any
// pixel that belongs to the car and came out as pure black is lifted to (1, 1, 1) so that it stays
// solid.
void flatten_on_black(Canvas& canvas) {
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const Pixel pixel = canvas.pixel(x, y);
            const auto over_black = [&pixel](std::uint8_t component) {
                // Colour times alpha over 255, rounded: 200 at alpha 128 gives (25600 + 127) / 255
                // = 100.
                return static_cast<std::uint8_t>((component * pixel.a + 127) / 255);
            };
            Pixel flat{over_black(pixel.r), over_black(pixel.g), over_black(pixel.b), 255};
            // Only pixels at least half covered are lifted; the outline colour at alpha 2 flattens
            // to (0, 0, 0) and stays keyed out.
            if (pixel.a >= 128 && flat.r == 0 && flat.g == 0 && flat.b == 0) {
                flat = {1, 1, 1, 255};
            }
            canvas.set_pixel(x, y, flat);
        }
    }
}

}  // namespace

int car_frame_count(CarMotion motion) {
    switch (motion) {
        case CarMotion::IDLE: return 6;
        case CarMotion::PULLING_AWAY: return 5;
        case CarMotion::DRIVING: return 4;
    }
    // A value outside the three enumerators gives 0 frames, so draw_car rejects every index for
    // it.
    return 0;
}

void draw_car(cairo_t* cr, CarMotion motion, int index) {
    const int count = car_frame_count(motion);
    if (index < 0 || index >= count) {
        throw std::out_of_range("no such car frame");
    }
    // The phase stops at (count − 1) / count, so frame 0 of the next loop follows the last frame
    // by the same step.
    const double phase = static_cast<double>(index) / count;
    // The body bobs on its springs, gently while idling; the wheels turn a quarter per cycle.
    const double lift = motion == CarMotion::IDLE ? (index % 2) * 0.6 : (index % 2) * 1.2;
    // With four spokes, a quarter turn looks like no turn. Driving turns pi/8 per frame, so going
    // from frame 3 at 3 pi/8 back to frame 0 at 0 looks like the same step.
    const double wheel_angle = phase * SPOKE_PERIOD;
    // Motion effects come first, so the body painted over them hides the parts behind it.
    switch (motion) {
        case CarMotion::IDLE: draw_exhaust(cr, phase, 0.8); break;
        case CarMotion::PULLING_AWAY:
            draw_exhaust(cr, phase, 1.3);
            draw_streaks(cr, phase, 0.6);
            break;
        case CarMotion::DRIVING: draw_streaks(cr, phase, 1.0); break;
    }
    draw_body(cr, lift);
    // Arches come after the body fill so they darken it, and wheels come last so they sit over the
    // arches.
    draw_wheel_arches(cr, lift);
    draw_windows(cr, lift);
    draw_details(cr, lift);
    draw_wheel(cr, REAR_WHEEL_X, wheel_angle);
    draw_wheel(cr, FRONT_WHEEL_X, wheel_angle);
}

Canvas paint_car_frame(CarMotion motion, int index) {
    Canvas canvas(CAR_FRAME_WIDTH, CAR_FRAME_HEIGHT);
    draw_car(canvas.cr(), motion, index);
    flatten_on_black(canvas);
    return canvas;
}

}  // namespace zv::assetgen
