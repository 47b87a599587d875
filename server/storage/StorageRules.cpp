/*
 * Holds the pure rules that the SQLite storage applies: session liveness, when to rewrite a
 * sliding expiry, how a stored result changes a player, and the stage range check. None of them
 * touches the database.
 */
#include "StorageRules.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace zv::server {

bool session_live(UnixSeconds stored_expires_at, UnixSeconds now) { return now < stored_expires_at; }

bool session_needs_extension(UnixSeconds stored_expires_at, UnixSeconds new_expires_at) {
    // Example: a stored expiry of 1000 and a new one of 87400 differ by 86400, which is not more
    // than the step, so the result is false; 87401 gives true.
    return new_expires_at - stored_expires_at > SESSION_EXTEND_STEP_SECONDS;
}

PlayerRecord apply_result(PlayerRecord player, const ResultInput& result, int max_stage) {
    player.highest_score = std::max(player.highest_score, result.score_value);
    // The max_stage bound stops the climb at the last stage: at stage 7 of 7, a reached target
    // leaves current_stage at 7.
    if (result.target_achieved && result.stage_id == player.current_stage && player.current_stage < max_stage) {
        ++player.current_stage;
    }
    return player;
}

void require_known_stage(const ResultInput& result, int max_stage) {
    if (max_stage < 1 || result.stage_id < 1 || result.stage_id > max_stage) {
        throw std::invalid_argument("a result for stage " + std::to_string(result.stage_id) +
                                    " cannot be stored: stages run from 1 to " + std::to_string(max_stage));
    }
}

}  // namespace zv::server
