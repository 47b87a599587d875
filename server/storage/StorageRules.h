#pragma once

#include "Storage.h"

namespace zv::server {

// A live session's stored expiry is written again only once it lags the sliding expiry by more
// than this: sessions last 90 days, so a day of slack is invisible to players, and an
// authenticated read does not cost a disk flush each time.
inline constexpr UnixSeconds SESSION_EXTEND_STEP_SECONDS = 24 * 60 * 60;

// True when a session stored with `stored_expires_at` is live at `now`: it ends at its expiry.
bool session_live(UnixSeconds stored_expires_at, UnixSeconds now);

// True when the stored expiry should be moved forward to `new_expires_at`.
bool session_needs_extension(UnixSeconds stored_expires_at, UnixSeconds new_expires_at);

// The player after one more stored result: the best score is kept, and a target reached at the
// player's current stage unlocks the next stage, up to `max_stage`.
PlayerRecord apply_result(PlayerRecord player, const ResultInput& result, int max_stage);

// Rejects a result for a stage that does not exist (below 1 or above `max_stage`) or a
// `max_stage` below 1: the service validates both before it stores, so this is a caller's bug.
// Throws std::invalid_argument.
void require_known_stage(const ResultInput& result, int max_stage);

}  // namespace zv::server
