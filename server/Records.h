#pragma once

#include "storage/Storage.h"

#include <optional>
#include <string>
#include <vector>

namespace zv::server {

// "dd/mm/aaaa HH:MM" in the service's local time (its TZ setting).
std::string format_created_at(UnixSeconds moment);

// The player record as the game reads it; `session_token` is added on sign-in answers only.
std::string player_json(const PlayerRecord& player, const std::optional<std::string>& session_token = std::nullopt);
std::string ranking_json(const std::vector<RankingRow>& rows);
std::string stages_json(const std::vector<StageRow>& stages);

}  // namespace zv::server
