#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The named values that more than one screen uses: colours, the window's geometry, the stages'
// key sets and targets, the menu's options and the about dialog's texts. Fixed at build time.
namespace zv::Const {

struct Color {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;
    constexpr bool operator==(const Color&) const = default;
};

inline constexpr Color COLOR_BLACK{0, 0, 0};
inline constexpr Color COLOR_WHITE{255, 255, 255};
inline constexpr Color COLOR_BLUE{0, 0, 255};
inline constexpr Color COLOR_GRAY{128, 128, 128};
inline constexpr Color COLOR_YELLOW{255, 255, 0};
inline constexpr Color COLOR_GREEN{0, 255, 0};

inline constexpr int WINDOW_WIDTH = 800;
inline constexpr int WINDOW_HEIGHT = 600;
inline constexpr int GAME_AREA_HEIGHT = 450;
inline constexpr int INFO_PANEL_HEIGHT = WINDOW_HEIGHT - GAME_AREA_HEIGHT;

using KeySet10 = std::array<std::string_view, 10>;

// Home row, with "ç" (U+00E7) where ABNT2 has it, beside "l".
inline constexpr KeySet10 LEVEL1_KEYS{"a", "s", "d", "f", "g", "h", "j", "k", "l", "\u00e7"};
inline constexpr KeySet10 LEVEL2_KEYS{"z", "x", "c", "v", "b", "n", "m", ",", ".", ";"};
inline constexpr KeySet10 LEVEL3_KEYS{"q", "w", "e", "r", "t", "y", "u", "i", "o", "p"};

namespace detail {
template <std::size_t N, std::size_t... Rest>
constexpr auto join_key_sets(const std::array<std::string_view, N>& first,
                             const std::array<std::string_view, Rest>&... rest) {
    std::array<std::string_view, (N + ... + Rest)> joined{};
    std::size_t at = 0;
    for (auto key : first) joined[at++] = key;
    ((
         [&] {
             for (auto key : rest) joined[at++] = key;
         }()),
     ...);
    return joined;
}
}  // namespace detail

// Every key of the three rows, in row order: the last stage asks for all of them.
inline constexpr auto LEVEL7_KEYS = detail::join_key_sets(LEVEL1_KEYS, LEVEL2_KEYS, LEVEL3_KEYS);

inline constexpr int LEVEL1_DURATION_SECONDS = 120;
inline constexpr int LEVEL1_TARGET_LETTERS = 100;
inline constexpr int LEVEL1_TARGET_LPM = 50;
inline constexpr int LEVEL_ADVANCED_TARGET_LETTERS = 150;
inline constexpr int LEVEL_ADVANCED_TARGET_LPM = 75;
inline constexpr int MAX_IMPLEMENTED_STAGE = 7;

inline constexpr std::array<std::string_view, 6> MENU_OPTIONS{"PLAYER",     "NEW GAME", "CONTINUE",
                                                              "HIGH SCORE", "ABOUT",    "EXIT"};

inline constexpr std::string_view APP_VERSION = "1.0.0";
inline constexpr std::string_view APP_RELEASE_DATE = "21 de junho de 2026";
inline constexpr std::string_view APP_WEBSITE = "www.zoviriva.com.br";
inline constexpr std::string_view APP_DESCRIPTION =
    "Este jogo foi criado para tornar o aprendizado da datilografia mais divertido, ajudando os "
    "jogadores a desenvolver velocidade e precis\u00e3o na digita\u00e7\u00e3o.";
inline constexpr std::string_view APP_AUTHOR = "Criado com carinho pela equipe ZOViriva.";

}  // namespace zv::Const
