/*
 * Paints the game's brand pictures with cairo onto Canvas objects: the dusk menu picture, the
 * window icon and the logo. All three share the key-cap drawing. draw_keycap layers a shadow, a
 * skirt, a face, a highlight and a shadowed letter. draw_name_in_keycaps sets the eight letters
 * side by side, and letter_color cycles through four finger colours. The menu picture is painted
 * back to front: sky, hills and city, road, car, name, and last the translucent text grounds,
 * which darken everything beneath them. The stars and the skyline come from Random generators
 * seeded with fixed constants.
 */
#include "BrandPainter.h"

#include "CarPainter.h"
#include "FingerGuide.h"
#include "Random.h"

#include <array>
#include <string>

namespace zv::assetgen {

namespace {

// The name as the logo spells it, one key cap per letter.
const std::array<const char*, 8> NAME_LETTERS{"Z", "O", "V", "i", "r", "i", "v", "a"};

// The colours repeat every four caps: 0 ("Z") and 4 ("r") get the index colour, and 3 ("i") gets
// the pinky colour.
Color letter_color(int index) {
    constexpr std::array<Finger, 4> ORDER{Finger::INDEX, Finger::MIDDLE, Finger::RING,
                                          Finger::PINKY};
    return finger_palette::vivid(ORDER[static_cast<std::size_t>(index) % ORDER.size()]);
}

// One key cap seen from the front: a darker skirt under a lighter top face, the letter centred on
// the face.
void draw_keycap(cairo_t* cr, double x, double y, double width, double height, const Color& color,
                 const std::string& letter) {
    // For the logo's 84 × 120 caps, the radius is 13.44 and the skirt 12.
    const double radius = width * 0.16;
    const double skirt = height * 0.1;
    // The shadow is the whole cap in 25% black, shifted right by 3% of the width and down by 0.9
    // skirt.
    draw::fill_rounded_rect(cr, x + width * 0.03, y + skirt * 0.9, width, height, radius,
                            Color{0, 0, 0, 0.25});
    // The full cap, darkened 35% toward black, shows as the skirt around and below the face drawn
    // next.
    draw::fill_rounded_rect(cr, x, y, width, height, radius, color.shade(-0.35));
    // The face is inset 8% on each side and ends 1.6 skirts short of the bottom, which leaves a
    // dark band under it.
    draw::fill_rounded_rect(cr, x + width * 0.08, y + height * 0.05, width * 0.84,
                            height - skirt * 1.6, radius * 0.8, color);
    draw::fill_rounded_rect(cr, x + width * 0.14, y + height * 0.09, width * 0.72, height * 0.12,
                            radius * 0.5, color.shade(0.25));
    // The vertical centre of the face: for the logo, 12 + 6 + (120 − 19.2) / 2 = 68.4.
    const double centre_y = y + height * 0.05 + (height - skirt * 1.6) / 2;
    // The dark copy is offset by 2% of the width and height and drawn first, so the white letter
    // on top gets a drop shadow.
    draw::centered_text(cr, letter, x + width / 2 + width * 0.02, centre_y + height * 0.02,
                        height * 0.52, true, color.shade(-0.55));
    draw::centered_text(cr, letter, x + width / 2, centre_y, height * 0.52, true, Color{1, 1, 1});
}

void draw_name_in_keycaps(cairo_t* cr, double left, double top, double cap_width, double cap_height,
                          double gap) {
    for (int index = 0; index < static_cast<int>(NAME_LETTERS.size()); ++index) {
        // Odd caps sit 6% of their height lower, since cairo's y axis points down, which gives the
        // row a staggered line.
        const double lift = (index % 2 == 0) ? 0.0 : cap_height * 0.06;
        draw_keycap(cr, left + index * (cap_width + gap), top + lift, cap_width, cap_height,
                    letter_color(index), NAME_LETTERS[static_cast<std::size_t>(index)]);
    }
}

void draw_dusk_sky(cairo_t* cr) {
    // The gradient spans rows 0 to 360. Lower rows take the last stop's colour (cairo pads linear
    // gradients) and are then covered by the hills and road.
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, 360);
    cairo_pattern_add_color_stop_rgb(sky, 0.0, 0.05, 0.06, 0.18);
    cairo_pattern_add_color_stop_rgb(sky, 0.55, 0.32, 0.18, 0.42);
    cairo_pattern_add_color_stop_rgb(sky, 1.0, 0.96, 0.52, 0.36);
    cairo_rectangle(cr, 0, 0, MENU_PICTURE_WIDTH, MENU_PICTURE_HEIGHT);
    cairo_set_source(cr, sky);
    cairo_fill(cr);
    cairo_pattern_destroy(sky);

