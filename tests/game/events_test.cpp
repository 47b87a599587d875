/*
 * Checks pair_input_events, which turns a batch of raw SDL events into InputEvents and matches
 * each key press with the text it produced. The helpers build zeroed key-down, key-up, text and
 * quit events with a timestamp. presses_of keeps only the key presses, so the pairing cases
 * compare presses alone. The cases show which key-down a text joins, that auto-repeats are
 * dropped, and that other events keep their place in the sequence.
 */
#include <vector>

#include <gtest/gtest.h>

#include "platform/Events.h"

namespace zv {
namespace {

// Zeroing first leaves the unused fields defined, and repeat marks an auto-repeat key-down.
SDL_Event key_down(SDL_Keycode key, std::uint32_t at, bool repeat = false) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.timestamp = at;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.sym = key;
    return event;
}

// Built from key_down, so the key-up carries the same key and timestamp.
SDL_Event key_up(SDL_Keycode key, std::uint32_t at) {
    SDL_Event event = key_down(key, at);
    event.type = SDL_KEYUP;
    return event;
}

// snprintf cuts the text to the event's fixed buffer and always ends it with a terminator.
SDL_Event text(const char* produced, std::uint32_t at) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.timestamp = at;
    std::snprintf(event.text.text, sizeof(event.text.text), "%s", produced);
    return event;
}

SDL_Event quit(std::uint32_t at) {
    SDL_Event event{};
    event.type = SDL_QUIT;
    event.common.timestamp = at;
    return event;
}

// Quit and other kinds are dropped, so a case lists only the presses it expects.
std::vector<KeyPress> presses_of(const std::vector<InputEvent>& events) {
    std::vector<KeyPress> presses;
    for (const InputEvent& event : events) {
        if (event.kind == InputEvent::Kind::key_press) presses.push_back(event.key);
    }
    return presses;
}

struct PairingCase {
    const char* what;
    std::vector<SDL_Event> raw;
    std::vector<KeyPress> expected;
};

// A text joins a key-down that has no text yet when it arrives at the same time or shortly after,
// even across a key-up, as 41 does after 40. In "key alone, later text alone" the text comes 490
// ms after the key and is not joined. A lone text gets SDLK_UNKNOWN, a lone key-down gets empty
// text, and repeat key-downs are dropped together with their texts.
TEST(EventPairing, KeysAndTheirTexts) {
    // On ABNT2 "ç" comes with the SEMICOLON key's code and ";" with SLASH: only the text counts.
    const std::vector<PairingCase> cases = {
        {"text after its key", {key_down(SDLK_a, 10), text("a", 10), key_up(SDLK_a, 60)}, {{SDLK_a, "a"}}},
        {"ç on the semicolon key", {key_down(SDLK_SEMICOLON, 10), text("\u00e7", 10)}, {{SDLK_SEMICOLON, "\u00e7"}}},
        {"text alone (input method)", {text("\u00e7", 10)}, {{SDLK_UNKNOWN, "\u00e7"}}},
        {"key alone", {key_down(SDLK_ESCAPE, 10), key_up(SDLK_ESCAPE, 50)}, {{SDLK_ESCAPE, ""}}},
        {"dead key, then the composed letter",
         {key_down(0x40000000, 10), key_down(SDLK_a, 300), text("\u00e1", 300)},
         {{0x40000000, ""}, {SDLK_a, "\u00e1"}}},
        {"key alone, later text alone",
         {key_down(SDLK_ESCAPE, 10), text("x", 500)},
         {{SDLK_ESCAPE, ""}, {SDLK_UNKNOWN, "x"}}},
        {"auto-repeat and its text dropped",
         {key_down(SDLK_s, 10), text("s", 10), key_down(SDLK_s, 510, true), text("s", 510),
          key_down(SDLK_s, 540, true), text("s", 540), key_up(SDLK_s, 560)},
         {{SDLK_s, "s"}}},
        {"two keys in one batch keep their order",
         {key_down(SDLK_d, 10), text("d", 10), key_down(SDLK_f, 40), text("f", 41)},
         {{SDLK_d, "d"}, {SDLK_f, "f"}}},
        {"a key up between key and text does not break the pair",
         {key_down(SDLK_g, 10), key_up(SDLK_g, 10), text("g", 10)},
         {{SDLK_g, "g"}}},
    };
    for (const PairingCase& c : cases) {
        EXPECT_EQ(presses_of(pair_input_events(c.raw)), c.expected) << c.what;
    }
}

// The quit stays between the two key presses, so the output keeps input order and pairing does not
// regroup other events.
TEST(EventPairing, OtherEventsKeepTheirPlace) {
    const std::vector<SDL_Event> raw = {key_down(SDLK_DOWN, 10), quit(11), key_down(SDLK_RETURN, 12)};
    const std::vector<InputEvent> events = pair_input_events(raw);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, InputEvent::Kind::key_press);
    EXPECT_EQ(events[1].kind, InputEvent::Kind::quit);
    EXPECT_EQ(events[2].key.key, SDLK_RETURN);
}

}  // namespace
}  // namespace zv
