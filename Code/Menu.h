#pragma once

#include <array>
#include <optional>
#include <string>

#include <SDL.h>

#include "Const.h"
#include "PlayerProfile.h"
#include "platform/Surface.h"
#include "platform/Window.h"

namespace zv {

// The main menu: the title over the menu picture, the player's name, stage and highest score,
// and the six entries, moved through with the arrow keys and chosen with Return. Runs once per
// turn of the shell's loop and returns the chosen option's canonical text; it only reads the
// player it was given.
using MenuLabels = std::array<std::string, Const::MENU_OPTIONS.size()>;

// The six labels the menu shows for `player`: the player's name in place of "PLAYER" ("PLAYER"
// when nobody is signed in or the name is empty) and "STAGE: n" in place of "CONTINUE", with the
// stage as stored (1 when nobody is signed in or it is 0).
MenuLabels menu_labels_for(const std::optional<PlayerProfile>& player);

class Menu {
public:

    Menu(Window& window, std::optional<PlayerProfile> current_player = std::nullopt);

    // Plays the menu music from its beginning and runs until Return; gives the entry of
    // MENU_OPTIONS under the selection ("PLAYER", "CONTINUE", … never the label shown).
    std::string run();

    // Draws one whole frame for `selection` and presents it.
    void draw_frame(int selection);

    static constexpr int FRAMES_PER_SECOND = 60;

private:
    MenuLabels _build_menu_labels() const;
    void _draw_title();
    void _draw_high_score();
    void _draw_help_message();
    void _draw_labels(const MenuLabels& labels, int selection);
    // Draws `text` in "Courier New" at `text_size`, centred at `text_center_pos`.
    void menu_text(int text_size, const std::string& text, Const::Color text_color, SDL_Point text_center_pos);

    Window& window;
    std::optional<PlayerProfile> current_player;
    SurfacePtr background;
    SDL_Rect background_rect{-70, 0, 0, 0};
};

}  // namespace zv
