#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "PlayerProfile.h"

namespace zv {

// The game's client of the game service: the one road to the service (address, request,
// answer, error kinds), the records it sends back, and the six operations the game asks of it.
//
// Every operation is one synchronous HTTP/JSON request on the caller's thread. The address is
// resolved anew for every request from the environment and the `.env` files; nothing is cached
// and nothing is retried or logged.
//
// Failures, as exception types (callers test for DatabaseConfigError first, then for any
// std::exception):
// - DatabaseConfigError: the service cannot be reached, a time limit ran out, or it answered
//   500 or 503. Its message is written for the player and is shown unchanged.
// - DatabaseValueError: the service refused the data it was sent (400, 409 on registration;
//   400 on login). A std::invalid_argument, since it reports a refused value.
// - DatabaseRequestError: any other error answer; a std::runtime_error that also carries the
//   answer's status.
// - DatabaseAnswerError: a general failure that is none of the service's error kinds: an answer
//   that is not UTF-8, malformed JSON, a record that does not map, an answer over the size
//   limit, a connection that broke after the request was sent.
// The message of the first three is the service's explanation of its error answer.

// Environment keys that may hold the service's base address; the first one set wins.
inline constexpr std::array<std::string_view, 2> ENV_API_BASE_URL_KEYS{"ZV_API_BASE_URL",
                                                                       "ZV_API_URL"};
// The address used when no key is set.
inline constexpr std::string_view DEFAULT_API_BASE_URL = "https://api.zoviriva.com.br";
// Limit for connecting to the service and for each wait for data from it.
inline constexpr int REQUEST_TIMEOUT_SECONDS = 8;
// The longest answer body accepted; a longer one is a general failure.
inline constexpr std::size_t MAX_ANSWER_BODY_BYTES = 1024 * 1024;

// The service cannot be reached, did not answer in time, or reported a server failure.
class DatabaseConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The service refused the data that it was sent.
class DatabaseValueError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The service answered with an error that the operation does not handle itself.
class DatabaseRequestError : public std::runtime_error {
public:
    DatabaseRequestError(int status_code, const std::string& detail);
    // The HTTP status of the error answer.
    int status_code() const noexcept { return status_code_; }

private:
    int status_code_;
};

// The answer could not be used: not UTF-8, malformed, not the record expected, too large, or
// cut off.
class DatabaseAnswerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One row of the service's ranking.
struct HighScoreEntry {
    std::string player_name;
    int stage_id = 0;
    long long score_value = 0;
    int correct_hits = 0;
    int error_count = 0;
    double accuracy = 0.0;
    double letters_per_minute = 0.0;
    bool target_achieved = false;
    // When the service recorded the result, in its own text form; shown as it comes.
    std::string created_at;

    bool operator==(const HighScoreEntry&) const = default;
};

// One stage known to the service.
struct StageInfo {
    int stage_id = 0;
    std::string stage_name;
    int stage_order = 0;

