#pragma once

#include "Clock.h"
#include "Credentials.h"
#include "RateLimiter.h"
#include "storage/Storage.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace zv::server {

// One HTTP request as the API sees it: no transport types, so the API is tested and fuzzed
// without sockets.
struct ApiRequest {
    std::string method;
    std::string target;  // path and query, as sent
    std::string authorization;
    std::string content_type;
    std::string body;
    std::string client_address;
};

// One answer: status, media type, body and any extra headers (Retry-After, Allow, …).
struct ApiResponse {
    int status = 200;
    std::string content_type = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// Where a request is handled: sign-ins hash passwords and go to their own small pool, so that a
// flood of them cannot hold up the ranking or the score posts.
enum class Lane { general, credentials };

// The API's tunable rules.
struct ApiSettings {
    bool rate_limits_enabled = true;
    RateRule login_failures_per_name{10, 15 * 60};
    RateRule login_failures_per_address{100, 15 * 60};
    RateRule registrations_per_address{60, 60 * 60};
    RateRule taken_names_per_name{10, 15 * 60};
    UnixSeconds session_lifetime_seconds = 90LL * 24 * 60 * 60;
    // A session checked less than this long ago is trusted without asking the database again;
    // it keeps every score post from also writing the session's new expiry.
    UnixSeconds session_recheck_seconds = 60;
    HashCost hash_cost;
};

// Builds a problem+json answer with a Portuguese `detail` the game shows to the player.
ApiResponse problem(int status, const std::string& detail);

// The game service's routes. Handlers are thin: they read the request with the plain functions
// of Validation, call the storage and write the records; every rule lives in those functions.
// `handle` blocks (database, hashing) and is called from worker threads, never I/O threads.
class Api {
public:
    Api(Storage& storage, const Clock& clock, ApiSettings settings);

    // Which pool should run the request.
    static Lane lane_of(const ApiRequest& request);
    // Answers one request; never throws.
    ApiResponse handle(const ApiRequest& request);

private:
    ApiResponse _route(const ApiRequest& request);
    ApiResponse _healthz();
    ApiResponse _stages();
    ApiResponse _ranking(std::string_view query);
    ApiResponse _register(const ApiRequest& request);
    ApiResponse _login(const ApiRequest& request);
    ApiResponse _get_player(const ApiRequest& request, std::string_view id_segment);
    ApiResponse _post_score(const ApiRequest& request);

    // The player whose valid bearer token came with the request, or the 401 answer.
    std::variant<std::int64_t, ApiResponse> _authenticate(const ApiRequest& request);
    SessionGrant _new_session(std::string& token) const;
    // A 429 answer when any of the keys is over its rule.
    std::optional<ApiResponse> _throttled(std::initializer_list<std::pair<const RateLimiter*, std::string>> keys) const;
    void _count(RateLimiter& limiter, const std::string& key);

    Storage& _storage;
    const Clock& _clock;
    ApiSettings _settings;
    PasswordHasher _hasher;
    RateLimiter _login_failures_by_name;
    RateLimiter _login_failures_by_address;
    RateLimiter _registrations_by_address;
    RateLimiter _taken_names_by_name;

    struct CheckedSession {
        std::int64_t player_id = 0;
        UnixSeconds checked_at = 0;
    };
    std::mutex _sessions_mutex;
    std::unordered_map<std::string, CheckedSession> _recent_sessions;
};

}  // namespace zv::server
