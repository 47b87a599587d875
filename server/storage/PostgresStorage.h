#pragma once

#include "PostgresConnection.h"
#include "Storage.h"

#include <cstddef>
#include <string>
#include <utility>

namespace zv::server {

// The storage for a database server shared by many instances of the service: PostgreSQL through
// a small pool of libpq connections. Every statement is parameterised; a result locks its
// player's row for the length of its transaction, so the stage check and the progression rule
// see every earlier result, whichever instance stored it.
class PostgresStorage final : public Storage {
public:
    // Connections one instance keeps at most; the service's I/O threads share them.
    static constexpr std::size_t POOL_SIZE = 8;

    // Connects and brings the schema up to date. Throws StorageError.
    explicit PostgresStorage(const std::string& url);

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

private:
    void _migrate();
    // Runs `work` on a pooled connection. A pooled connection that died while idle (the server
    // restarted, a proxy dropped it) fails at the first statement without having done anything;
    // the work is then run once more on a fresh connection rather than failing the request.
    template <typename Work>
    auto _with_connection(Work&& work) -> decltype(work(std::declval<PgConnection&>()));

    PgConnectionPool pool_;
};

}  // namespace zv::server
