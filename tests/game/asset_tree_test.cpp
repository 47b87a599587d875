// The generated asset tree as the game loads it: every catalogue file opens with SDL_image or
// SDL_mixer in the mode and at the size the game uses.
#include <filesystem>
#include <string>
#include <vector>

#include <SDL_image.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include "Const.h"
#include "platform/Images.h"
#include "platform/Media.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

#ifdef ZV_BUILT_ASSET_DIR
// Defined only when the build provides ZV_BUILT_ASSET_DIR, and every use sits under the same
// #ifdef.
const fs::path TREE = ZV_BUILT_ASSET_DIR;
#endif

class BuiltAssetTree : public ::testing::Test {
protected:
    // Without the asset directory, every test in this fixture is skipped.
    void SetUp() override {
#ifndef ZV_BUILT_ASSET_DIR
        GTEST_SKIP() << "the asset generator is not part of this build";
#else
        // The dummy drivers let SDL start with no display and no sound device.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        start_media();
#endif
    }
    void TearDown() override { stop_media(); }

    // A width or height of 0 skips that dimension's check. Because gtest's ASSERT returns from the
    // helper only, a failed load ends this call and the test goes on with the next picture.
    static void expect_picture(const fs::path& relative, ImageMode mode, int width, int height) {
#ifdef ZV_BUILT_ASSET_DIR
        SurfacePtr picture = try_load_image(TREE / relative, mode, nullptr);
        ASSERT_TRUE(picture) << relative << ": " << SDL_GetError();
        if (width > 0) {
            EXPECT_EQ(picture->w, width) << relative;
        }
        if (height > 0) {
            EXPECT_EQ(picture->h, height) << relative;
        }
#endif
    }
};

TEST_F(BuiltAssetTree, PicturesLoadAtTheirSizes) {
    expect_picture("menu/ZVMenu_888x500.png", ImageMode::opaque, 888, 500);
    expect_picture("menu/Quorvel_2026_button.png", ImageMode::with_alpha, 0, 0);
    expect_picture("menu/login-brand_762x152.png", ImageMode::with_alpha, 762, 152);
    // Seven stages with seven layers each gives 49 backgrounds. Each is checked at the window
    // width and game-area height.
    for (int stage = 1; stage <= 7; ++stage) {
        for (int layer = 1; layer <= 7; ++layer) {
            expect_picture("game/Level" + std::to_string(stage) + "Bg" + std::to_string(layer) + ".png",
                           ImageMode::with_alpha, Const::WINDOW_WIDTH, Const::GAME_AREA_HEIGHT);
        }
    }
    // Each prefix has frames numbered from 1, for example car_00_1.png to car_00_6.png, which
    // makes 15 pictures. All are loaded with a colour key.
    const std::vector<std::pair<std::string, int>> car_frames = {{"car_00", 6}, {"car_01", 5}, {"car_02", 4}};
    for (const auto& [prefix, count] : car_frames) {
        for (int index = 1; index <= count; ++index) {
            expect_picture("game/" + prefix + "_" + std::to_string(index) + ".png", ImageMode::colour_key, 0, 0);
        }
    }
}

TEST_F(BuiltAssetTree, FingerGuidePicturesForEveryKey) {
    expect_picture("engine/kb_.png", ImageMode::with_alpha, 0, 0);
    // Expects one guide picture for every key in LEVEL7_KEYS, plus the picture without a key
    // suffix checked above.
    for (std::string_view key : Const::LEVEL7_KEYS) {
        expect_picture("engine/kb_" + std::string(key) + ".png", ImageMode::with_alpha, 0, 0);
    }
    for (const char* hand : {"left_hand_00", "left_hand_qaz", "left_hand_wsx", "left_hand_edc", "left_hand_rfvtgb",
                             "right_hand_00"}) {
        expect_picture(std::string("engine/") + hand + ".png", ImageMode::with_alpha, 0, 0);
    }
}

TEST_F(BuiltAssetTree, SoundsOpenAsMusic) {
    // Audio must be available even on the dummy driver, or no sound could be checked.
    ASSERT_TRUE(audio_available());
    std::vector<std::string> sounds = {"midia/music/menu.wav"};
    // One menu track and seven stage tracks (eight WAV files), followed by seven MP3 effects, for
    // 15 sounds in all.
    for (int stage = 1; stage <= 7; ++stage) sounds.push_back("midia/music/level" + std::to_string(stage) + ".wav");
    for (const char* effect : {"ES_01_Police_Radio_01", "ES_02_Voice", "ES_03_Footsteps", "ES_04_Door",
                               "ES_05_Turn_On", "ES_06_Police_Approaching", "ES_07_Police_Radio_02"}) {
        sounds.push_back(std::string("midia/effects/") + effect + ".mp3");
    }
    for (const std::string& sound : sounds) {
#ifdef ZV_BUILT_ASSET_DIR
        // Effects are also opened with Mix_LoadMUS, so every file must decode as a music stream.
        // Each loaded one is freed again.
        Mix_Music* music = Mix_LoadMUS((TREE / sound).c_str());
        EXPECT_NE(music, nullptr) << sound << ": " << Mix_GetError();
        if (music != nullptr) Mix_FreeMusic(music);
#endif
    }
}

}  // namespace
}  // namespace zv
