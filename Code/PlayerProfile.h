#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace zv {

// One player as the game holds it: made from the service's answer, or read back from the
// local profile at start-up. A plain value, copied freely.
struct PlayerProfile {
    std::string player_id;
    std::string player_name;
    std::string email;
    bool notify_high_score = false;
    int current_stage = 1;
    long long highest_score = 0;
    // Members of the local profile file beyond the six above, kept as they were read.
    nlohmann::ordered_json extra_members = nlohmann::ordered_json::object();

    bool operator==(const PlayerProfile&) const = default;
};

}  // namespace zv
