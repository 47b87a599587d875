#include "FingerGuide.h"

#include <array>
#include <cmath>
#include <numbers>

namespace zv::assetgen {

namespace finger_palette {

Color vivid(Finger finger) {
    switch (finger) {
        case Finger::PINKY: return Color::rgb(232, 62, 140);
        case Finger::RING: return Color::rgb(245, 150, 20);
        case Finger::MIDDLE: return Color::rgb(40, 190, 90);
        case Finger::INDEX: return Color::rgb(40, 130, 235);
    }
    return Color::rgb(128, 128, 128);
}

Color tint(Finger finger) {
    return vivid(finger).mix(Color{1, 1, 1}, 0.55);
}

}  // namespace finger_palette

namespace {

// A finger as a capsule from its base on the palm to its tip, drawn for the left hand; the right
// hand is its mirror image.
struct FingerShape {
    double base_x;
    double base_y;
    double tip_x;
    double tip_y;
    double width;
};

constexpr std::array<FingerShape, 4> LEFT_FINGERS{{
    {42, 82, 30, 42, 15},   // pinky
    {60, 74, 54, 22, 17},   // ring
    {80, 72, 80, 14, 18},   // middle
    {99, 76, 106, 26, 17},  // index
}};
constexpr FingerShape LEFT_THUMB{104, 104, 136, 80, 19};

// How far the striking finger rises towards the key, in pixels.
constexpr double LIFT = 5.0;
// The hand is drawn this far down the picture, leaving room above the lifted middle finger for
// its tap marks.
constexpr double DROP = 8.0;

constexpr Color SKIN = Color::rgb(240, 192, 150);
constexpr Color SKIN_SHADOW = Color::rgb(214, 160, 118);
constexpr Color SKIN_OUTLINE = Color::rgb(120, 72, 48);
constexpr Color NAIL = Color::rgb(252, 228, 214);

const FingerShape& shape_of(Finger finger) {
    return LEFT_FINGERS[static_cast<std::size_t>(finger)];
}

FingerShape lifted(FingerShape shape) {
    const double length = std::hypot(shape.tip_x - shape.base_x, shape.tip_y - shape.base_y);
    shape.tip_x += (shape.tip_x - shape.base_x) / length * LIFT;
    shape.tip_y += (shape.tip_y - shape.base_y) / length * LIFT;
    return shape;
}

void stroke_capsule(cairo_t* cr, const FingerShape& shape, double width, const Color& color) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, width);
    cairo_move_to(cr, shape.base_x, shape.base_y);
    cairo_line_to(cr, shape.tip_x, shape.tip_y);
    draw::set_color(cr, color);
    cairo_stroke(cr);
}

void palm_path(cairo_t* cr) {
    cairo_move_to(cr, 34, 84);
    cairo_curve_to(cr, 40, 68, 90, 60, 110, 72);
    cairo_curve_to(cr, 122, 80, 124, 108, 112, 124);
    cairo_line_to(cr, 108, 140);
    cairo_line_to(cr, 44, 140);
    cairo_line_to(cr, 40, 124);
    cairo_curve_to(cr, 30, 112, 28, 96, 34, 84);
    cairo_close_path(cr);
}

// The nail near the tip, in the finger's soft tint so that the colour code shows even at rest.
void draw_nail(cairo_t* cr, const FingerShape& shape, const Color& color) {
    const double length = std::hypot(shape.tip_x - shape.base_x, shape.tip_y - shape.base_y);
    const double ux = (shape.tip_x - shape.base_x) / length;
    const double uy = (shape.tip_y - shape.base_y) / length;
    cairo_save(cr);
    cairo_translate(cr, shape.tip_x - ux * 3, shape.tip_y - uy * 3);
    cairo_rotate(cr, std::atan2(uy, ux));
    cairo_scale(cr, 5.0, shape.width * 0.3);
    cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_restore(cr);
    draw::set_color(cr, color);
    cairo_fill(cr);
}

