#pragma once

#include <optional>

#include "PlayerProfile.h"

namespace zv {

// The current player's rules at start-up and before each stage, apart from the Game that holds
// the player, so tests can drive them without a window.
//
// At start-up the local profile names the player; the service, when it answers, refreshes the
// record, which then replaces the file. A service that is unreachable, fails, or no longer knows
// the player leaves the local record in force. A refresh refused because the stored session has
// ended (401) or belongs to another player (403) means nobody is signed in for this run, so no
// result is posted in vain; the file is left as it is. A profile that cannot be read at all
// signs nobody in and is left untouched, with one line on standard error saying why.

// The start-up rules: local profile, refreshed from the service when it answers.
std::optional<PlayerProfile> load_current_player_at_startup();

// The stage to play: current_stage held within 1..MAX_IMPLEMENTED_STAGE (7), 1 when nobody is
// signed in.
int stage_to_play(const std::optional<PlayerProfile>& player);

}  // namespace zv
