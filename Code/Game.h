#pragma once

#include <memory>
#include <optional>

#include "PlayerProfile.h"
#include "platform/Window.h"

namespace zv {

// The shell: starts the media, opens the one window, loads the current player, then runs the
// main menu and the screen chosen in it, turn after turn, until the player leaves. It keeps
// nothing between screens but the window and the current player.
class Game {
public:
    // Starts everything in order: media, caption and icon, the window, the current player.
    Game();
    // Runs the screen loop; ends the process on "EXIT" or when the window is closed.
    [[noreturn]] void run();

    // Runs one turn of the loop for the option the menu returned.
    void run_option(const std::string& option);

    std::unique_ptr<Window> window;
    std::optional<PlayerProfile> current_player;

private:
    static std::unique_ptr<Window> _configure_window();
    std::optional<PlayerProfile> _load_current_player();
    int _get_stage_to_play() const;
    void _play_stage();
};

}  // namespace zv
