/*
 * Tests the main menu in two ways. menu_labels_for must build its six labels from an optional
 * profile. Menu::run, on a harness window, must turn queued input into the chosen option's
 * canonical text. Input is queued before run starts or scheduled on the fake clock to arrive
 * mid-run. A window close reaches the exit handler, which the harness turns into ProgramEnded, and
 * the death tests restore the real exit to check the status in a child process.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Game.h"
#include "Menu.h"
#include "harness/ScreenHarness.h"

namespace zv {
namespace {

using testing::ScreenHarness;

PlayerProfile player_named(std::string name, int stage, long long score) {
    PlayerProfile player;
    player.player_id = "7";
    player.player_name = std::move(name);
    player.current_stage = stage;
    player.highest_score = score;
    return player;
}

struct LabelCase {
    const char* what;
    std::optional<PlayerProfile> player;
    std::string first;
    std::string third;
};

// With no profile or an empty name the first label is "PLAYER"; the stage label shows 0 as 1 but
// any higher stage as stored.
TEST(MenuLabels, FollowThePlayer) {
    const std::vector<LabelCase> cases = {
        {"nobody signed in", std::nullopt, "PLAYER", "STAGE: 1"},
        {"empty name", player_named("", 3, 10), "PLAYER", "STAGE: 3"},
        {"stage 0", player_named("Joana", 0, 0), "Joana", "STAGE: 1"},
        {"stage above the last is shown as stored", player_named("Joana", 9, 0), "Joana", "STAGE: 9"},
        {"name with accents", player_named("Conceição", 2, 0), "Conceição", "STAGE: 2"},
    };
    for (const LabelCase& c : cases) {
        const MenuLabels labels = menu_labels_for(c.player);
        EXPECT_EQ(labels[0], c.first) << c.what;
        EXPECT_EQ(labels[2], c.third) << c.what;
        EXPECT_EQ(labels[1], "NEW GAME") << c.what;
        EXPECT_EQ(labels[3], "HIGH SCORE") << c.what;
        EXPECT_EQ(labels[4], "ABOUT") << c.what;
        EXPECT_EQ(labels[5], "EXIT") << c.what;
    }
}

class MenuRun : public ::testing::Test {
protected:
    // Queues the keys, then runs a menu for `player` and gives what it returned.
    std::string run_with_keys(const std::vector<SDL_Keycode>& keys,
                              std::optional<PlayerProfile> player = std::nullopt) {
        // Keys are pushed before the Menu exists, so they already wait in SDL's queue when run
        // begins.
        for (SDL_Keycode key : keys) ScreenHarness::push_key(key);
        Menu menu(harness.window(), std::move(player));
        return menu.run();
    }

    ScreenHarness harness;
};

// The six entries wrap both ways. Up from entry 0 lands on entry 5, "EXIT", and six Downs come
// back to 0. The result is the fixed option text, such as "PLAYER" or "CONTINUE", even though
// those entries show the name and "STAGE: n".
TEST_F(MenuRun, ReturnGivesTheCanonicalOption) {
    struct Case {
        std::vector<SDL_Keycode> keys;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{SDLK_RETURN}, "PLAYER"},
        {{SDLK_DOWN, SDLK_RETURN}, "NEW GAME"},
        {{SDLK_DOWN, SDLK_DOWN, SDLK_RETURN}, "CONTINUE"},
        {{SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN}, "HIGH SCORE"},
        {{SDLK_UP, SDLK_UP, SDLK_RETURN}, "ABOUT"},
        {{SDLK_UP, SDLK_RETURN}, "EXIT"},                                      // wraps upwards
        {{SDLK_UP, SDLK_DOWN, SDLK_RETURN}, "PLAYER"},                         // and back
        {{SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN}, "PLAYER"},  // wraps down
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run_with_keys(c.keys, player_named("Joana", 4, 900)), c.expected);
    }
}

// The same window is reused, yet the second menu starts again at entry 0.
TEST_F(MenuRun, SelectionStartsAtTheFirstEntryEachTime) {
    EXPECT_EQ(run_with_keys({SDLK_DOWN, SDLK_DOWN, SDLK_RETURN}), "CONTINUE");
    EXPECT_EQ(run_with_keys({SDLK_RETURN}), "PLAYER");
}

// The first menu consumes the Down that follows Return, so the next queue holds only the new keys.
TEST_F(MenuRun, ReturnDropsTheRestOfTheBatch) {
    EXPECT_EQ(run_with_keys({SDLK_DOWN, SDLK_RETURN, SDLK_DOWN}), "NEW GAME");
    // The Down after Return went with the first menu: the next one starts clean.
    EXPECT_EQ(run_with_keys({SDLK_RETURN}), "PLAYER");
}

// The five repeats carry no release, and only the first press moves the selection: 0 → 1, "NEW
// GAME".
TEST_F(MenuRun, HeldKeyMovesOnce) {
    ScreenHarness::push_key(SDLK_DOWN);
    for (int i = 0; i < 5; ++i) ScreenHarness::push_key(SDLK_DOWN, "", /*repeat=*/true);
    EXPECT_EQ(run_with_keys({SDLK_RETURN}), "NEW GAME");
}

