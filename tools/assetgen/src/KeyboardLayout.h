#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::assetgen {

// The hand that strikes a key.
enum class Hand { LEFT, RIGHT };

// The finger that strikes a key, counted from the outside of the hand inwards.
enum class Finger { PINKY, RING, MIDDLE, INDEX };

// Which finger of which hand a touch typist uses for a key.
struct FingerAssignment {
    Hand hand;
    Finger finger;
    bool operator==(const FingerAssignment&) const = default;
};

// One key of the Brazilian ABNT2 letter rows, in keyboard units (one unit is the width of a
// letter key).
struct KeySpec {
    std::string text;  // what the key types, lower case, UTF-8 ("ç" is U+00E7)
    int row = 0;  // 0 the top letter row (q…), 1 the home row (a…), 2 the bottom row (z…)
    double left = 0.0;  // left edge, in units from the left edge of the drawn rows
    FingerAssignment finger{Hand::LEFT, Finger::PINKY};
};

// The three letter rows of an ABNT2 keyboard, twelve keys each, left to right and top to bottom:
// "q" to "[", "a" to "]" and "\" to "/". The rows are staggered as on the real keyboard.
const std::vector<KeySpec>& abnt2_letter_rows();

// The key that types `text`, or absent when the letter rows have none.
const KeySpec* find_key(std::string_view text);

// The thirty keys that the stages ask for, in the game's order: the home row, the bottom row,
// then the top row, ten keys each.
const std::vector<std::string>& training_keys();

// The file-name part of a hand picture that shows `finger` striking ("qaz", "ik,", …), as the
// game looks the pictures up; "00" for a hand at rest.
std::string hand_picture_tag(Hand hand, std::optional<Finger> finger);

}  // namespace zv::assetgen
