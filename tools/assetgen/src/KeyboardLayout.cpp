#include "KeyboardLayout.h"

#include <array>

namespace zv::assetgen {

namespace {

constexpr FingerAssignment LP{Hand::LEFT, Finger::PINKY};
constexpr FingerAssignment LR{Hand::LEFT, Finger::RING};
constexpr FingerAssignment LM{Hand::LEFT, Finger::MIDDLE};
constexpr FingerAssignment LI{Hand::LEFT, Finger::INDEX};
constexpr FingerAssignment RI{Hand::RIGHT, Finger::INDEX};
constexpr FingerAssignment RM{Hand::RIGHT, Finger::MIDDLE};
constexpr FingerAssignment RR{Hand::RIGHT, Finger::RING};
constexpr FingerAssignment RP{Hand::RIGHT, Finger::PINKY};

// One row as typed left to right, with the finger of each key.
struct RowSpec {
    double left;
    std::array<const char*, 12> texts;
    std::array<FingerAssignment, 12> fingers;
};

// The stagger is the real one: the top row starts after a 1.5-unit Tab, the home row after a
// 1.75-unit Caps Lock and the bottom row, which on ABNT2 starts with "\", after a 1.25-unit Shift.
// The drawing starts at the leftmost key, so the offsets are taken relative to the bottom row.
const std::array<RowSpec, 3> ROWS{{
    {0.25,
     {"q", "w", "e", "r", "t", "y", "u", "i", "o", "p", "\xC2\xB4", "["},
     {LP, LR, LM, LI, LI, RI, RI, RM, RR, RP, RP, RP}},
    {0.5,
     {"a", "s", "d", "f", "g", "h", "j", "k", "l", "\xC3\xA7", "~", "]"},
     {LP, LR, LM, LI, LI, RI, RI, RM, RR, RP, RP, RP}},
    {0.0,
     {"\\", "z", "x", "c", "v", "b", "n", "m", ",", ".", ";", "/"},
     {LP, LP, LR, LM, LI, LI, RI, RI, RM, RR, RP, RP}},
}};

std::vector<KeySpec> build_rows() {
    std::vector<KeySpec> keys;
    for (int row = 0; row < static_cast<int>(ROWS.size()); ++row) {
        const RowSpec& row_layout = ROWS[static_cast<std::size_t>(row)];
        for (std::size_t index = 0; index < row_layout.texts.size(); ++index) {
            keys.push_back({row_layout.texts[index], row, row_layout.left + static_cast<double>(index),
                            row_layout.fingers[index]});
        }
    }
    return keys;
}

}  // namespace

const std::vector<KeySpec>& abnt2_letter_rows() {
    static const std::vector<KeySpec> keys = build_rows();
    return keys;
}

const KeySpec* find_key(std::string_view text) {
    for (const KeySpec& key : abnt2_letter_rows()) {
        if (key.text == text) {
            return &key;
        }
    }
    return nullptr;
}

const std::vector<std::string>& training_keys() {
    static const std::vector<std::string> keys{
        "a", "s", "d", "f", "g", "h", "j", "k", "l", "\xC3\xA7",  // home row
        "z", "x", "c", "v", "b", "n", "m", ",", ".", ";",         // bottom row
        "q", "w", "e", "r", "t", "y", "u", "i", "o", "p"};        // top row
    return keys;
}

std::string hand_picture_tag(Hand hand, std::optional<Finger> finger) {
    if (!finger) {
        return "00";
    }
    if (hand == Hand::LEFT) {
        switch (*finger) {
            case Finger::PINKY: return "qaz";
            case Finger::RING: return "wsx";
            case Finger::MIDDLE: return "edc";
            case Finger::INDEX: return "rfvtgb";
        }
    }
    switch (*finger) {
        case Finger::INDEX: return "yhnujm";
        case Finger::MIDDLE: return "ik,";
        case Finger::RING: return "ol.";
        case Finger::PINKY: return "p\xC3\xA7;";
    }
    return "00";
}

}  // namespace zv::assetgen