    Random random(0x3E9);
    // Seventy stars are placed only in the top 170 rows, with radii from 0.5 to 1.5 and alpha from
    // 0.4 to 0.9.
    for (int star = 0; star < 70; ++star) {
        draw::fill_circle(cr, random.uniform(0, MENU_PICTURE_WIDTH), random.uniform(0, 170),
                          random.uniform(0.5, 1.5), Color{1, 1, 0.9, random.uniform(0.4, 0.9)});
    }
    draw::fill_glow(cr, 640, 330, 170, Color::rgb(255, 200, 120, 0.55));
    // The sun is drawn before the hills and the road, so they cover whatever part of it lies
    // beneath them.
    draw::fill_circle(cr, 640, 330, 52, Color::rgb(255, 214, 140));
}

void draw_hills_and_city(cairo_t* cr) {
    Random random(0x3EA);
    const PeriodicNoise ridge(random, MENU_PICTURE_WIDTH, 2, 9, 1.0);
    // The ridge outline is sampled every 4 px and closed through both bottom corners to form one
    // filled shape.
    cairo_move_to(cr, 0, MENU_PICTURE_HEIGHT);
    for (int x = 0; x <= MENU_PICTURE_WIDTH; x += 4) {
        cairo_line_to(cr, x, 318 - 38 * ridge.at(x));
    }
    cairo_line_to(cr, MENU_PICTURE_WIDTH, MENU_PICTURE_HEIGHT);
    cairo_close_path(cr);
    draw::set_color(cr, Color::rgb(74, 46, 96));
    cairo_fill(cr);

    // Buildings start 26 to 44 px apart and are 22 to 38 px wide, so neighbours may overlap.
    for (double x = 0; x < MENU_PICTURE_WIDTH; x += random.uniform(26, 44)) {
        const double height = random.uniform(30, 110);
        const double width = random.uniform(22, 38);
        // The extra 10 px run the building below its base at 372, under the road verge that begins
        // at row 370.
        cairo_rectangle(cr, x, 372 - height, width, height + 10);
        draw::set_color(cr, Color::rgb(40, 30, 64));
        cairo_fill(cr);
        // Window rows start 6 px under the roof and repeat every 10 px above row 362. Each lit
        // window joins one path that is filled in yellow once per building; cairo_fill has already
        // cleared the building's own rectangle from the path.
        for (double wy = 372 - height + 6; wy < 362; wy += 10) {
            for (double wx = x + 4; wx < x + width - 6; wx += 8) {
                if (random.chance(0.35)) {
                    cairo_rectangle(cr, wx, wy, 4, 5);
                }
            }
        }
        draw::set_color(cr, Color::rgb(255, 210, 120));
        cairo_fill(cr);
    }
}

void draw_road(cairo_t* cr) {
    draw::fill_vertical_gradient(cr, 0, 370, MENU_PICTURE_WIDTH, 14, Color::rgb(60, 90, 70),
                                 Color::rgb(40, 64, 52));
    draw::fill_vertical_gradient(cr, 0, 384, MENU_PICTURE_WIDTH, 116, Color::rgb(70, 70, 82),
                                 Color::rgb(30, 30, 38));
    cairo_rectangle(cr, 0, 386, MENU_PICTURE_WIDTH, 3);
    draw::set_color(cr, Color::rgb(210, 210, 200));
    cairo_fill(cr);
    // All dashes, 44 px long every 80 px at row 416, form one path with a single yellow fill.
    for (double x = 0; x < MENU_PICTURE_WIDTH; x += 80) {
        cairo_rectangle(cr, x + 10, 416, 44, 5);
    }
    draw::set_color(cr, Color::rgb(250, 206, 60));
    cairo_fill(cr);
}

// Darker ground under the game's texts: the option list on the left and the help line.
void draw_text_grounds(cairo_t* cr) {
    // Picture column 88 is window column 18 after the 70 px offset.
    const double list_left = MENU_PICTURE_OFFSET + 18;
    draw::fill_rounded_rect(cr, list_left, 74, 232, 198, 16, Color{0.02, 0.02, 0.08, 0.55});
    cairo_set_line_width(cr, 2);
    draw::rounded_rect_path(cr, list_left, 74, 232, 198, 16);
    draw::set_color(cr, Color{1, 1, 1, 0.18});
    cairo_stroke(cr);
    // The bottom 60 rows fade from clear to 70% black behind the help line.
    draw::fill_vertical_gradient(cr, 0, 440, MENU_PICTURE_WIDTH, 60, Color{0, 0, 0, 0.0},
                                 Color{0, 0, 0, 0.7});
}

}  // namespace

Canvas paint_menu_picture() {
    Canvas canvas(MENU_PICTURE_WIDTH, MENU_PICTURE_HEIGHT);
    cairo_t* cr = canvas.cr();
    draw_dusk_sky(cr);
    draw_hills_and_city(cr);
    draw_road(cr);

    // Save and restore keep the car's translation and 1.45 scale from reaching the name and
    // grounds drawn afterwards.
    cairo_save(cr);
    cairo_translate(cr, 470, 268);
    cairo_scale(cr, 1.45, 1.45);
    draw_car(cr, CarMotion::DRIVING, 0);
    cairo_restore(cr);

    // Eight 50 px caps with 8 px gaps span 456 px, from picture column 392 to 848.
    draw_name_in_keycaps(cr, 392, 92, 50, 60, 8);
    draw_text_grounds(cr);
    return canvas;
}

Canvas paint_window_icon() {
    Canvas canvas(ICON_SIZE, ICON_SIZE);
    // A 57 px cap at (3, 3) leaves 3 px at the top and left and 4 px at the right and bottom of
    // the 64 px icon.
    draw_keycap(canvas.cr(), 3, 3, ICON_SIZE - 7, ICON_SIZE - 7, letter_color(0), "Z");
    return canvas;
}

Canvas paint_logo() {
    Canvas canvas(LOGO_WIDTH, LOGO_HEIGHT);
    constexpr double CAP_WIDTH = 84;
    constexpr double GAP = 6;
    // 8 × 84 + 7 × 6 = 714, so the row starts at (762 − 714) / 2 = 24. The lowered caps end at 12
    // + 7.2 + 120 = 139.2, inside the 152 px height.
    constexpr double TOTAL = 8 * CAP_WIDTH + 7 * GAP;
    draw_name_in_keycaps(canvas.cr(), (LOGO_WIDTH - TOTAL) / 2, 12, CAP_WIDTH, 120, GAP);
    return canvas;
}

}  // namespace zv::assetgen
