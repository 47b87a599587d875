#include "GamePlayer.h"

#include <algorithm>
#include <iostream>

#include "Const.h"
#include "Database.h"
#include "LocalProfile.h"

namespace zv {

namespace {

// The local profile, or absent with one line on standard error when it cannot be read.
std::optional<PlayerProfile> _load_local_player() {
    try {
        return load_local_profile();
    } catch (const std::exception& error) {
        std::cerr << "zoviriva: perfil local ignorado, ninguem entrou: " << error.what() << '\n';
        return std::nullopt;
    }
}

// Whether the service refused the stored session itself, rather than failing to answer.
bool _session_refused(const DatabaseRequestError& error) {
    return error.status_code() == 401 || error.status_code() == 403;
}

}  // namespace

std::optional<PlayerProfile> load_current_player_at_startup() {
    std::optional<PlayerProfile> local = _load_local_player();
    if (!local) return std::nullopt;
    try {
        std::optional<PlayerProfile> refreshed = find_player_by_id(local->player_id);
        if (!refreshed) return local;
        save_local_profile(*refreshed);
        return refreshed;
    } catch (const DatabaseConfigError&) {
        return local;
    } catch (const DatabaseRequestError& error) {
        if (_session_refused(error)) return std::nullopt;
        return local;
    } catch (const std::exception&) {
        // Any other failure of the refresh or of the save: the local record stays in force.
        return local;
    }
}

int stage_to_play(const std::optional<PlayerProfile>& player) {
    if (!player) return 1;
    return std::clamp(player->current_stage, 1, Const::MAX_IMPLEMENTED_STAGE);
}

}  // namespace zv
