#include "platform/Events.h"

namespace zv {

namespace {

// SDL delivers a key's text right after the key down, within the same pump. A text further
// away in time belongs to no key (an input method's composition).
constexpr std::uint32_t SAME_KEY_TOLERANCE_MS = 2;

bool _is_text_of(const SDL_Event& text, const SDL_Event& key) {
    return text.text.timestamp - key.key.timestamp <= SAME_KEY_TOLERANCE_MS;
}

InputEvent _key_press(SDL_Keycode key, std::string text) {
    InputEvent event;
    event.kind = InputEvent::Kind::key_press;
    event.key = {key, std::move(text)};
    return event;
}

InputEvent _translate_other(const SDL_Event& raw) {
    InputEvent event;
    switch (raw.type) {
        case SDL_QUIT:
            event.kind = InputEvent::Kind::quit;
            break;
        case SDL_MOUSEBUTTONDOWN:
            event.kind = InputEvent::Kind::mouse_button;
            event.x = raw.button.x;
            event.y = raw.button.y;
            event.button = raw.button.button;
            break;
        case SDL_MOUSEWHEEL:
            event.kind = InputEvent::Kind::mouse_wheel;
            event.wheel_y = raw.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -raw.wheel.y : raw.wheel.y;
            break;
        default:
            event.kind = raw.type == music_finished_event_type() ? InputEvent::Kind::music_finished
                                                                 : InputEvent::Kind::other;
            break;
    }
    return event;
}

}  // namespace

std::vector<InputEvent> pair_input_events(std::span<const SDL_Event> raw) {
    std::vector<InputEvent> events;
    // The key down that may still receive its text, and whether the last key was a repeat
    // whose text must be dropped too.
    const SDL_Event* open_key = nullptr;
    const SDL_Event* repeated_key = nullptr;
    for (const SDL_Event& event : raw) {
        if (event.type == SDL_KEYDOWN) {
            open_key = nullptr;
            repeated_key = nullptr;
            if (event.key.repeat != 0) {
                repeated_key = &event;
                continue;
            }
            events.push_back(_key_press(event.key.keysym.sym, ""));
            open_key = &event;
            continue;
        }
        if (event.type == SDL_TEXTINPUT) {
            if (repeated_key != nullptr && _is_text_of(event, *repeated_key)) {
                repeated_key = nullptr;
                continue;
            }
            if (open_key != nullptr && _is_text_of(event, *open_key)) {
                events.back().key.text = event.text.text;
            } else {
                events.push_back(_key_press(SDLK_UNKNOWN, event.text.text));
            }
            open_key = nullptr;
            repeated_key = nullptr;
            continue;
        }
        // Key releases and composition updates sit between nothing: they neither carry nor
        // break a key's text.
        if (event.type == SDL_KEYUP || event.type == SDL_TEXTEDITING) continue;
        open_key = nullptr;
        repeated_key = nullptr;
        InputEvent translated = _translate_other(event);
        if (translated.kind != InputEvent::Kind::other) events.push_back(translated);
    }
    return events;
}

std::vector<InputEvent> take_event_batch() {
    std::vector<SDL_Event> raw;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) raw.push_back(event);
    return pair_input_events(raw);
}

std::uint32_t music_finished_event_type() {
    static const std::uint32_t type = SDL_RegisterEvents(1);
    return type;
}

}  // namespace zv
