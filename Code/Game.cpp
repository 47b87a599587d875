#include "Game.h"

#include "AppPaths.h"
#include "Const.h"
#include "GamePlayer.h"
#include "Menu.h"
#include "platform/Media.h"
#include "platform/Music.h"
#include "platform/ProgramExit.h"

namespace zv {

Game::Game() {
    start_media();
    window = _configure_window();
    current_player = _load_current_player();
}

std::unique_ptr<Window> Game::_configure_window() {
    return std::make_unique<Window>("ZOViriva", asset_path({"menu", "Quorvel_2026_button.png"}), Const::WINDOW_WIDTH,
                                    Const::WINDOW_HEIGHT, std::make_unique<SdlClock>(),
                                    std::make_unique<SystemRandom>());
}

std::optional<PlayerProfile> Game::_load_current_player() { return load_current_player_at_startup(); }

int Game::_get_stage_to_play() const { return stage_to_play(current_player); }

void Game::run() {
    for (;;) {
        Menu menu(*window, current_player);
        run_option(menu.run());
    }
}

void Game::run_option(const std::string& option) {
    if (option == "PLAYER") {
        // The sign-in dialog is not part of the game yet: the menu comes back.
    } else if (option == "NEW GAME" || option == "CONTINUE") {
        _play_stage();
    } else if (option == "ABOUT") {
        // The about dialog is not part of the game yet.
    } else if (option == "HIGH SCORE") {
        // The high-score board is not part of the game yet.
    } else if (option == "EXIT") {
        end_program(0);
    }
}

void Game::_play_stage() {
    // Without a signed-in player there is nobody to play for (the sign-in comes with its dialog).
    if (!current_player) return;
    Music::stop();
    [[maybe_unused]] const int stage = _get_stage_to_play();
    // The stage screen is not part of the game yet: the menu comes back.
}

}  // namespace zv
