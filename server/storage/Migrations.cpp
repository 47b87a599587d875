/*
 * Holds the schema history for SQLite and PostgreSQL as SQL text in constexpr arrays of Migration,
 * one array per dialect, and hands each out as a span. Both histories have one step, version 1,
 * which creates the same four tables, seven stage rows and indexes in each dialect. The spans
 * point into namespace-scope constant arrays, so they stay valid for the whole program.
 * latest_version reduces a history to its highest version, which storage compares with what a
 * database has recorded.
 */
#include "Migrations.h"

#include <algorithm>
#include <array>

namespace zv::server {

namespace {

// Every ranking order reads its own index front to back and stops after `limit` rows, with and
// without a stage filter; the id breaks ties so the earlier result comes first.
constexpr std::string_view SQLITE_INITIAL_SCHEMA = R"sql(
CREATE TABLE players (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    name_key TEXT NOT NULL UNIQUE,
    email TEXT NOT NULL DEFAULT '',
    password_hash TEXT NOT NULL,
    notify_high_score INTEGER NOT NULL DEFAULT 0 CHECK (notify_high_score IN (0, 1)),
    current_stage INTEGER NOT NULL DEFAULT 1 CHECK (current_stage >= 1),
    highest_score INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL
);
CREATE TABLE sessions (
    token_hash BLOB PRIMARY KEY,
    player_id INTEGER NOT NULL REFERENCES players (id) ON DELETE CASCADE,
    created_at INTEGER NOT NULL,
    expires_at INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX sessions_by_player ON sessions (player_id, expires_at);
CREATE TABLE stages (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    stage_order INTEGER NOT NULL UNIQUE
);
INSERT INTO stages (id, name, stage_order) VALUES
    (1, 'Fileira do meio', 1),
    (2, 'Fileira de baixo', 2),
    (3, 'Fileira de cima', 3),
    (4, 'Fileira do meio avançada', 4),
    (5, 'Fileira de baixo avançada', 5),
    (6, 'Fileira de cima avançada', 6),
    (7, 'Todas as fileiras', 7);
CREATE TABLE results (
    id INTEGER PRIMARY KEY,
    player_id INTEGER NOT NULL REFERENCES players (id) ON DELETE CASCADE,
    stage_id INTEGER NOT NULL REFERENCES stages (id),
    score_value INTEGER NOT NULL,
    correct_hits INTEGER NOT NULL,
    error_count INTEGER NOT NULL,
    accuracy REAL NOT NULL,
    letters_per_minute REAL NOT NULL,
    target_achieved INTEGER NOT NULL CHECK (target_achieved IN (0, 1)),
    created_at INTEGER NOT NULL
);
CREATE INDEX results_by_player ON results (player_id);
CREATE INDEX results_by_score ON results (score_value DESC, id);
CREATE INDEX results_by_lpm ON results (letters_per_minute DESC, id);
CREATE INDEX results_by_accuracy ON results (accuracy DESC, id);
CREATE INDEX results_by_stage_score ON results (stage_id, score_value DESC, id);
CREATE INDEX results_by_stage_lpm ON results (stage_id, letters_per_minute DESC, id);
CREATE INDEX results_by_stage_accuracy ON results (stage_id, accuracy DESC, id);
)sql";

// Same tables, rows and index names as the SQLite script, so queries can be shared. The
// differences are of dialect: identity columns instead of SQLite's INTEGER PRIMARY KEY rowid
// alias, BOOLEAN instead of 0/1 integers with a CHECK, BYTEA for the token hash, BIGINT for 64-bit
// counts and times, and no WITHOUT ROWID.
constexpr std::string_view POSTGRES_INITIAL_SCHEMA = R"sql(
CREATE TABLE players (
    id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    name TEXT NOT NULL,
    name_key TEXT NOT NULL UNIQUE,
    email TEXT NOT NULL DEFAULT '',
    password_hash TEXT NOT NULL,
    notify_high_score BOOLEAN NOT NULL DEFAULT FALSE,
    current_stage INTEGER NOT NULL DEFAULT 1 CHECK (current_stage >= 1),
    highest_score BIGINT NOT NULL DEFAULT 0,
    created_at BIGINT NOT NULL
);
CREATE TABLE sessions (
    token_hash BYTEA PRIMARY KEY,
    player_id BIGINT NOT NULL REFERENCES players (id) ON DELETE CASCADE,
    created_at BIGINT NOT NULL,
    expires_at BIGINT NOT NULL
);
CREATE INDEX sessions_by_player ON sessions (player_id, expires_at);
CREATE TABLE stages (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    stage_order INTEGER NOT NULL UNIQUE
);
INSERT INTO stages (id, name, stage_order) VALUES
    (1, 'Fileira do meio', 1),
    (2, 'Fileira de baixo', 2),
    (3, 'Fileira de cima', 3),
    (4, 'Fileira do meio avançada', 4),
    (5, 'Fileira de baixo avançada', 5),
    (6, 'Fileira de cima avançada', 6),
    (7, 'Todas as fileiras', 7);
CREATE TABLE results (
    id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    player_id BIGINT NOT NULL REFERENCES players (id) ON DELETE CASCADE,
    stage_id INTEGER NOT NULL REFERENCES stages (id),
    score_value BIGINT NOT NULL,
    correct_hits BIGINT NOT NULL,
    error_count BIGINT NOT NULL,
    accuracy DOUBLE PRECISION NOT NULL,
    letters_per_minute DOUBLE PRECISION NOT NULL,
    target_achieved BOOLEAN NOT NULL,
    created_at BIGINT NOT NULL
);
CREATE INDEX results_by_player ON results (player_id);
CREATE INDEX results_by_score ON results (score_value DESC, id);
CREATE INDEX results_by_lpm ON results (letters_per_minute DESC, id);
CREATE INDEX results_by_accuracy ON results (accuracy DESC, id);
CREATE INDEX results_by_stage_score ON results (stage_id, score_value DESC, id);
CREATE INDEX results_by_stage_lpm ON results (stage_id, letters_per_minute DESC, id);
CREATE INDEX results_by_stage_accuracy ON results (stage_id, accuracy DESC, id);
)sql";

// Array order is the order in which the steps are applied; a new step is appended here and in the
// PostgreSQL list with the same version and name.
constexpr std::array SQLITE_MIGRATIONS{
    Migration{1, "players, sessions, stages and results", SQLITE_INITIAL_SCHEMA},
};

constexpr std::array POSTGRES_MIGRATIONS{
    Migration{1, "players, sessions, stages and results", POSTGRES_INITIAL_SCHEMA},
};

}  // namespace

// The constexpr array converts to a span over its elements; nothing is copied.
std::span<const Migration> sqlite_migrations() { return SQLITE_MIGRATIONS; }

std::span<const Migration> postgres_migrations() { return POSTGRES_MIGRATIONS; }

// Takes the maximum rather than the last element, so array order does not matter: versions {1}
// give 1, and {1, 3, 2} give 3.
int latest_version(std::span<const Migration> migrations) {
    // Starting at 0 makes an empty history report 0, the same value COALESCE(MAX(version), 0)
    // gives for a database with no recorded steps.
    int latest = 0;
    for (const Migration& migration : migrations) {
        latest = std::max(latest, migration.version);
    }
    return latest;
}

}  // namespace zv::server