TEST_F(MenuRun, OtherKeysAndTheMouseDoNothing) {
    ScreenHarness::push_key(SDLK_ESCAPE);
    ScreenHarness::push_key(SDLK_KP_ENTER);
    ScreenHarness::push_key(SDLK_a, "a");
    ScreenHarness::push_key(SDLK_SPACE, " ");
    ScreenHarness::push_click(133, 130);
    // Return comes a few frames later, so the ignored input was seen by running frames.
    harness.clock().at(harness.clock().ticks() + 100, [] { ScreenHarness::push_key(SDLK_RETURN); });
    EXPECT_EQ(run_with_keys({}), "PLAYER");
    // At least five delays show that frames ran while the ignored input was in the queue.
    EXPECT_GE(harness.clock().delays(), 5);
}

TEST_F(MenuRun, PacesItsFramesAtSixtyPerSecond) {
    const std::uint32_t start = harness.clock().ticks();
    harness.clock().at(start + 1000, [] { ScreenHarness::push_key(SDLK_RETURN); });
    run_with_keys({});
    // About 60 paced frames in the second before Return arrived.
    EXPECT_GE(harness.clock().delays(), 58);
    // 1000 ms at 60 frames per second is about 16.7 ms a frame, so roughly 60 waits; the bounds
    // allow for rounding of each wait.
    EXPECT_LE(harness.clock().delays(), 64);
}

// Quit sits between Down and Return, so run must never reach Return and must end with status 0.
TEST_F(MenuRun, WindowCloseEndsTheProgramWithStatusZero) {
    ScreenHarness::push_key(SDLK_DOWN);
    ScreenHarness::push_quit();
    ScreenHarness::push_key(SDLK_RETURN);
    Menu menu(harness.window());
    try {
        menu.run();
        FAIL() << "the menu returned after the window was closed";
    } catch (const testing::ProgramEnded& ended) {
        EXPECT_EQ(ended.status, 0);
    }
}

// The real ending, in a child process: the media shut down and the process exits with 0.
TEST(MenuDeathTest, WindowCloseExitsWithStatusZero) {
    // The "threadsafe" style re-executes the test binary for the child instead of forking the
    // running process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ScreenHarness harness;
            harness.use_real_exit();
            ScreenHarness::push_quit();
            Menu(harness.window()).run();
        },
        ::testing::ExitedWithCode(0), "");
}

// LOCALAPPDATA points into the harness root before the Game is built, so anything Game finds
// through it stays in the temporary tree.
TEST(GameDeathTest, ExitOptionExitsWithStatusZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ScreenHarness harness;
            harness.use_real_exit();
            setenv("LOCALAPPDATA", harness.runtime_root().c_str(), 1);
            Game game;
            game.run_option("EXIT");
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zv
