/*
 * Turns storage rows into the JSON texts the game reads, using ordered_json so the keys keep their
 * insertion order. It also formats result times as local day and minute for the ranking.
 */
#include "Records.h"

#include <nlohmann/json.hpp>

#include <ctime>

namespace zv::server {

namespace {

using nlohmann::ordered_json;

std::string _dump(const ordered_json& value) {
    // Compact output; invalid UTF-8, in a name for instance, is replaced instead of making dump
    // throw.
    return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

}  // namespace

std::string format_created_at(UnixSeconds moment) {
    const auto seconds = static_cast<std::time_t>(moment);
    std::tm local{};
    // A time that cannot be converted to local time yields an empty string.
    if (localtime_r(&seconds, &local) == nullptr) return {};
    char text[32];
    // strftime returns 0 when the text does not fit, and the result is then an empty string.
    const auto length = std::strftime(text, sizeof text, "%d/%m/%Y %H:%M", &local);
    return std::string(text, length);
}

std::string player_json(const PlayerRecord& player, const std::optional<std::string>& session_token) {
    ordered_json out;
    // Sent as a string, the id keeps every digit even in JSON readers that hold numbers as
    // doubles.
    out["playerId"] = std::to_string(player.player_id);
    out["playerName"] = player.player_name;
    out["email"] = player.email;
    out["notifyHighScore"] = player.notify_high_score;
    out["currentStage"] = player.current_stage;
    out["highestScore"] = player.highest_score;
    // The key is present only when a token is given; otherwise it is left out entirely, not
    // written as null.
    if (session_token) out["sessionToken"] = *session_token;
    return _dump(out);
}

std::string ranking_json(const std::vector<RankingRow>& rows) {
    // Starting from an explicit array makes an empty list dump as [] instead of null.
    ordered_json out = ordered_json::array();
    for (const auto& row : rows) {
        ordered_json item;
        item["playerName"] = row.player_name;
        item["stageId"] = row.stage_id;
        item["scoreValue"] = row.score_value;
        item["correctHits"] = row.correct_hits;
        item["errorCount"] = row.error_count;
        item["accuracy"] = row.accuracy;
        item["lettersPerMinute"] = row.letters_per_minute;
        item["targetAchieved"] = row.target_achieved;
        item["createdAt"] = format_created_at(row.created_at);
        out.push_back(std::move(item));
    }
    return _dump(out);
}

std::string stages_json(const std::vector<StageRow>& stages) {
    ordered_json out = ordered_json::array();
    for (const auto& stage : stages) {
        ordered_json item;
        item["stageId"] = stage.stage_id;
        item["stageName"] = stage.stage_name;
        item["stageOrder"] = stage.stage_order;
        out.push_back(std::move(item));
    }
    return _dump(out);
}

}  // namespace zv::server