// Short arcs above the lifted tip: the tap that the finger is about to make.
void draw_tap_marks(cairo_t* cr, const FingerShape& shape, const Color& color) {
    cairo_set_line_width(cr, 2.2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    draw::set_color(cr, color);
    for (int ring = 0; ring < 2; ++ring) {
        const double radius = shape.width / 2 + 3 + ring * 4;
        cairo_new_sub_path(cr);
        cairo_arc(cr, shape.tip_x, shape.tip_y, radius, -std::numbers::pi * 0.8,
                  -std::numbers::pi * 0.2);
        cairo_stroke(cr);
    }
}

void draw_left_hand(cairo_t* cr, std::optional<Finger> striking) {
    // Outline pass then fill pass, so palm, fingers and thumb join into one silhouette.
    palm_path(cr);
    cairo_set_line_width(cr, 3.0);
    draw::set_color(cr, SKIN_OUTLINE);
    cairo_stroke(cr);
    for (Finger finger : {Finger::PINKY, Finger::RING, Finger::MIDDLE, Finger::INDEX}) {
        if (finger != striking) {
            stroke_capsule(cr, shape_of(finger), shape_of(finger).width + 3, SKIN_OUTLINE);
        }
    }
    stroke_capsule(cr, LEFT_THUMB, LEFT_THUMB.width + 3, SKIN_OUTLINE);

    palm_path(cr);
    draw::set_color(cr, SKIN);
    cairo_fill(cr);
    for (Finger finger : {Finger::PINKY, Finger::RING, Finger::MIDDLE, Finger::INDEX}) {
        if (finger != striking) {
            stroke_capsule(cr, shape_of(finger), shape_of(finger).width, SKIN);
            draw_nail(cr, shape_of(finger), finger_palette::tint(finger));
        }
    }
    stroke_capsule(cr, LEFT_THUMB, LEFT_THUMB.width, SKIN);
    draw_nail(cr, LEFT_THUMB, NAIL);
    // Knuckle shading where the fingers meet the palm.
    cairo_set_line_width(cr, 1.5);
    draw::set_color(cr, SKIN_SHADOW);
    cairo_move_to(cr, 46, 84);
    cairo_curve_to(cr, 66, 76, 90, 76, 104, 82);
    cairo_stroke(cr);

    if (striking) {
        const FingerShape shape = lifted(shape_of(*striking));
        const Color vivid = finger_palette::vivid(*striking);
        stroke_capsule(cr, shape, shape.width + 3.5, SKIN_OUTLINE);
        stroke_capsule(cr, shape, shape.width, vivid);
        draw_nail(cr, shape, vivid.mix(Color{1, 1, 1}, 0.6));
        draw_tap_marks(cr, shape, vivid);
    }
}

}  // namespace

KeyCentre hand_fingertip(Hand hand, Finger finger) {
    const FingerShape& shape = shape_of(finger);
    const double length = std::hypot(shape.tip_x - shape.base_x, shape.tip_y - shape.base_y);
    // A point on the finger's axis, a little below the nail.
    const double x = shape.tip_x - (shape.tip_x - shape.base_x) / length * 14;
    const double y = shape.tip_y - (shape.tip_y - shape.base_y) / length * 14;
    return {hand == Hand::LEFT ? x : HAND_PICTURE_WIDTH - x, y + DROP};
}

Canvas paint_hand(Hand hand, std::optional<Finger> striking) {
    Canvas canvas(HAND_PICTURE_WIDTH, HAND_PICTURE_HEIGHT);
    cairo_t* cr = canvas.cr();
    if (hand == Hand::RIGHT) {
        cairo_translate(cr, HAND_PICTURE_WIDTH, 0);
        cairo_scale(cr, -1, 1);
    }
    cairo_translate(cr, 0, DROP);
    draw_left_hand(cr, striking);
    return canvas;
}

}  // namespace zv::assetgen
