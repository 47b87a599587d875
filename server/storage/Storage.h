#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace zv::server {

// Seconds since the Unix epoch, UTC. The storage never reads a clock itself: callers pass the
// moment in, so tests can age sessions without waiting.
using UnixSeconds = std::int64_t;

// A player as the service keeps it. The password hash never leaves the storage through this
// record; sign-in reads it separately through `Credentials`.
struct PlayerRecord {
    std::int64_t player_id = 0;
    std::string player_name;
    std::string email;
    bool notify_high_score = false;
    int current_stage = 1;
    std::int64_t highest_score = 0;
};

// What sign-in needs to check a password: the argon2id string and the player it belongs to.
struct Credentials {
    std::int64_t player_id = 0;
    std::string password_hash;
};

// A new account. `name_key` is the name folded for case-insensitive uniqueness.
struct NewPlayer {
    std::string player_name;
    std::string name_key;
    std::string email;
    std::string password_hash;
};

// A session is known by the SHA-256 of its token only; the token itself is never stored.
struct SessionGrant {
    std::string token_hash;  // 32 raw bytes
    UnixSeconds expires_at = 0;
};

// One validated phase result.
struct ResultInput {
    std::int64_t player_id = 0;
    int stage_id = 1;
    std::int64_t score_value = 0;
    std::int64_t correct_hits = 0;
    std::int64_t error_count = 0;
    double accuracy = 0.0;
    double letters_per_minute = 0.0;
    bool target_achieved = false;
};

// The outcome of storing a result, decided atomically with the insert: the stage must be one
// the player has unlocked, and a target reached at the player's current stage unlocks the next.
struct ResultStored { PlayerRecord player; };
struct ResultUnknownPlayer {};
struct ResultStageLocked { int current_stage = 1; };
using ResultOutcome = std::variant<ResultStored, ResultUnknownPlayer, ResultStageLocked>;

enum class RankingOrder { score, lpm, accuracy };

// One ranking row; `created_at` is left as seconds so the service formats it in its own zone.
struct RankingRow {
    std::string player_name;
    int stage_id = 0;
    std::int64_t score_value = 0;
    std::int64_t correct_hits = 0;
    std::int64_t error_count = 0;
    double accuracy = 0.0;
    double letters_per_minute = 0.0;
    bool target_achieved = false;
    UnixSeconds created_at = 0;
};

struct StageRow {
    int stage_id = 0;
    std::string stage_name;
    int stage_order = 0;
};

// A failure of the database itself (I/O, a lost connection): the service answers 503.
class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The service's only way to its data. Both implementations (SQLite, PostgreSQL) are safe to call
// from many threads at once and apply their schema migrations when opened. Writes are durable
// when the call returns.
class Storage {
public:
    virtual ~Storage() = default;

    // Creates the player and its first session in one transaction; absent when the name key is taken.
    virtual std::optional<PlayerRecord> create_player(const NewPlayer& player, const SessionGrant& session,
                                                      UnixSeconds now) = 0;
    virtual std::optional<Credentials> find_credentials(const std::string& name_key) = 0;
    virtual std::optional<PlayerRecord> find_player(std::int64_t player_id) = 0;

    virtual void add_session(std::int64_t player_id, const SessionGrant& session, UnixSeconds now) = 0;
    // The player of a live session, whose expiry then slides to `new_expires_at`; absent when the
    // token hash is unknown or its session expired before `now`. A session is live while
    // `now` < its expiry. The stored expiry is rewritten only once it lags `new_expires_at` by
    // more than a day, so that authenticated reads do not each cost a disk flush; it never moves
    // backwards.
    virtual std::optional<std::int64_t> touch_session(const std::string& token_hash, UnixSeconds now,
                                                      UnixSeconds new_expires_at) = 0;
    virtual void revoke_session(const std::string& token_hash) = 0;

    // Stores the result (durably, before returning) and applies the progression rule:
    // `highest_score` becomes the best score of the player's results; when `target_achieved` and
    // the stage is the player's current stage, the current stage rises by one, up to `max_stage`.
    // Throws std::invalid_argument for a stage outside 1..`max_stage` (the caller validates).
    virtual ResultOutcome record_result(const ResultInput& result, UnixSeconds now, int max_stage) = 0;

    // Best first; ties go to the earlier result. At most `limit` rows (none when `limit` <= 0).
    virtual std::vector<RankingRow> ranking(RankingOrder order, std::optional<int> stage_id, int limit) = 0;
    virtual std::vector<StageRow> stages() = 0;

    // Cheap liveness check for /healthz.
    virtual bool healthy() = 0;
};

// Opens the storage named by a database URL: "sqlite:PATH" (or a bare path) or
// "postgresql://…"/"postgres://…". Throws std::invalid_argument for an unknown scheme and
// StorageError when the database cannot be opened or migrated.
std::unique_ptr<Storage> open_storage(const std::string& database_url);

}  // namespace zv::server