    bool operator==(const StageInfo&) const = default;
};

// A successful sign-in or registration: the player's record and the session token that
// identifies the player to the service from now on (empty when the service sent none). The
// caller stores the token with save_session_token; it is never shown or logged.
struct SignIn {
    PlayerProfile player;
    std::string session_token;
};

// The player with this identifier as the service holds it; absent when the service does not
// know it. Sends the stored session token.
std::optional<PlayerProfile> find_player_by_id(const std::string& player_id);

// Registers a new player; the e-mail address is sent even when empty.
SignIn register_player(const std::string& player_name, const std::string& password,
                       const std::string& email = "");

// Logs a player in; absent when the service does not know the name or refuses the password.
std::optional<SignIn> authenticate_player(const std::string& player_name,
                                          const std::string& password);

// Posts one stage result and gives the player's record after it; absent when the service does
// not know the player. Accuracy (percent) and speed are sent rounded to two decimals. Sends the
// stored session token.
std::optional<PlayerProfile> save_stage_result(const std::string& player_id, int stage_id,
                                               long long score_value, int correct_hits,
                                               int error_count, double accuracy,
                                               double letters_per_minute, bool target_achieved);

// The service's ranking, in its order: `limit` held within 1..50 (10 when 0 or less), for one
// stage or all, ordered by "score", "lpm" or "accuracy" (the service's default when empty).
std::vector<HighScoreEntry> get_high_scores(int limit = 10,
                                            std::optional<int> stage_id = std::nullopt,
                                            const std::string& order_by = "score");

// The stages known to the service, in its order.
std::vector<StageInfo> get_stages();

// The module's inner steps, reachable for its tests; the game calls only the operations above.
namespace database_detail {

// An error answer of the service, before the operation that received it decides what it means.
// Never leaves the module.
class ApiRequestError : public std::runtime_error {
public:
    ApiRequestError(int status_code, const std::string& detail);
    int status_code() const noexcept { return status_code_; }
    // The service's explanation, never empty; also the message.
    const std::string& detail() const noexcept { return detail_; }

private:
    int status_code_;
    std::string detail_;
};

// A query value: absent, a whole number or a text.
using QueryValue = std::variant<std::monostate, long long, std::string>;
// Query members in the order they are sent.
using Query = std::vector<std::pair<std::string, QueryValue>>;

// The configured address tidied: quotes and white space around it dropped, "https://" put in
// front when it has no http(s) scheme, trailing slashes removed; the default when nothing is left.
std::string _normalize_api_base_url(std::string_view base_url);

// The base address in force now: `.env` files read into the environment, then the first key of
// ENV_API_BASE_URL_KEYS with a value.
std::string _load_api_base_url();

// Form encoding of one query key or value: unreserved bytes kept, space as "+", the rest %XX.
std::string _encode_form_component(std::string_view text);

// Percent-encoding of one path segment: unreserved bytes kept, every other byte %XX.
std::string _encode_path_segment(std::string_view text);

// The full request address: base, one "/", the path without its leading slashes, and the query
// without its absent or empty members.
std::string _build_url(std::string_view path, const std::optional<Query>& query = std::nullopt);

// The request body: members in order, ", " and ": ", every non-ASCII character escaped.
std::string _encode_request_body(const nlohmann::ordered_json& payload);

// An answer body decoded by its content type: absent when empty or JSON null, a JSON value, or
// (when not declared as JSON and not parseable) the text as a JSON string. Throws
// DatabaseAnswerError for a body that is not UTF-8 or declared as JSON but malformed.
std::optional<nlohmann::ordered_json> _decode_response_body(std::string_view raw_body,
                                                            std::string_view content_type = {});

// The explanation of an error answer: "detail", then "title", then a fixed text; never empty.
std::string _read_error_detail(std::string_view raw_body, std::string_view content_type = {});

// One request to the service. `bearer_token`, when given, is sent as the Authorization header.
std::optional<nlohmann::ordered_json> _request_json(
    std::string_view method, std::string_view path,
    const std::optional<nlohmann::ordered_json>& payload = std::nullopt,
    const std::optional<Query>& query = std::nullopt, bool allow_not_found = false,
    const std::optional<std::string>& bearer_token = std::nullopt);

// Turns an error answer that an operation does not handle into the caller's failure.
[[noreturn]] void _raise_api_error(const ApiRequestError& error);

// The record of a player answer; absent when the answer is absent or empty.
std::optional<PlayerProfile> _map_player_payload(
    const std::optional<nlohmann::ordered_json>& payload);

// One ranking row, from a JSON object.
HighScoreEntry _map_high_score_payload(const nlohmann::ordered_json& payload);

// One stage, from a JSON object.
StageInfo _map_stage_payload(const nlohmann::ordered_json& payload);

// `value` rounded to two decimals, an exact half going to the even hundredth.
double _round_to_hundredths(double value);

}  // namespace database_detail

}  // namespace zv
