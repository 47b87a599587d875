/*
 * Implements the storage operations on PostgreSQL through a pool of connections. The constructor
 * brings the schema up to date before any other call can run. Every operation then goes through
 * _with_connection, which borrows a connection and retries once on a fresh one when the first
 * statement found it dead. Operations that write more than one row wrap their statements in
 * in_transaction, so they land together or not at all, and decisions on sessions and results are
 * delegated to the helpers of StorageRules.h.
 */
#include "PostgresStorage.h"

#include "Migrations.h"
#include "StorageRules.h"

#include <algorithm>
#include <string>

namespace zv::server {

namespace {

// Serialises schema changes between instances starting at once; keyed by schema so databases
// in separate schemas of one cluster do not wait for each other.
constexpr const char* LOCK_SCHEMA =
    "SELECT pg_advisory_xact_lock(20261215, hashtext(COALESCE(current_schema(), '')))";

// IF NOT EXISTS lets every start run this; from the second start on it does nothing, and the
// notice it raises is ignored by the connection.
constexpr const char* CREATE_MIGRATIONS_TABLE =
    "CREATE TABLE IF NOT EXISTS schema_migrations ("
    " version INTEGER PRIMARY KEY, name TEXT NOT NULL, applied_at BIGINT NOT NULL)";

// read_player reads these columns by position, 0 to 5, so their order here must stay as it is.
constexpr const char* PLAYER_COLUMNS = "id, name, email, notify_high_score, current_stage, highest_score";

// Indexed by static_cast<int>(order), then by 1 when a stage filter is present. $1 is always the
// limit and $2 the stage, in the order ranking adds them. Each ORDER BY matches one of the
// results_by_* indexes, so the server can stop after LIMIT rows.
constexpr const char* RANKING_QUERIES[3][2] = {
    {"SELECT p.name, r.stage_id, r.score_value, r.correct_hits, r.error_count, r.accuracy,"
     " r.letters_per_minute, r.target_achieved, r.created_at"
     " FROM results AS r JOIN players AS p ON p.id = r.player_id"
     " ORDER BY r.score_value DESC, r.id LIMIT $1",
     "SELECT p.name, r.stage_id, r.score_value, r.correct_hits, r.error_count, r.accuracy,"
     " r.letters_per_minute, r.target_achieved, r.created_at"
     " FROM results AS r JOIN players AS p ON p.id = r.player_id"
     " WHERE r.stage_id = $2 ORDER BY r.score_value DESC, r.id LIMIT $1"},
    {"SELECT p.name, r.stage_id, r.score_value, r.correct_hits, r.error_count, r.accuracy,"
     " r.letters_per_minute, r.target_achieved, r.created_at"
     " FROM results AS r JOIN players AS p ON p.id = r.player_id"
     " ORDER BY r.letters_per_minute DESC, r.id LIMIT $1",
     "SELECT p.name, r.stage_id, r.score_value, r.correct_hits, r.error_count, r.accuracy,"
     " r.letters_per_minute, r.target_achieved, r.created_at"
     " FROM results AS r JOIN players AS p ON p.id = r.player_id"
     " WHERE r.stage_id = $2 ORDER BY r.letters_per_minute DESC, r.id LIMIT $1"},
    {"SELECT p.name, r.stage_id, r.score_value, r.correct_hits, r.error_count, r.accuracy,"
     " r.letters_per_minute, r.target_achieved, r.created_at"
     " FROM results AS r JOIN players AS p ON p.id = r.player_id"
     " ORDER BY r.accuracy DESC, r.id LIMIT $1",
     "SELECT p.name, r.stage_id, r.score_value, r.correct_hits, r.error_count, r.accuracy,"
     " r.letters_per_minute, r.target_achieved, r.created_at"
     " FROM results AS r JOIN players AS p ON p.id = r.player_id"
     " WHERE r.stage_id = $2 ORDER BY r.accuracy DESC, r.id LIMIT $1"},
};

// Reads row 0 only; callers check first that the result is not empty.
PlayerRecord read_player(const PgResult& rows) {
    PlayerRecord player;
    player.player_id = rows.int64(0, 0);
    player.player_name = rows.text(0, 1);
    player.email = rows.text(0, 2);
    player.notify_high_score = rows.boolean(0, 3);
    player.current_stage = rows.integer(0, 4);
    player.highest_score = rows.int64(0, 5);
    return player;
}

// The token hash goes as binary to the BYTEA column; this runs inside the caller's transaction.
void insert_session(PgConnection& db, std::int64_t player_id, const SessionGrant& session, UnixSeconds now) {
    db.exec("INSERT INTO sessions (token_hash, player_id, created_at, expires_at) VALUES ($1, $2, $3, $4)",
            PgParams().add_bytes(session.token_hash).add(player_id).add(now).add(session.expires_at));
}

}  // namespace

// Migrating opens the first connection, so a database that cannot be reached or that has a newer
// schema makes construction throw StorageError.
PostgresStorage::PostgresStorage(const std::string& url) : pool_(url, POOL_SIZE) { _migrate(); }

// Example: attempt 1 throws, no statement has succeeded and the connection is bad, so the idle
// ones are closed and attempt 2 runs on another connection. Any failure on attempt 2 is rethrown,
// and so is a failure after a statement succeeded, because the work may have taken effect. A
// failure to connect comes from acquire, outside the try, and is not retried.
template <typename Work>
auto PostgresStorage::_with_connection(Work&& work) -> decltype(work(std::declval<PgConnection&>())) {
    for (int attempt = 1;; ++attempt) {
        auto db = pool_.acquire();
        try {
            return work(*db);
        } catch (const StorageError&) {
            if (attempt > 1 || !db->lost_before_use()) {
                throw;
            }
            pool_.discard_idle();  // they went down with this one
        }
    }
}

// Runs in two phases: one transaction reads the recorded version, then each pending step gets its
// own transaction.
void PostgresStorage::_migrate() {
    const auto migrations = postgres_migrations();
    const int database_version = _with_connection([&](PgConnection& db) {
        return in_transaction(db, [&] {
            // pg_advisory_xact_lock holds until this transaction commits or rolls back, so
            // concurrent starts take turns.
            db.exec(LOCK_SCHEMA);
            db.exec(CREATE_MIGRATIONS_TABLE);
            // COALESCE turns the MAX of an empty table, which is NULL, into 0, so a fresh database
            // applies every step.
            return db.exec("SELECT COALESCE(MAX(version), 0) FROM schema_migrations").integer(0, 0);
        });
    });
    // Example: a database recording version 2 against a history ending at 1 stops the service
    // instead of letting it run on a schema it does not know.
    if (database_version > latest_version(migrations)) {
        throw StorageError("the database's schema (version " + std::to_string(database_version) +
                           ") is newer than this service knows (version " +
                           std::to_string(latest_version(migrations)) + "); upgrade the service");
    }
    for (const Migration& migration : migrations) {
        if (migration.version <= database_version) {
            continue;
        }
        _with_connection([&](PgConnection& db) {
            in_transaction(db, [&] {
                db.exec(LOCK_SCHEMA);
                // Checked again under the lock: another instance may have applied it meanwhile.
                if (!db.exec("SELECT 1 FROM schema_migrations WHERE version = $1", PgParams().add(migration.version))
                         .empty()) {
                    return;
                }
                // The schema script and its version row share one transaction, so a failing step
                // leaves neither behind and is tried again on the next start.
                db.exec_script(migration.sql);
                db.exec("INSERT INTO schema_migrations (version, name, applied_at)"
                        " VALUES ($1, $2, EXTRACT(EPOCH FROM now())::BIGINT)",
                        PgParams().add(migration.version).add_text(migration.name));
            });
        });
    }
}

// The player and the first session are inserted in one transaction, so a failing session insert
// removes the new player as well.
std::optional<PlayerRecord> PostgresStorage::create_player(const NewPlayer& player, const SessionGrant& session,
                                                           UnixSeconds now) {
    return _with_connection([&](PgConnection& db) {
        return in_transaction(db, [&]() -> std::optional<PlayerRecord> {
            // ON CONFLICT DO NOTHING makes a duplicate name_key return no row instead of raising
            // an error, even when two sign-ups race.
            const PgResult inserted = db.exec(
                "INSERT INTO players (name, name_key, email, password_hash, created_at) VALUES ($1, $2, $3, $4, $5)"
                " ON CONFLICT (name_key) DO NOTHING RETURNING id",
                PgParams()
                    .add_text(player.player_name)
                    .add_text(player.name_key)
                    .add_text(player.email)
                    .add_text(player.password_hash)
                    .add(now));
            if (inserted.empty()) {
                return std::nullopt;  // the name is taken
            }
            PlayerRecord record;
            record.player_id = inserted.int64(0, 0);
            record.player_name = player.player_name;
            record.email = player.email;
            insert_session(db, record.player_id, session, now);
            return record;
        });
    });
}

std::optional<Credentials> PostgresStorage::find_credentials(const std::string& name_key) {
    return _with_connection([&](PgConnection& db) -> std::optional<Credentials> {
        const PgResult rows =
            db.exec("SELECT id, password_hash FROM players WHERE name_key = $1", PgParams().add_text(name_key));
        if (rows.empty()) {
            return std::nullopt;
        }
        return Credentials{rows.int64(0, 0), rows.text(0, 1)};
    });
}

std::optional<PlayerRecord> PostgresStorage::find_player(std::int64_t player_id) {
    return _with_connection([&](PgConnection& db) -> std::optional<PlayerRecord> {
        const std::string sql = std::string("SELECT ") + PLAYER_COLUMNS + " FROM players WHERE id = $1";
        const PgResult rows = db.exec(sql.c_str(), PgParams().add(player_id));
        if (rows.empty()) {
            return std::nullopt;
        }
        return read_player(rows);
    });
}

// Deleting and inserting share one transaction, so a failure adds no session and forgets none.
void PostgresStorage::add_session(std::int64_t player_id, const SessionGrant& session, UnixSeconds now) {
    _with_connection([&](PgConnection& db) {
        in_transaction(db, [&] {
            // A sign-in is a good moment to forget the player's sessions that have run out.
            db.exec("DELETE FROM sessions WHERE player_id = $1 AND expires_at <= $2", PgParams().add(player_id).add(now));
            insert_session(db, player_id, session, now);
        });
    });
}

// The read and the update run as separate statements outside a transaction; GREATEST keeps
// whichever expiry is later, so a concurrent extension is never shortened. Example: stored 1000
// and new 900 leave 1000.
std::optional<std::int64_t> PostgresStorage::touch_session(const std::string& token_hash, UnixSeconds now,
                                                           UnixSeconds new_expires_at) {
    return _with_connection([&](PgConnection& db) -> std::optional<std::int64_t> {
        const PgResult rows = db.exec("SELECT player_id, expires_at FROM sessions WHERE token_hash = $1",
                                      PgParams().add_bytes(token_hash));
        // Column 1 is expires_at; an unknown hash and a session that is no longer live both give
        // nullopt.
        if (rows.empty() || !session_live(rows.int64(0, 1), now)) {
            return std::nullopt;
        }
        if (session_needs_extension(rows.int64(0, 1), new_expires_at)) {
            db.exec("UPDATE sessions SET expires_at = GREATEST(expires_at, $1) WHERE token_hash = $2",
                    PgParams().add(new_expires_at).add_bytes(token_hash));
        }
        return rows.int64(0, 0);
    });
}

void PostgresStorage::revoke_session(const std::string& token_hash) {
    _with_connection([&](PgConnection& db) {
        db.exec("DELETE FROM sessions WHERE token_hash = $1", PgParams().add_bytes(token_hash));
    });
}

ResultOutcome PostgresStorage::record_result(const ResultInput& result, UnixSeconds now, int max_stage) {
    require_known_stage(result, max_stage);
    return _with_connection([&](PgConnection& db) {
        return in_transaction(db, [&]() -> ResultOutcome {
            // FOR NO KEY UPDATE queues concurrent results of this player behind this one, yet lets
            // sign-ins add sessions (whose foreign key only takes a key-share lock) meanwhile.
            const std::string sql =
                std::string("SELECT ") + PLAYER_COLUMNS + " FROM players WHERE id = $1 FOR NO KEY UPDATE";
            const PgResult rows = db.exec(sql.c_str(), PgParams().add(result.player_id));
            if (rows.empty()) {
                return ResultUnknownPlayer{};
            }
            const PlayerRecord player = read_player(rows);
            // Example: a player at stage 3 who sends a stage 4 result gets ResultStageLocked{3},
            // and nothing is stored.
            if (result.stage_id > player.current_stage) {
                return ResultStageLocked{player.current_stage};
            }
            db.exec("INSERT INTO results (player_id, stage_id, score_value, correct_hits, error_count, accuracy,"
                    " letters_per_minute, target_achieved, created_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
                    PgParams()
                        .add(result.player_id)
                        .add(result.stage_id)
                        .add(result.score_value)
                        .add(result.correct_hits)
                        .add(result.error_count)
                        .add(result.accuracy)
                        .add(result.letters_per_minute)
                        .add(result.target_achieved)
                        .add(now));
            // apply_result works on the values read under the row lock; the players row is written
            // only when the stage or the highest score changed.
            const PlayerRecord updated = apply_result(player, result, max_stage);
            if (updated.current_stage != player.current_stage || updated.highest_score != player.highest_score) {
                db.exec("UPDATE players SET current_stage = $1, highest_score = $2 WHERE id = $3",
                        PgParams().add(updated.current_stage).add(updated.highest_score).add(updated.player_id));
            }
            return ResultStored{updated};
        });
    });
}

std::vector<RankingRow> PostgresStorage::ranking(RankingOrder order, std::optional<int> stage_id, int limit) {
    // A zero or negative limit returns no rows without touching the database.
    if (limit <= 0) {
        return {};
    }
    // Built outside the lambda so a retry sends the same parameters; values() rebuilds its
    // pointers on each use.
    PgParams params;
    params.add(limit);
    if (stage_id) {
        params.add(*stage_id);
    }
    return _with_connection([&](PgConnection& db) {
        const PgResult found = db.exec(RANKING_QUERIES[static_cast<int>(order)][stage_id ? 1 : 0], params);
        std::vector<RankingRow> rows;
        rows.reserve(static_cast<std::size_t>(found.rows()));
        for (int i = 0; i < found.rows(); ++i) {
            RankingRow row;
            row.player_name = found.text(i, 0);
            row.stage_id = found.integer(i, 1);
            row.score_value = found.int64(i, 2);
            row.correct_hits = found.int64(i, 3);
            row.error_count = found.int64(i, 4);
            row.accuracy = found.real(i, 5);
            row.letters_per_minute = found.real(i, 6);
            row.target_achieved = found.boolean(i, 7);
            row.created_at = found.int64(i, 8);
            rows.push_back(std::move(row));
        }
        return rows;
    });
}

std::vector<StageRow> PostgresStorage::stages() {
    return _with_connection([&](PgConnection& db) {
        const PgResult found = db.exec("SELECT id, name, stage_order FROM stages ORDER BY stage_order");
        std::vector<StageRow> rows;
        for (int i = 0; i < found.rows(); ++i) {
            rows.push_back(StageRow{found.integer(i, 0), found.text(i, 1), found.integer(i, 2)});
        }
        return rows;
    });
}

// Any StorageError, including a failed connect in acquire, reads as unhealthy; other exceptions
// still propagate.
bool PostgresStorage::healthy() {
    try {
        return _with_connection([&](PgConnection& db) { return db.exec("SELECT 1").rows() == 1; });
    } catch (const StorageError&) {
        return false;
    }
}

}  // namespace zv::server
