#include "FingerGuide.h"

#include <cctype>
#include <numbers>
#include <stdexcept>
#include <string>

namespace zv::assetgen {

namespace {

// Layout of the keyboard picture, in pixels. The pin strip on top leaves room for the pointer
// above the marked key; the case holds three letter rows and a space bar.
constexpr double PIN_STRIP = 15.0;
constexpr double CASE_LEFT = 1.0;
constexpr double CASE_WIDTH = KEYBOARD_PICTURE_WIDTH - 2.0;
constexpr double CASE_PADDING = 3.0;
constexpr double ROW_UNITS = 12.5;
constexpr double UNIT = (CASE_WIDTH - 2 * CASE_PADDING) / ROW_UNITS;
constexpr double ROW_PITCH = 11.0;
constexpr double CAP_GAP = 1.0;
constexpr double ROWS_TOP = PIN_STRIP + CASE_PADDING;
constexpr double SPACE_BAR_HEIGHT = 7.0;
constexpr double CASE_HEIGHT = 2 * CASE_PADDING + 3 * ROW_PITCH + SPACE_BAR_HEIGHT;
constexpr int PICTURE_HEIGHT = static_cast<int>(PIN_STRIP + CASE_HEIGHT) + 2;

constexpr Color CASE_COLOR = Color::rgb(52, 56, 68);
constexpr Color CASE_EDGE = Color::rgb(28, 30, 38);
constexpr Color LEGEND_COLOR = Color::rgb(55, 58, 70);
constexpr Color NEUTRAL_KEY = Color::rgb(196, 200, 210);
constexpr Color OUTLINE = Color::rgb(24, 24, 32);

// Capital legend of a key as printed on real keycaps ("Ç" for "ç").
std::string legend_of(const std::string& text) {
    if (text == "\xC3\xA7") {
        return "\xC3\x87";
    }
    std::string legend = text;
    for (char& letter : legend) {
        letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    }
    return legend;
}

// Keys that no stage asks for keep a neutral colour, so the tinted keys stand out as the ones
// that are trained.
bool is_trained(const KeySpec& key) {
    for (const std::string& trained : training_keys()) {
        if (trained == key.text) {
            return true;
        }
    }
    return false;
}

void draw_case(cairo_t* cr) {
    draw::fill_rounded_rect(cr, CASE_LEFT, PIN_STRIP, CASE_WIDTH, CASE_HEIGHT, 5, CASE_EDGE);
    draw::fill_rounded_rect(cr, CASE_LEFT + 1, PIN_STRIP + 1, CASE_WIDTH - 2, CASE_HEIGHT - 2, 4,
                            CASE_COLOR);
}

void draw_cap(cairo_t* cr, const KeySpec& key) {
    const double left = CASE_LEFT + CASE_PADDING + key.left * UNIT + CAP_GAP / 2;
    const double top = ROWS_TOP + key.row * ROW_PITCH + CAP_GAP / 2;
    const double width = UNIT - CAP_GAP;
    const double height = ROW_PITCH - CAP_GAP;
    const Color face = is_trained(key) ? finger_palette::tint(key.finger.finger) : NEUTRAL_KEY;
    draw::fill_rounded_rect(cr, left, top, width, height, 1.8, face.shade(-0.25));
    draw::fill_rounded_rect(cr, left + 0.5, top, width - 1, height - 1.5, 1.5, face);
    draw::centered_text(cr, legend_of(key.text), left + width / 2, top + height / 2 - 0.5, 6.5,
                        true, LEGEND_COLOR);
    if (key.text == "f" || key.text == "j") {
        // The home-row bumps that let a typist find the index fingers' keys without looking.
        cairo_set_line_width(cr, 1.0);
        draw::set_color(cr, LEGEND_COLOR);
        cairo_move_to(cr, left + width / 2 - 2, top + height - 2.0);
        cairo_line_to(cr, left + width / 2 + 2, top + height - 2.0);
        cairo_stroke(cr);
    }
}

void draw_space_bar(cairo_t* cr) {
    const double left = CASE_LEFT + CASE_PADDING + 3.0 * UNIT;
    const double top = ROWS_TOP + 3 * ROW_PITCH + CAP_GAP / 2;
    draw::fill_rounded_rect(cr, left, top, 6.5 * UNIT, SPACE_BAR_HEIGHT - CAP_GAP - 1, 1.8,
                            NEUTRAL_KEY.shade(-0.2));
}

// The marked key: enlarged, in its finger's strong colour, on a glow, with a pin pointing down at
// it from the strip above the case.
void draw_mark(cairo_t* cr, const KeySpec& key) {
    const KeyCentre centre = keyboard_key_centre(key);
    const Color vivid = finger_palette::vivid(key.finger.finger);

    draw::fill_glow(cr, centre.x, centre.y, 15, Color{1.0, 0.97, 0.6, 0.95});

    const double width = UNIT * 1.55;
    const double height = (ROW_PITCH - CAP_GAP) * 1.45;
    const double left = centre.x - width / 2;
    const double top = centre.y - height / 2;
    draw::fill_rounded_rect(cr, left - 1.5, top - 1.5, width + 3, height + 3, 3.5, OUTLINE);
    draw::fill_rounded_rect(cr, left - 0.5, top - 0.5, width + 1, height + 1, 3, Color{1, 1, 1});
    draw::fill_rounded_rect(cr, left + 1, top + 1, width - 2, height - 2, 2, vivid);
    draw::centered_text(cr, legend_of(key.text), centre.x, centre.y - 0.5, 9.5, true,
                        Color{1, 1, 1});

    // The pin: a rounded head over a point, above the key's column.
    const double head_y = 6.0;
    cairo_move_to(cr, centre.x - 4.5, head_y + 2);
    cairo_line_to(cr, centre.x, PIN_STRIP + 0.5);
    cairo_line_to(cr, centre.x + 4.5, head_y + 2);
    cairo_close_path(cr);
    cairo_new_sub_path(cr);
    cairo_arc(cr, centre.x, head_y, 5.0, 0, 2 * std::numbers::pi);
    draw::set_color(cr, vivid);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.2);
    draw::set_color(cr, OUTLINE);
    cairo_stroke(cr);
    draw::fill_circle(cr, centre.x, head_y, 2.0, Color{1, 1, 1});
}

}  // namespace

KeyCentre keyboard_key_centre(const KeySpec& key) {
    return {CASE_LEFT + CASE_PADDING + (key.left + 0.5) * UNIT,
            ROWS_TOP + key.row * ROW_PITCH + (ROW_PITCH - CAP_GAP) / 2};
}

Canvas paint_keyboard(std::optional<std::string_view> marked_key) {
    Canvas canvas(KEYBOARD_PICTURE_WIDTH, PICTURE_HEIGHT);
    cairo_t* cr = canvas.cr();
    draw_case(cr);
    for (const KeySpec& key : abnt2_letter_rows()) {
        draw_cap(cr, key);
    }
    draw_space_bar(cr);
    if (marked_key) {
        const KeySpec* key = find_key(*marked_key);
        if (key == nullptr) {
            throw std::invalid_argument("no key types \"" + std::string(*marked_key) + "\"");
        }
        // The other keys dim a little, so the marked one is the brightest thing in the picture.
        draw::fill_rounded_rect(cr, CASE_LEFT, PIN_STRIP, CASE_WIDTH, CASE_HEIGHT, 5,
                                Color{0, 0, 0, 0.3});
        draw_mark(cr, *key);
    }
    return canvas;
}

}  // namespace zv::assetgen
