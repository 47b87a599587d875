/*
 * Checks the keyboard model that the finger-guide pictures are drawn from: which keys are trained,
 * which hand and finger strike each one, and where each key sits on its row. training_keys lists
 * the trained keys, find_key looks a key up and gives null for anything it does not know, and
 * hand_picture_tag turns a hand and an optional finger into the tag that names a hand picture.
 */
#include "KeyboardLayout.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zv::assetgen {
namespace {

// The fifteen letters typed by the left hand; every other trained key is expected on the right, so
// a new left-hand key in training must be added here too.
const std::set<std::string> LEFT_HAND_LETTERS{"q", "a", "z", "w", "s", "x", "e", "d",
                                              "c", "r", "t", "f", "g", "v", "b"};

TEST(KeyboardLayout, EveryTrainedKeyIsOnTheLetterRowsOnce) {
    // An assertion rather than an expectation, since the loops below walk this same list.
    ASSERT_EQ(training_keys().size(), 30U);
    std::set<std::string> seen;
    for (const std::string& key : training_keys()) {
        EXPECT_NE(find_key(key), nullptr) << key;
        // insert reports false in .second when the key was already in the set, which marks a
        // duplicate.
        EXPECT_TRUE(seen.insert(key).second) << key << " twice";
    }
    EXPECT_EQ(abnt2_letter_rows().size(), 36U);
    // A key outside the letter rows gives null instead of throwing.
    EXPECT_EQ(find_key("1"), nullptr);
    EXPECT_EQ(find_key("C\xCC\xA7"), nullptr) << "only the precomposed ç is a key";
}

// The hand of every key agrees with the game's two hand tables, and the hand picture named for
// the key's finger lists the key: "qaz" for q, "ik," for the comma, "pç;" for ç.
TEST(KeyboardLayout, FingersMatchTheHandPictureNames) {
    for (const std::string& key : training_keys()) {
        const KeySpec* key_layout = find_key(key);
        ASSERT_NE(key_layout, nullptr);
        const Hand expected_hand = LEFT_HAND_LETTERS.contains(key) ? Hand::LEFT : Hand::RIGHT;
        EXPECT_EQ(key_layout->finger.hand, expected_hand) << key;
        // The tag lists the keys of that finger, so finding the key's own text inside it ties the
        // finger table to the picture names.
        const std::string tag = hand_picture_tag(key_layout->finger.hand, key_layout->finger.finger);
        EXPECT_NE(tag.find(key), std::string::npos) << key << " is not in " << tag;
    }
    EXPECT_EQ(hand_picture_tag(Hand::LEFT, std::nullopt), "00");
    EXPECT_EQ(hand_picture_tag(Hand::RIGHT, std::nullopt), "00");
}

TEST(KeyboardLayout, RowsAreStaggeredAsOnAbnt2) {
    const struct {
        const char* key;
        int row;
        double left;
    } cases[] = {{"q", 0, 0.25},       {"a", 1, 0.5},  {"\\", 2, 0.0}, {"z", 2, 1.0},
                 {"\xC3\xA7", 1, 9.5}, {";", 2, 10.0}, {"p", 0, 9.25}};
    for (const auto& expected : cases) {
        const KeySpec* key = find_key(expected.key);
        ASSERT_NE(key, nullptr) << expected.key;
        EXPECT_EQ(key->row, expected.row) << expected.key;
        EXPECT_DOUBLE_EQ(key->left, expected.left) << expected.key;
    }
}

}  // namespace
}  // namespace zv::assetgen
