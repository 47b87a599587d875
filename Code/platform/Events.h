#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <SDL.h>

namespace zv {

// One key press: the key code for commands (arrows, Return, Escape) and the text it produced
// for typing. Typing is judged by the text, never by the key or scancode: on ABNT2 ";" arrives
// with the SLASH scancode and "ç" with SEMICOLON.
struct KeyPress {
    SDL_Keycode key = SDLK_UNKNOWN;  // SDLK_UNKNOWN for text that came with no key
    std::string text;                // empty for keys that produce none
    bool operator==(const KeyPress&) const = default;
};

// One input event as the screens see it.
struct InputEvent {
    enum class Kind { quit, key_press, mouse_button, mouse_wheel, music_finished, other };
    Kind kind = Kind::other;
    KeyPress key;          // key_press
    int x = 0;             // mouse_button: the position
    int y = 0;
    std::uint8_t button = 0;  // mouse_button: SDL_BUTTON_LEFT, …
    int wheel_y = 0;          // mouse_wheel: positive away from the user
    bool operator==(const InputEvent&) const = default;
};

// Pairs SDL's raw events into input events: a key down and the text input that follows it make
// one key press; text without a key before it is a press with an unknown key; a key without text
// has empty text; an auto-repeated key and the text it produced are dropped.
std::vector<InputEvent> pair_input_events(std::span<const SDL_Event> raw);

// Every pending event, oldest first, paired as above. Called once per frame.
std::vector<InputEvent> take_event_batch();

// The event type that announces the end of the music stream (registered once).
std::uint32_t music_finished_event_type();

}  // namespace zv
