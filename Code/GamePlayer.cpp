#include "GamePlayer.h"

#include <algorithm>

#include "Const.h"

namespace zv {

std::optional<PlayerProfile> load_current_player_at_startup() { return std::nullopt; }

int stage_to_play(const std::optional<PlayerProfile>& player) {
    if (!player || player->current_stage == 0) return 1;
    return std::clamp(player->current_stage, 1, Const::MAX_IMPLEMENTED_STAGE);
}

}  // namespace zv
