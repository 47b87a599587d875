#pragma once

#include "RankingCache.h"
#include "SqliteCheckpointer.h"
#include "SqliteGroupWriter.h"
#include "SqliteReadPool.h"
#include "Storage.h"

#include <cstddef>
#include <memory>
#include <string>

namespace zv::server {

// The embedded storage: one SQLite file in WAL mode with synchronous=FULL. Every write goes
// through the group writer (one connection, BEGIN IMMEDIATE, many waiting writes per commit);
// every read borrows a connection of the read pool, so reads never wait for a commit. The file
// belongs to this process alone: rankings are cached until this process stores the next result.
class SqliteStorage final : public Storage {
public:
    // Opens or creates the file and brings its schema up to date. Throws StorageError.
    explicit SqliteStorage(const std::string& path);

    std::optional<PlayerRecord> create_player(const NewPlayer& player, const SessionGrant& session,
                                              UnixSeconds now) override;
    std::optional<Credentials> find_credentials(const std::string& name_key) override;
    std::optional<PlayerRecord> find_player(std::int64_t player_id) override;

    void add_session(std::int64_t player_id, const SessionGrant& session, UnixSeconds now) override;
    std::optional<std::int64_t> touch_session(const std::string& token_hash, UnixSeconds now,
                                              UnixSeconds new_expires_at) override;
    void revoke_session(const std::string& token_hash) override;

    ResultOutcome record_result(const ResultInput& result, UnixSeconds now, int max_stage) override;

    std::vector<RankingRow> ranking(RankingOrder order, std::optional<int> stage_id, int limit) override;
    std::vector<StageRow> stages() override;

    bool healthy() override;

    // Write transactions committed so far: fewer than writes made when commits were grouped.
    std::size_t write_commits() const;

private:
    static void _migrate(SqliteConnection& db);
    std::vector<RankingRow> _read_ranking(RankingOrder order, std::optional<int> stage_id, int limit);

    std::unique_ptr<SqliteCheckpointer> checkpointer_;  // outlives the writer, whose commits signal it
    std::unique_ptr<SqliteGroupWriter> writer_;
    SqliteReadPool readers_;
    RankingCache rankings_;
};

}  // namespace zv::server
