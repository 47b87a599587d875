// What only the PostgreSQL storage shows: how it meets a cluster that is missing or that drops
// its connections.

#include "TestDatabase.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace zv::server {
namespace {

using testing::Backend;
using testing::TestDatabase;

TEST(PostgresStorage, AnUnreachableClusterIsAStorageErrorThatHidesThePassword) {
    // Port 1 on loopback refuses at once; the password must not reach the message (or a log).
    try {
        open_storage("postgresql://zv:hunter2secret@127.0.0.1:1/zoviriva?connect_timeout=2");
        FAIL() << "connected to a cluster that is not there";
    } catch (const StorageError& error) {
        EXPECT_EQ(std::string(error.what()).find("hunter2secret"), std::string::npos) << error.what();
    }
}

TEST(PostgresStorage, CarriesOnWhenTheClusterDropsItsConnections) {
    TestDatabase database(Backend::postgres);
    if (!database.available()) {
        GTEST_SKIP() << "set ZV_TEST_POSTGRES_URL (scripts/pg-test-cluster start DIR) to test PostgreSQL";
    }
    // The storage's connections carry a name of their own, so only they are cut.
    const std::string name = "zv_reconnect_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed());
    const auto storage = open_storage(database.url() + "&application_name=" + name);
    const auto player = storage->create_player(NewPlayer{"Ana", "ana", "", "hash"}, SessionGrant{std::string(32, 'a'), 100}, 0);
    ASSERT_TRUE(player.has_value());
    const std::string cut_all = "SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE application_name = '" + name + "'";

    EXPECT_EQ(database.scalar(cut_all), "1");  // the pool keeps the one connection it needed
    EXPECT_TRUE(storage->find_player(player->player_id).has_value());

    database.scalar(cut_all);
    ResultInput result;
    result.player_id = player->player_id;
    EXPECT_TRUE(std::holds_alternative<ResultStored>(storage->record_result(result, 1, 7)));

    database.scalar(cut_all);
    EXPECT_TRUE(storage->healthy());
    EXPECT_EQ(storage->ranking(RankingOrder::score, std::nullopt, 10).size(), 1u);
}

}  // namespace
}  // namespace zv::server
