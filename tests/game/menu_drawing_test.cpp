#include <gtest/gtest.h>

#include "Menu.h"
#include "harness/ScreenHarness.h"

namespace zv {
namespace {

using testing::ScreenHarness;

class MenuDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        PlayerProfile player;
        player.player_name = "Joana";
        player.current_stage = 3;
        player.highest_score = 1230;
        Menu menu(harness.window(), player);
        menu.draw_frame(/*selection=*/1);
    }
    ScreenHarness harness;
};

// Text is antialiased, so its colour shows exactly in the middle of its strokes: a label is
// found by counting those pixels in the box around its place.
SDL_Rect box_around(int x, int y, int half_width, int half_height) {
    return {x - half_width, y - half_height, 2 * half_width, 2 * half_height};
}

TEST_F(MenuDrawing, PictureFromMinusSeventyAndBlackBelowIt) {
    EXPECT_EQ(harness.pixel(0, 300), ScreenHarness::BACKDROP);
    EXPECT_EQ(harness.pixel(799, 499), ScreenHarness::BACKDROP);
    EXPECT_EQ(harness.pixel(5, 505), Const::COLOR_BLACK);
}

TEST_F(MenuDrawing, SelectedLabelIsWhiteAndTheOthersGreen) {
    const SDL_Rect name = box_around(133, 100, 60, 13);
    const SDL_Rect new_game = box_around(133, 130, 80, 13);
    const SDL_Rect stage = box_around(133, 160, 80, 13);
    EXPECT_GT(harness.count_color(new_game, Const::COLOR_WHITE), 20);
    EXPECT_EQ(harness.count_color(new_game, Const::COLOR_GREEN), 0);
    EXPECT_GT(harness.count_color(name, Const::COLOR_GREEN), 20);
    EXPECT_EQ(harness.count_color(name, Const::COLOR_WHITE), 0);
    EXPECT_GT(harness.count_color(stage, Const::COLOR_GREEN), 20);
}

TEST_F(MenuDrawing, LabelsAreCentredOnTheirColumn) {
    // "EXIT" is short: centred on x = 133, it leaves the area left of x = 95 untouched.
    const SDL_Rect left_of_exit{40, 240, 55, 20};
    EXPECT_EQ(harness.count_color(left_of_exit, Const::COLOR_GREEN), 0);
    EXPECT_GT(harness.count_color(box_around(133, 250, 36, 12), Const::COLOR_GREEN), 10);
}

TEST_F(MenuDrawing, TitleIsYellowWithAGreyShadow) {
    const SDL_Rect title = box_around(399, 548, 270, 40);
    EXPECT_GT(harness.count_color(title, Const::COLOR_YELLOW), 200);
    EXPECT_GT(harness.count_color(title, Const::COLOR_GRAY), 20);
}

TEST_F(MenuDrawing, HighScoreAtTheTopRight) {
    // Right-aligned at x = 780 from y = 20.
    const SDL_Rect score{560, 20, 220, 28};
    EXPECT_GT(harness.count_color(score, Const::COLOR_WHITE), 50);
    EXPECT_EQ(harness.count_color({781, 0, 19, 60}, Const::COLOR_WHITE), 0);
    EXPECT_EQ(harness.count_color({560, 0, 220, 19}, Const::COLOR_WHITE), 0);
}

TEST_F(MenuDrawing, HelpLineOverThePictureBottom) {
    EXPECT_GT(harness.count_color(box_around(400, 482, 390, 10), Const::COLOR_WHITE), 100);
}

}  // namespace
}  // namespace zv
