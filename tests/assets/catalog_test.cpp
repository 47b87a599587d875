/*
 * Checks that the asset catalog produces every file the game loads, each exactly once and inside a
 * generator folder. Key names with punctuation and multi-byte characters must keep their exact
 * bytes. The expected file set is rebuilt from the game's naming rules rather than read back from
 * the catalog. A copy of the game's right-hand picture choice runs over the engine folder listing
 * in forward and reversed order, so every right-hand training key must reach its finger's picture
 * whatever the listing order.
 */
#include "AssetCatalog.h"
#include "KeyboardLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zv::assetgen {
namespace {

std::set<std::string> catalog_paths() {
    std::set<std::string> paths;
    for (const AssetJob& job : asset_catalog()) {
        // The check uses insert's second flag, so a duplicate path fails the test while the set
        // still keeps one copy.
        EXPECT_TRUE(paths.insert(job.path).second) << job.path << " is made twice";
    }
    return paths;
}

// Every file that the game names, written out from its own rules.
std::set<std::string> files_the_game_loads() {
    std::set<std::string> files{"menu/ZVMenu_888x500.png",
                                "menu/Quorvel_2026_button.png",
                                "menu/login-brand_762x152.png",
                                "midia/music/menu.wav",
                                "engine/kb_.png",
                                "engine/left_hand_00.png",
                                "engine/right_hand_00.png",
                                "engine/left_hand_qaz.png",
                                "engine/left_hand_wsx.png",
                                "engine/left_hand_edc.png",
                                "engine/left_hand_rfvtgb.png"};
    // Seven stages each add one music track and seven background layers, 56 files in all.
    for (int stage = 1; stage <= 7; ++stage) {
        files.insert("midia/music/level" + std::to_string(stage) + ".wav");
        for (int layer = 1; layer <= 7; ++layer) {
            files.insert("game/Level" + std::to_string(stage) + "Bg" + std::to_string(layer) +
                         ".png");
        }
    }
    // Three car series with 6, 5 and 4 frames numbered from 1, from car_00_1 to car_02_4, give 15
    // files.
    for (const auto& [prefix, count] : {std::pair{"car_00", 6}, {"car_01", 5}, {"car_02", 4}}) {
        for (int index = 1; index <= count; ++index) {
            files.insert(std::string("game/") + prefix + "_" + std::to_string(index) + ".png");
        }
    }
    // Each training key adds one keyboard highlight, named with the key's exact characters.
    for (const std::string& key : training_keys()) {
        files.insert("engine/kb_" + key + ".png");
    }
    for (const char* effect :
         {"ES_01_Police_Radio_01.mp3", "ES_02_Voice.mp3", "ES_03_Footsteps.mp3", "ES_04_Door.mp3",
          "ES_05_Turn_On.mp3", "ES_06_Police_Approaching.mp3", "ES_07_Police_Radio_02.mp3"}) {
        files.insert(std::string("midia/effects/") + effect);
    }
    return files;
}

TEST(AssetCatalog, MakesEveryFileThatTheGameLoads) {
    const std::set<std::string> made = catalog_paths();
    for (const std::string& file : files_the_game_loads()) {
        EXPECT_TRUE(made.contains(file)) << file << " is missing";
    }
    for (const std::string& path : made) {
        // The folder is everything before the last slash, so a name like engine/kb_..png still
        // maps to engine.
        const std::string folder = path.substr(0, path.rfind('/'));
        EXPECT_NE(std::find(asset_folders().begin(), asset_folders().end(), folder),
                  asset_folders().end())
            << path << " lies outside the generator's folders";
    }
}

TEST(AssetCatalog, UnusualKeyNamesKeepTheirExactCharacters) {
    const std::set<std::string> made = catalog_paths();
    for (const char* name :
         {"engine/kb_\xC3\xA7.png", "engine/kb_,.png", "engine/kb_..png", "engine/kb_;.png",
          "engine/right_hand_p\xC3\xA7;.png", "engine/right_hand_ol..png"}) {
        EXPECT_TRUE(made.contains(name)) << name;
    }
    // The keyboard at rest must not be shadowed by a name holding "keyboard".
    for (const std::string& path : made) {
        std::string lower = path;
        // Lowercasing first makes the check catch any casing of the word.
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        EXPECT_EQ(lower.find("keyboard"), std::string::npos) << path;
    }
}

// The game's choice of the right-hand picture: a list of candidate names per letter, then a
// search over the folder listing by characters, then the hand at rest.
std::string right_hand_choice(const std::string& letter, const std::vector<std::string>& listing) {
    static const std::map<std::string, std::vector<std::string>> CANDIDATES{
        {"y", {"right_hand_yhnujm.png"}},
        {"h", {"right_hand_yhnujm.png"}},
        {"j", {"right_hand_yhnujm.png"}},
        {"u", {"right_hand_yhnujm.png"}},
        {"n", {"right_hand_yhnujm.png"}},
        {"m", {"right_hand_yhnujm.png"}},
        {"i", {"right_hand_ikm.png", "right_hand_ik,.png"}},
        {"k", {"right_hand_ikm.png", "right_hand_ik,.png"}},
        {",", {"right_hand_ik,.png", "right_hand_ikm.png"}},
        {"o", {"right_hand_ol..png"}},
        {"l", {"right_hand_ol..png"}},
        {".", {"right_hand_ol..png"}},
        {"p",
         {"right_hand_p\xC3\xA7;.png", "right_hand_tp\xC3\xA7..png", "right_hand_p\xC3\xBE;.png"}},
        {";",
         {"right_hand_p\xC3\xA7;.png", "right_hand_tp\xC3\xA7..png", "right_hand_p\xC3\xBE;.png"}},
        {"\xC3\xA7", {"right_hand_tp\xC3\xA7..png", "right_hand_p\xC3\xBE;.png"}}};
    static const std::map<std::string, std::vector<std::string>> SEARCH_TOKENS{
        {"i", {"i", "k"}}, {"k", {"i", "k"}},   {",", {"i", "k"}},
        {"o", {"o", "l"}}, {"l", {"o", "l"}},   {".", {"o", "l"}},
        {"p", {";"}},      {"\xC3\xA7", {";"}}, {";", {";"}}};
    const auto listed = [&](const std::string& name) {
        return std::find(listing.begin(), listing.end(), name) != listing.end();
    };
    // Named candidates win in their own preference order, independent of the listing's order; for
    // ',' the ik, picture is preferred over ikm.
    if (const auto found = CANDIDATES.find(letter); found != CANDIDATES.end()) {
        for (const std::string& name : found->second) {
            if (listed(name)) {
                return name;
            }
        }
    }
    // The search runs only when no candidate is listed. It takes the first right_hand_ name
    // containing every token, so here the listing order decides, which the reversed run in the
    // test exercises.
    if (const auto tokens = SEARCH_TOKENS.find(letter); tokens != SEARCH_TOKENS.end()) {
        for (const std::string& name : listing) {
            const bool all = std::all_of(
                tokens->second.begin(), tokens->second.end(),
                [&](const std::string& token) { return name.find(token) != std::string::npos; });
            if (name.starts_with("right_hand_") && all) {
                return name;
            }
        }
    }
    // A letter with neither a listed candidate nor a search match falls back to the resting hand.
    return "right_hand_00.png";
}

// Every right-hand letter reaches the picture of its own finger, whatever order the platform
// lists the folder in.
TEST(AssetCatalog, EveryRightHandLetterFindsItsFinger) {
    std::vector<std::string> listing;
    for (const AssetJob& job : asset_catalog()) {
        if (job.path.starts_with("engine/")) {
            // substr(7) strips the "engine/" prefix, leaving the bare names the game sees in its
            // folder listing.
            listing.push_back(job.path.substr(7));
        }
    }
    std::vector<std::string> reversed(listing.rbegin(), listing.rend());
    for (const std::string& key : training_keys()) {
        const KeySpec* key_layout = find_key(key);
        // ASSERT stops the test at a key missing from the layout, before the null pointer would be
        // dereferenced.
        ASSERT_NE(key_layout, nullptr);
        if (key_layout->finger.hand != Hand::RIGHT) {
            continue;
        }
        // The expected picture comes from the layout's finger through hand_picture_tag rather than
        // from the candidate table, so the two must agree.
        const std::string expected =
            "right_hand_" + hand_picture_tag(Hand::RIGHT, key_layout->finger.finger) + ".png";
        EXPECT_EQ(right_hand_choice(key, listing), expected) << key;
        EXPECT_EQ(right_hand_choice(key, reversed), expected) << key;
    }
}

}  // namespace
}  // namespace zv::assetgen
