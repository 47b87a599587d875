#pragma once

#include "Canvas.h"
#include "KeyboardLayout.h"

#include <optional>
#include <string_view>

namespace zv::assetgen {

// The finger guide's colour code, shared by the keyboard and the hands so that a player links a
// tinted key to the finger of the same colour at a glance.
namespace finger_palette {

// The strong colour of a finger: the marked key and the striking finger.
Color vivid(Finger finger);
// The soft tint of a finger: the keys at rest on the keyboard picture.
Color tint(Finger finger);

}  // namespace finger_palette

// Sizes at which the stage panel draws the guide: the pictures are made at exactly these widths
// so that the panel shows them pixel for pixel, without a blurring rescale.
inline constexpr int KEYBOARD_PICTURE_WIDTH = 130;
inline constexpr int HAND_PICTURE_WIDTH = 150;
inline constexpr int HAND_PICTURE_HEIGHT = 130;

// The keyboard picture: the ABNT2 letter rows with every key tinted by its finger and, when
// `marked_key` is given, that key enlarged in its finger's strong colour, ringed by a glow and
// pointed at by a pin above the keyboard.
Canvas paint_keyboard(std::optional<std::string_view> marked_key);

// Where the keyboard picture draws a key: the centre of its cap in pixels.
struct KeyCentre {
    double x;
    double y;
};
// The centre of the cap of `key` on the keyboard picture (the tests check the mark there).
KeyCentre keyboard_key_centre(const KeySpec& key);

// A hand seen from above as it rests on the keys, `striking` coloured in its finger's strong
// colour and lifted, or every finger at rest when absent.
Canvas paint_hand(Hand hand, std::optional<Finger> striking);

// The point near the tip of a finger on a hand picture (the tests check its colour there).
KeyCentre hand_fingertip(Hand hand, Finger finger);

}  // namespace zv::assetgen
