/*
 * Runs the main menu screen. The constructor loads the menu picture once. run() starts the looping
 * menu music and then, at a fixed frame rate, draws a whole frame and handles one batch of input
 * events. The arrow keys move a selection index that wraps around the options, and Return gives
 * back the canonical option text. Every frame is rebuilt from scratch: black fill, picture, title,
 * high score, help line, labels, then present. menu_labels_for turns the canonical option list
 * into what is shown by putting the player's name and stage in.
 */
#include "Menu.h"

#include "AppPaths.h"
#include "platform/Draw.h"
#include "platform/Events.h"
#include "platform/Images.h"
#include "platform/Music.h"
#include "platform/ProgramExit.h"

namespace zv {

namespace {

constexpr const char* MENU_FONT = "Courier New";
// The number of rows drawn and the modulus that the selection wraps around.
constexpr int OPTION_COUNT = static_cast<int>(Const::MENU_OPTIONS.size());
constexpr const char* HELP_MESSAGE = "Use setas para cima e para baixo para movimentar e ENTER para selecionar";

}  // namespace

Menu::Menu(Window& window, std::optional<PlayerProfile> current_player)
    : window(window), current_player(std::move(current_player)) {
    // Kept in the window's format with blending off: the same pixels, blitted without conversion.
    background = load_required_image(asset_path({"menu", "ZVMenu_888x500.png"}), ImageMode::opaque,
                                     window.surface());
    // Only the size comes from the image; the position stays at the member initializer's (-70, 0),
    // so the picture is drawn shifted left.
    background_rect.w = background->w;
    background_rect.h = background->h;
}

std::string Menu::run() {
    int selection = 0;
    Music::play_looping(asset_path({"midia", "music", "menu.wav"}));
    FramePacer pacer(window.clock(), FRAMES_PER_SECOND);
    for (;;) {
        draw_frame(selection);
        for (const InputEvent& event : take_event_batch()) {
            if (event.kind == InputEvent::Kind::quit) end_program(0);
            if (event.kind != InputEvent::Kind::key_press) continue;
            switch (event.key.key) {
                case SDLK_DOWN: selection = (selection + 1) % OPTION_COUNT; break;
                // OPTION_COUNT is added before taking one away so that % never sees a negative
                // number, which in C++ would give a negative index; with six options, 0 going up
                // gives (0 + 6 - 1) % 6 = 5.
                case SDLK_UP: selection = (selection + OPTION_COUNT - 1) % OPTION_COUNT; break;
                // The rest of the batch is dropped with the menu.
                case SDLK_RETURN: return std::string(Const::MENU_OPTIONS[static_cast<std::size_t>(selection)]);
                default: break;
            }
        }
        // Pacing comes after the events, so one frame's drawing and input handling share a single
        // frame's time.
        pacer.wait_next_frame();
    }
}

void Menu::draw_frame(int selection) {
    SDL_Surface* surface = window.surface();
    // The black fill covers whatever the shifted picture leaves bare, so nothing from the previous
    // frame shows through.
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    // SDL_BlitSurface may clip and rewrite the rectangle it is given, so it gets a copy and
    // background_rect stays the same from frame to frame.
    SDL_Rect where = background_rect;
    SDL_BlitSurface(background.get(), nullptr, surface, &where);
    _draw_title();
    _draw_high_score();
    _draw_help_message();
    _draw_labels(_build_menu_labels(), selection);
    window.present();
}

MenuLabels menu_labels_for(const std::optional<PlayerProfile>& player) {
    std::string name = "PLAYER";
    int stage = 1;
    if (player) {
        if (!player->player_name.empty()) name = player->player_name;
        // Only 0 falls back to 1; any other stored stage, negatives included, is shown as it is.
        if (player->current_stage != 0) stage = player->current_stage;
    }
    MenuLabels labels;
    for (std::size_t i = 0; i < labels.size(); ++i) labels[i] = Const::MENU_OPTIONS[i];
    labels[0] = name;
    labels[2] = "STAGE: " + std::to_string(stage);
    return labels;
}

MenuLabels Menu::_build_menu_labels() const { return menu_labels_for(current_player); }

void Menu::_draw_title() {
    // The gray copy goes first and the yellow one one pixel left and two up, so the gray shows as
    // a shadow to the lower right.
    menu_text(80, "TYPING GAME", Const::COLOR_GRAY, {Const::WINDOW_WIDTH / 2, 550});
    menu_text(80, "TYPING GAME", Const::COLOR_YELLOW, {Const::WINDOW_WIDTH / 2 - 1, 548});
}

void Menu::_draw_high_score() {
    // Nobody signed in shows 0.
    const long long high_score = current_player ? current_player->highest_score : 0;
    SDL_Surface* text = window.fonts().text(MENU_FONT, 24, "HIGH SCORE: " + std::to_string(high_score),
                                            Const::COLOR_WHITE);
    // The right edge is held 20 pixels from the window's edge, so a longer score grows to the
    // left.
    blit_anchored(window.surface(), text, Anchor::top_right, Const::WINDOW_WIDTH - 20, 20);
}

// Only the white line over the picture is drawn: a black copy in the black band below it
// would never show.
void Menu::_draw_help_message() {
    SDL_Surface* text = window.fonts().text(MENU_FONT, 18, HELP_MESSAGE, Const::COLOR_WHITE);
    blit_anchored(window.surface(), text, Anchor::centre, Const::WINDOW_WIDTH / 2, Const::WINDOW_HEIGHT - 118);
}

void Menu::_draw_labels(const MenuLabels& labels, int selection) {
    for (int i = 0; i < OPTION_COUNT; ++i) {
        const Const::Color color = i == selection ? Const::COLOR_WHITE : Const::COLOR_GREEN;
        menu_text(32, labels[static_cast<std::size_t>(i)], color,
                  {Const::WINDOW_WIDTH / 6, Const::WINDOW_HEIGHT / 6 + 30 * i});
    }
}

void Menu::menu_text(int text_size, const std::string& text, Const::Color text_color, SDL_Point text_center_pos) {
    SDL_Surface* rendered = window.fonts().text(MENU_FONT, text_size, text, text_color);
    blit_anchored(window.surface(), rendered, Anchor::centre, text_center_pos.x, text_center_pos.y);
}

}  // namespace zv
