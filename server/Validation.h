#pragma once

#include "storage/Storage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zv::server {

// The highest stage of the game; a target reached there unlocks nothing more.
constexpr int MAX_STAGE = 7;
// A phase lasts 120 seconds; a result must fit into it.
constexpr int PHASE_SECONDS = 120;
// A phase left by Escape is shorter and a completed one ends a frame late: the longest phase a
// speed may imply.
constexpr double MAX_IMPLIED_PHASE_SECONDS = 125.0;
constexpr std::int64_t MAX_CORRECT_HITS = 2400;
constexpr double MAX_LETTERS_PER_MINUTE = 1500.0;
// The game rounds accuracy to two decimals before sending it.
constexpr double ACCURACY_TOLERANCE = 0.01;
constexpr std::int64_t MAX_ERROR_COUNT = 2147483647;
constexpr std::size_t MIN_PASSWORD_LENGTH = 8;
constexpr std::size_t MAX_PASSWORD_LENGTH = 128;
constexpr std::size_t MAX_NAME_LENGTH = 24;
constexpr std::size_t MAX_EMAIL_LENGTH = 254;
constexpr int DEFAULT_RANKING_LIMIT = 10;
constexpr int MAX_RANKING_LIMIT = 50;

// Why the service refuses what it was sent, as a sentence the player can read.
struct Refusal {
    std::string detail;
};

// Either the checked value or the reason it was refused.
template <class T>
using Checked = std::variant<T, Refusal>;

// A registration whose name, password and e-mail passed every rule.
struct Registration {
    std::string player_name;  // trimmed
    std::string name_key;     // folded for case-insensitive uniqueness
    std::string password;
    std::string email;  // empty when none was given
};

// A sign-in request; the name is looked up by its key and the password checked as sent.
struct Login {
    std::string name_key;
    std::string password;
};

// Which rows of the ranking, in which order.
struct RankingQuery {
    RankingOrder order = RankingOrder::score;
    std::optional<int> stage_id;
    int limit = DEFAULT_RANKING_LIMIT;
};

// Correct letters needed to pass a stage: 100 for stages 1 to 3, 150 for 4 to 7.
int stage_target_letters(int stage_id);

// A player id as it appears in a path or a body ("42"); absent unless it is a positive decimal.
std::optional<std::int64_t> parse_player_id(std::string_view text);

// The checked name of a player: its trimmed form and its case-folded key.
struct PlayerName {
    std::string display;
    std::string key;
};
Checked<PlayerName> check_player_name(std::string_view raw);

Checked<Registration> parse_registration(std::string_view body);
Checked<Login> parse_login(std::string_view body);

// Reads a result body: types, ranges and the plausibility of a 120-second phase. Whether the
// stage is unlocked for the player is decided by the storage with the insert.
Checked<ResultInput> parse_result(std::string_view body);

// The plausibility rules alone, for a result whose members were already read.
std::optional<Refusal> check_result_plausible(const ResultInput& result);

// Reads the query string of the ranking (without the leading "?").
Checked<RankingQuery> parse_ranking_query(std::string_view query);

// Decodes one form-encoded query component (percent escapes, "+" as space); absent when an
// escape is malformed.
std::optional<std::string> decode_query_component(std::string_view text);

}  // namespace zv::server
