/*
 * Implements Storage on one SQLite file. Writes run as lambdas on the group writer's single
 * connection, reads borrow a pooled connection, and rankings come from a cache that a stored
 * result clears. The constructor must migrate the schema on the writer connection before the
 * checkpointer is attached and the connection is handed to the group writer. record_result and
 * create_player make their checks and their inserts inside one writer call, so the decision and
 * the write share a transaction. touch_session reads on a pooled connection and writes only when
 * the expiry lags by more than a day.
 */
#include "SqliteStorage.h"

#include "Migrations.h"
#include "StorageRules.h"

#include <algorithm>
#include <string>
#include <utility>

namespace zv::server {

namespace {

// The column order here must match the fixed indexes 0..5 that read_player uses.
constexpr const char* PLAYER_BY_ID =
    "SELECT id, name, email, notify_high_score, current_stage, highest_score FROM players WHERE id = ?";

// Every ranking reads `results` first, through the index of its order, and stops after `limit`
// rows; CROSS JOIN keeps SQLite from reordering the join and sorting the whole table.
constexpr const char* RANKING_QUERIES[3][2] = {
    {"SELECT p.name, r.stage_id, r.score_value, r.correct_hits, r.error_count, r.accuracy,"
     " r.letters_per_minute, r.target_achieved, r.created_at"
     " FROM results AS r CROSS JOIN players AS p ON p.id = r.player_id"
     " ORDER BY r.score_value DESC, r.id LIMIT ?",
     "SELECT p.name, r.stage_id, r.score_value, r.correct_hits, r.error_count, r.accuracy,"
     " r.letters_per_minute, r.target_achieved, r.created_at"
     " FROM results AS r CROSS JOIN players AS p ON p.id = r.player_id"
     " WHERE r.stage_id = ? ORDER BY r.score_value DESC, r.id LIMIT ?"},
    {"SELECT p.name, r.stage_id, r.score_value, r.correct_hits, r.error_count, r.accuracy,"
     " r.letters_per_minute, r.target_achieved, r.created_at"
     " FROM results AS r CROSS JOIN players AS p ON p.id = r.player_id"
     " ORDER BY r.letters_per_minute DESC, r.id LIMIT ?",
     "SELECT p.name, r.stage_id, r.score_value, r.correct_hits, r.error_count, r.accuracy,"
     " r.letters_per_minute, r.target_achieved, r.created_at"
     " FROM results AS r CROSS JOIN players AS p ON p.id = r.player_id"
     " WHERE r.stage_id = ? ORDER BY r.letters_per_minute DESC, r.id LIMIT ?"},
    {"SELECT p.name, r.stage_id, r.score_value, r.correct_hits, r.error_count, r.accuracy,"
     " r.letters_per_minute, r.target_achieved, r.created_at"
     " FROM results AS r CROSS JOIN players AS p ON p.id = r.player_id"
     " ORDER BY r.accuracy DESC, r.id LIMIT ?",
     "SELECT p.name, r.stage_id, r.score_value, r.correct_hits, r.error_count, r.accuracy,"
     " r.letters_per_minute, r.target_achieved, r.created_at"
     " FROM results AS r CROSS JOIN players AS p ON p.id = r.player_id"
     " WHERE r.stage_id = ? ORDER BY r.accuracy DESC, r.id LIMIT ?"},
};

// Reads columns by position, so it only fits a row laid out the way PLAYER_BY_ID selects them.
PlayerRecord read_player(const SqliteQuery& row) {
    PlayerRecord player;
    player.player_id = row.column_int64(0);
    player.player_name = row.column_text(1);
    player.email = row.column_text(2);
    player.notify_high_score = row.column_bool(3);
    player.current_stage = row.column_int(4);
    player.highest_score = row.column_int64(5);
    return player;
}

// Takes the connection as a parameter so record_result can read the player on the writer
// connection, inside the same transaction as its insert, while find_player uses a pooled reader;
// absent when no row has the id.
std::optional<PlayerRecord> find_player_on(SqliteConnection& db, std::int64_t player_id) {
    auto query = db.query(PLAYER_BY_ID);
    query.bind(1, player_id);
    if (!query.step()) {
        return std::nullopt;
    }
    return read_player(query);
}

// Stores only the token's hash, as a blob, and uses the caller's now rather than the database
// clock; it runs on whatever connection it is given, so it joins the caller's transaction.
void insert_session(SqliteConnection& db, std::int64_t player_id, const SessionGrant& session, UnixSeconds now) {
    db.query("INSERT INTO sessions (token_hash, player_id, created_at, expires_at) VALUES (?, ?, ?, ?)")
        .bind_blob(1, session.token_hash)
        .bind(2, player_id)
        .bind(3, now)
        .bind(4, session.expires_at)
        .run();
}

void apply_migration(SqliteConnection& db, const Migration& migration) {
    // BEGIN IMMEDIATE takes the write lock at once, so the version check below and the migration's
    // statements cannot interleave with another writer.
    db.execute("BEGIN IMMEDIATE");
    try {
        // Checked again inside the write lock: another process may have opened the file meanwhile.
        bool applied = false;
        {
            auto query = db.query("SELECT 1 FROM schema_migrations WHERE version = ?");
            query.bind(1, migration.version);
            applied = query.step();
        }
        // When the version is already recorded, the migration's SQL is skipped and the transaction
        // commits with no change.
        if (!applied) {
            db.execute(std::string(migration.sql).c_str());
            // The version row is written in the same transaction as the migration's SQL, so either
            // both land or neither does.
            db.query("INSERT INTO schema_migrations (version, name, applied_at)"
                     " VALUES (?, ?, CAST(strftime('%s', 'now') AS INTEGER))")
                .bind(1, migration.version)
                .bind_text(2, migration.name)
                .run();
        }
        db.execute("COMMIT");
    } catch (...) {
        // A failed statement can leave no transaction open, so ROLLBACK is issued only while one
        // is; the original exception is rethrown either way.
        if (db.in_transaction()) {
            db.execute("ROLLBACK");
        }
        throw;
    }
}

}  // namespace

SqliteStorage::SqliteStorage(const std::string& path) : readers_(path) {
    // The writer connection is migrated before the commit listener is attached, so migration
    // commits never signal the checkpointer.
    auto connection = std::make_unique<SqliteConnection>(path, SqliteConnection::Role::writer);
    _migrate(*connection);
    checkpointer_ = std::make_unique<SqliteCheckpointer>(path);
    // The listener is attached before the connection moves into the group writer, so every later
    // write commit reaches the checkpointer.
    connection->on_commit(checkpointer_->commit_listener());
    writer_ = std::make_unique<SqliteGroupWriter>(std::move(connection));
}

void SqliteStorage::_migrate(SqliteConnection& db) {
    db.execute("CREATE TABLE IF NOT EXISTS schema_migrations ("
               " version INTEGER PRIMARY KEY, name TEXT NOT NULL, applied_at INTEGER NOT NULL)");
    const auto migrations = sqlite_migrations();
    // COALESCE turns an empty table's NULL MAX into 0, so a fresh file counts as version 0 and
    // every migration runs.
    const auto recorded = db.scalar_text("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
    const int database_version = recorded ? std::stoi(*recorded) : 0;
    // A file written by a newer build is refused before anything is applied: for example, a
    // recorded version 7 against a latest of 5 throws.
    if (database_version > latest_version(migrations)) {
        throw StorageError("the database's schema (version " + std::to_string(database_version) +
                           ") is newer than this service knows (version " +
                           std::to_string(latest_version(migrations)) + "); upgrade the service");
    }
    // Each pending migration gets its own transaction. With the file at 3 and migrations 1..5,
    // only 4 and 5 run, and a failure in 5 leaves 4 committed.
    for (const Migration& migration : migrations) {
        if (migration.version > database_version) {
            apply_migration(db, migration);
        }
    }
}

std::optional<PlayerRecord> SqliteStorage::create_player(const NewPlayer& player, const SessionGrant& session,
                                                         UnixSeconds now) {
    std::optional<PlayerRecord> created;
    writer_->run([&](SqliteConnection& db) {
        // ON CONFLICT DO NOTHING with RETURNING yields no row when name_key is taken, so a false
        // step() means the name exists and no session is written either.
        auto insert = db.query(
            "INSERT INTO players (name, name_key, email, password_hash, notify_high_score, current_stage,"
            " highest_score, created_at) VALUES (?, ?, ?, ?, 0, 1, 0, ?)"
            " ON CONFLICT (name_key) DO NOTHING RETURNING id");
        insert.bind_text(1, player.player_name)
            .bind_text(2, player.name_key)
            .bind_text(3, player.email)
            .bind_text(4, player.password_hash)
            .bind(5, now);
        if (!insert.step()) {
            return;  // the name is taken
        }
        // The fields left at PlayerRecord's defaults (stage 1, score 0, notifications off) equal
        // the values the INSERT writes, so the returned record matches the stored row.
        PlayerRecord record;
        record.player_id = insert.column_int64(0);
        record.player_name = player.player_name;
        record.email = player.email;
        // Runs in the same writer call as the player insert, tying the first session to the id
        // that RETURNING just produced.
        insert_session(db, record.player_id, session, now);
        created = std::move(record);
    });
    return created;
}

std::optional<Credentials> SqliteStorage::find_credentials(const std::string& name_key) {
    auto db = readers_.acquire();
    // Looked up by the folded name_key, not the display name, so sign-in matches the same way
    // create_player's uniqueness does.
    auto query = db->query("SELECT id, password_hash FROM players WHERE name_key = ?");
    query.bind_text(1, name_key);
    if (!query.step()) {
        return std::nullopt;
    }
    return Credentials{query.column_int64(0), query.column_text(1)};
}

std::optional<PlayerRecord> SqliteStorage::find_player(std::int64_t player_id) {
    auto db = readers_.acquire();
    return find_player_on(*db, player_id);
}

void SqliteStorage::add_session(std::int64_t player_id, const SessionGrant& session, UnixSeconds now) {
    writer_->run([&](SqliteConnection& db) {
        // A sign-in is a good moment to forget the player's sessions that have run out.
        db.query("DELETE FROM sessions WHERE player_id = ? AND expires_at <= ?").bind(1, player_id).bind(2, now).run();
        insert_session(db, player_id, session, now);
    });
}

std::optional<std::int64_t> SqliteStorage::touch_session(const std::string& token_hash, UnixSeconds now,
                                                         UnixSeconds new_expires_at) {
    std::int64_t player_id = 0;
    UnixSeconds expires_at = 0;
    {
        // The lookup runs on a pooled reader so a plain check never waits on the writer, and the
        // reader is released at the closing brace before any write.
        auto db = readers_.acquire();
        auto query = db->query("SELECT player_id, expires_at FROM sessions WHERE token_hash = ?");
        query.bind_blob(1, token_hash);
        if (!query.step()) {
            return std::nullopt;
        }
        player_id = query.column_int64(0);
        expires_at = query.column_int64(1);
    }
    // Example: with a stored expiry of 1000, a now of 1000 is not live, because session_live needs
    // now < expiry.
    if (!session_live(expires_at, now)) {
        return std::nullopt;
    }
    // The one-day rule lives in session_needs_extension, so most touches return without entering
    // the writer at all.
    if (session_needs_extension(expires_at, new_expires_at)) {
        writer_->run([&](SqliteConnection& db) {
            // MAX keeps the expiry from moving backwards if a concurrent touch already pushed it
            // further between the read above and this write.
            db.query("UPDATE sessions SET expires_at = MAX(expires_at, ?) WHERE token_hash = ?")
                .bind(1, new_expires_at)
                .bind_blob(2, token_hash)
                .run();
        });
    }
    return player_id;
}

void SqliteStorage::revoke_session(const std::string& token_hash) {
    writer_->run([&](SqliteConnection& db) {
        // Deleting an unknown hash changes no row and raises no error.
        db.query("DELETE FROM sessions WHERE token_hash = ?").bind_blob(1, token_hash).run();
    });
}

ResultOutcome SqliteStorage::record_result(const ResultInput& result, UnixSeconds now, int max_stage) {
    // Validation happens before the writer is entered, so a bad stage throws std::invalid_argument
    // without taking a writer turn.
    require_known_stage(result, max_stage);
    ResultOutcome outcome;
    writer_->run([&](SqliteConnection& db) {
        // Read on the writer connection so the unlock check and the insert see the same player
        // state within one transaction.
        const auto player = find_player_on(db, result.player_id);
        if (!player) {
            outcome = ResultUnknownPlayer{};
            return;
        }
        // Example: with current_stage 2, a result for stage 3 is refused as ResultStageLocked{2},
        // while stages 1 and 2 are accepted.
        if (result.stage_id > player->current_stage) {
            outcome = ResultStageLocked{player->current_stage};
            return;
        }
        db.query("INSERT INTO results (player_id, stage_id, score_value, correct_hits, error_count, accuracy,"
                 " letters_per_minute, target_achieved, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .bind(1, result.player_id)
            .bind(2, result.stage_id)
            .bind(3, result.score_value)
            .bind(4, result.correct_hits)
            .bind(5, result.error_count)
            .bind(6, result.accuracy)
            .bind(7, result.letters_per_minute)
            .bind(8, result.target_achieved)
            .bind(9, now)
            .run();
        // apply_result works on a copy. The UPDATE runs only when the stage or best score changed,
        // so a low score at an old stage writes just the results row.
        const PlayerRecord updated = apply_result(*player, result, max_stage);
        if (updated.current_stage != player->current_stage || updated.highest_score != player->highest_score) {
            db.query("UPDATE players SET current_stage = ?, highest_score = ? WHERE id = ?")
                .bind(1, updated.current_stage)
                .bind(2, updated.highest_score)
                .bind(3, updated.player_id)
                .run();
        }
        outcome = ResultStored{updated};
    });
    // Invalidation waits until run has returned, so the cache is cleared only after the commit,
    // and rejected outcomes leave rankings untouched.
    if (std::holds_alternative<ResultStored>(outcome)) {
        rankings_.invalidate();  // committed: the next ranking must show it
    }
    return outcome;
}

std::vector<RankingRow> SqliteStorage::ranking(RankingOrder order, std::optional<int> stage_id, int limit) {
    // A non-positive limit returns before touching the cache or the database.
    if (limit <= 0) {
        return {};
    }
    if (const RankingCache::Rows cached = rankings_.find(order, stage_id, limit)) {
        return *cached;
    }
    // The generation is taken before the read, and store receives it together with the rows read
    // afterwards.
    const std::uint64_t generation = rankings_.generation();
    // The rows are held as a shared const vector so the cache keeps them, and each caller gets its
    // own copy on return.
    auto rows = std::make_shared<const std::vector<RankingRow>>(_read_ranking(order, stage_id, limit));
    rankings_.store(order, stage_id, limit, generation, rows);
    return *rows;
}

std::vector<RankingRow> SqliteStorage::_read_ranking(RankingOrder order, std::optional<int> stage_id, int limit) {
    std::vector<RankingRow> rows;
    auto db = readers_.acquire();
    // The enum's position selects the query row (score 0, lpm 1, accuracy 2), and a stage filter
    // selects the second entry of that row.
    auto query = db->query(RANKING_QUERIES[static_cast<int>(order)][stage_id ? 1 : 0]);
    // The filtered queries put stage_id before LIMIT, so the parameter indices differ between the
    // two shapes.
    if (stage_id) {
        query.bind(1, *stage_id).bind(2, limit);
    } else {
        query.bind(1, limit);
    }
    // Reserves at most 64 slots: a limit of 1000 reserves 64 and grows as needed, while a limit of
    // 10 reserves 10.
    rows.reserve(static_cast<std::size_t>(std::min(limit, 64)));
    while (query.step()) {
        RankingRow row;
        row.player_name = query.column_text(0);
        row.stage_id = query.column_int(1);
        row.score_value = query.column_int64(2);
        row.correct_hits = query.column_int64(3);
        row.error_count = query.column_int64(4);
        row.accuracy = query.column_double(5);
        row.letters_per_minute = query.column_double(6);
        row.target_achieved = query.column_bool(7);
        row.created_at = query.column_int64(8);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<StageRow> SqliteStorage::stages() {
    auto db = readers_.acquire();
    // Ordered by stage_order rather than id, so the list follows the configured sequence of
    // stages.
    auto query = db->query("SELECT id, name, stage_order FROM stages ORDER BY stage_order");
    std::vector<StageRow> rows;
    while (query.step()) {
        rows.push_back(StageRow{query.column_int(0), query.column_text(1), query.column_int(2)});
    }
    return rows;
}

bool SqliteStorage::healthy() {
    // Only StorageError counts as unhealthy; any other exception propagates to the caller.
    try {
        auto db = readers_.acquire();
        return db->scalar_text("SELECT 1").has_value();
    } catch (const StorageError&) {
        return false;
    }
}

std::size_t SqliteStorage::write_commits() const { return writer_->commits(); }

}  // namespace zv::server
