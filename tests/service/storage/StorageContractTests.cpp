// The behaviour every storage must show, run against SQLite and (when a cluster is given)
// PostgreSQL alike.

#include "TestDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <variant>
#include <vector>

namespace zv::server {
namespace {

using testing::Backend;
using testing::TestDatabase;

constexpr UnixSeconds T0 = 1'700'000'000;
constexpr UnixSeconds DAY = 24 * 60 * 60;
constexpr UnixSeconds SESSION_LIFETIME = 90 * DAY;
constexpr int MAX_STAGE = 7;

// A 32-byte token hash that differs for every `seed`, with bytes a text column would mangle.
std::string token_hash(int seed) {
    std::string hash(32, '\0');
    for (int i = 0; i < 32; ++i) {
        hash[static_cast<std::size_t>(i)] = static_cast<char>((seed * 131 + i * 7) & 0xff);
    }
    hash[0] = static_cast<char>(seed & 0xff);
    hash[1] = static_cast<char>((seed >> 8) & 0xff);
    hash[2] = '\0';
    return hash;
}

NewPlayer new_player(const std::string& name) {
    std::string key = name;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return NewPlayer{name, key, name + "@example.org", "$argon2id$v=19$m=19456,t=2,p=1$c2FsdA$aGFzaA"};
}

ResultInput result_for(std::int64_t player_id, int stage, std::int64_t hits, bool passed) {
    ResultInput result;
    result.player_id = player_id;
    result.stage_id = stage;
    result.correct_hits = hits;
    result.score_value = hits * 10;
    result.error_count = 2;
    result.accuracy = hits == 0 ? 0.0 : 100.0 * static_cast<double>(hits) / static_cast<double>(hits + 2);
    result.letters_per_minute = static_cast<double>(hits) / 2.0;
    result.target_achieved = passed;
    return result;
}

class StorageContract : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        database_ = std::make_unique<TestDatabase>(GetParam());
        if (!database_->available()) {
            GTEST_SKIP() << "set ZV_TEST_POSTGRES_URL (scripts/pg-test-cluster start DIR) to test PostgreSQL";
        }
        storage_ = database_->open();
    }

    // Registers a player with a first session whose token hash is token_hash(seed).
    PlayerRecord register_player(const std::string& name, int seed = 0) {
        auto player = storage_->create_player(new_player(name), SessionGrant{token_hash(seed), T0 + SESSION_LIFETIME}, T0);
        EXPECT_TRUE(player.has_value()) << name;
        return player.value_or(PlayerRecord{});
    }

    PlayerRecord store(const ResultInput& result, UnixSeconds now = T0) {
        const ResultOutcome outcome = storage_->record_result(result, now, MAX_STAGE);
        const auto* stored = std::get_if<ResultStored>(&outcome);
        EXPECT_NE(stored, nullptr) << "stage " << result.stage_id;
        return stored != nullptr ? stored->player : PlayerRecord{};
    }

    std::int64_t count(const std::string& table) { return std::stoll(database_->scalar("SELECT COUNT(*) FROM " + table)); }

    std::unique_ptr<TestDatabase> database_;
    std::unique_ptr<Storage> storage_;
};

TEST_P(StorageContract, CreatesPlayersWithUniqueNameKeys) {
    const PlayerRecord ana = register_player("Ana Ção", 1);
    EXPECT_GT(ana.player_id, 0);
    EXPECT_EQ(ana.player_name, "Ana Ção");
    EXPECT_EQ(ana.email, "Ana Ção@example.org");
    EXPECT_EQ(ana.current_stage, 1);
    EXPECT_EQ(ana.highest_score, 0);
    EXPECT_FALSE(ana.notify_high_score);

    // The same key under another spelling is taken, and the refused attempt leaves no session.
    NewPlayer again = new_player("ANA ção");
    again.name_key = new_player("Ana Ção").name_key;
    EXPECT_FALSE(storage_->create_player(again, SessionGrant{token_hash(2), T0 + DAY}, T0).has_value());
    EXPECT_FALSE(storage_->touch_session(token_hash(2), T0, T0 + DAY).has_value());
    EXPECT_EQ(count("players"), 1);

    const PlayerRecord bruno = register_player("Bruno", 3);
    EXPECT_NE(bruno.player_id, ana.player_id);

    const auto found = storage_->find_player(ana.player_id);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->player_name, "Ana Ção");
    EXPECT_EQ(found->email, "Ana Ção@example.org");
    EXPECT_EQ(found->current_stage, 1);
    EXPECT_FALSE(storage_->find_player(bruno.player_id + 1000).has_value());
}

TEST_P(StorageContract, FindsCredentialsByNameKeyOnly) {
    const PlayerRecord ana = register_player("Ana");
    const auto credentials = storage_->find_credentials("ana");
    ASSERT_TRUE(credentials.has_value());
    EXPECT_EQ(credentials->player_id, ana.player_id);
    EXPECT_EQ(credentials->password_hash, new_player("Ana").password_hash);
    EXPECT_FALSE(storage_->find_credentials("Ana").has_value());  // the key is already folded
    EXPECT_FALSE(storage_->find_credentials("bruno").has_value());
    EXPECT_FALSE(storage_->find_credentials("").has_value());
}

TEST_P(StorageContract, SessionsLiveUntilExpiryAndSlideByTheDay) {
    const PlayerRecord ana = register_player("Ana", 7);
    const std::string token = token_hash(7);
    const UnixSeconds expiry = T0 + SESSION_LIFETIME;

    EXPECT_EQ(storage_->touch_session(token, T0, expiry), ana.player_id);
    EXPECT_EQ(storage_->touch_session(token, expiry - 1, expiry), ana.player_id);
    EXPECT_FALSE(storage_->touch_session(token, expiry, expiry + SESSION_LIFETIME).has_value());
    EXPECT_FALSE(storage_->touch_session(token_hash(8), T0, expiry).has_value());

    // A touch ten days later slides the expiry ten days on.
    const UnixSeconds later = T0 + 10 * DAY;
    EXPECT_EQ(storage_->touch_session(token, later, later + SESSION_LIFETIME), ana.player_id);
    EXPECT_EQ(storage_->touch_session(token, expiry + DAY, expiry + DAY + SESSION_LIFETIME), ana.player_id);
    const UnixSeconds slid = expiry + DAY + SESSION_LIFETIME;
    EXPECT_EQ(storage_->touch_session(token, slid - 1, slid), ana.player_id);
    EXPECT_FALSE(storage_->touch_session(token, slid, slid + SESSION_LIFETIME).has_value());
}

TEST_P(StorageContract, TouchesWithinTheDayDoNotRewriteTheExpiry) {
    register_player("Ana", 7);
    const UnixSeconds expiry = T0 + SESSION_LIFETIME;
    const std::string stored_before = database_->scalar("SELECT expires_at FROM sessions");
    storage_->touch_session(token_hash(7), T0 + 3600, expiry + 3600);
    EXPECT_EQ(database_->scalar("SELECT expires_at FROM sessions"), stored_before);
    storage_->touch_session(token_hash(7), T0 + 2 * DAY, expiry + 2 * DAY);
    EXPECT_EQ(database_->scalar("SELECT expires_at FROM sessions"), std::to_string(expiry + 2 * DAY));
    // A late touch with an older sliding expiry never shortens the session.
    storage_->touch_session(token_hash(7), T0, T0 + DAY);
    EXPECT_EQ(database_->scalar("SELECT expires_at FROM sessions"), std::to_string(expiry + 2 * DAY));
}

TEST_P(StorageContract, EachSignInAddsASessionAndRevokeEndsOnlyThatOne) {
    const PlayerRecord ana = register_player("Ana", 1);
    storage_->add_session(ana.player_id, SessionGrant{token_hash(2), T0 + SESSION_LIFETIME}, T0);
    EXPECT_EQ(storage_->touch_session(token_hash(1), T0, T0 + SESSION_LIFETIME), ana.player_id);
    EXPECT_EQ(storage_->touch_session(token_hash(2), T0, T0 + SESSION_LIFETIME), ana.player_id);

    storage_->revoke_session(token_hash(1));
    EXPECT_FALSE(storage_->touch_session(token_hash(1), T0, T0 + SESSION_LIFETIME).has_value());
    EXPECT_EQ(storage_->touch_session(token_hash(2), T0, T0 + SESSION_LIFETIME), ana.player_id);
    storage_->revoke_session(token_hash(9));  // unknown: nothing to do
}

TEST_P(StorageContract, ASignInForgetsThePlayersExpiredSessions) {
    const PlayerRecord ana = register_player("Ana", 1);
    const UnixSeconds later = T0 + SESSION_LIFETIME + DAY;
    storage_->add_session(ana.player_id, SessionGrant{token_hash(2), later + SESSION_LIFETIME}, later);
    EXPECT_EQ(count("sessions"), 1);
    EXPECT_EQ(storage_->touch_session(token_hash(2), later, later + SESSION_LIFETIME), ana.player_id);
}

TEST_P(StorageContract, DatabaseErrorsNeverCarryTheTokenHash) {
    const PlayerRecord ana = register_player("Ana", 1);
    const std::string hash(32, 'Q');
    storage_->add_session(ana.player_id, SessionGrant{hash, T0 + DAY}, T0);
    try {
        storage_->add_session(ana.player_id, SessionGrant{hash, T0 + DAY}, T0);
        FAIL() << "a second session with the same token hash was stored";
    } catch (const StorageError& error) {
        const std::string message = error.what();
        EXPECT_EQ(message.find("QQQQ"), std::string::npos) << message;
        EXPECT_EQ(message.find("51515151"), std::string::npos) << message;
    }
    // The storage stays usable after a failed write.
    EXPECT_EQ(storage_->touch_session(hash, T0, T0 + DAY), ana.player_id);
}

TEST_P(StorageContract, RefusesResultsOfUnknownPlayersAndLockedStages) {
    const PlayerRecord ana = register_player("Ana");
    const ResultOutcome unknown = storage_->record_result(result_for(ana.player_id + 99, 1, 50, false), T0, MAX_STAGE);
    EXPECT_TRUE(std::holds_alternative<ResultUnknownPlayer>(unknown));

    const ResultOutcome locked = storage_->record_result(result_for(ana.player_id, 2, 50, false), T0, MAX_STAGE);
    ASSERT_TRUE(std::holds_alternative<ResultStageLocked>(locked));
    EXPECT_EQ(std::get<ResultStageLocked>(locked).current_stage, 1);
    EXPECT_EQ(count("results"), 0);

    EXPECT_THROW(storage_->record_result(result_for(ana.player_id, 0, 50, false), T0, MAX_STAGE), std::invalid_argument);
    EXPECT_THROW(storage_->record_result(result_for(ana.player_id, 8, 50, false), T0, MAX_STAGE), std::invalid_argument);
}

TEST_P(StorageContract, AppliesTheProgressionRule) {
    struct Step {
        int stage;
        bool passed;
        std::int64_t hits;
        int stage_after;
        std::int64_t best_after;
    };
    // One player's history, each step checked against the record the storage answers.
    const std::vector<Step> history = {
        {1, false, 90, 1, 900},    // failed: stays
        {1, true, 100, 2, 1000},   // passed the current stage: unlocks the next
        {1, true, 120, 2, 1200},   // passed an earlier stage: unlocks nothing more
        {2, false, 80, 2, 1200},   // a lower score leaves the best
        {2, true, 100, 3, 1200},
        {3, true, 100, 4, 1200},
        {4, true, 150, 5, 1500},
        {5, true, 150, 6, 1500},
        {6, true, 150, 7, 1500},
        {7, true, 200, 7, 2000},   // the last stage stays the last
        {7, true, 150, 7, 2000},
        {3, false, 0, 7, 2000},
    };
    const PlayerRecord ana = register_player("Ana");
    for (const Step& step : history) {
        SCOPED_TRACE("stage " + std::to_string(step.stage) + " hits " + std::to_string(step.hits));
        const PlayerRecord after = store(result_for(ana.player_id, step.stage, step.hits, step.passed));
        EXPECT_EQ(after.player_id, ana.player_id);
        EXPECT_EQ(after.player_name, "Ana");
        EXPECT_EQ(after.current_stage, step.stage_after);
        EXPECT_EQ(after.highest_score, step.best_after);
        const auto stored = storage_->find_player(ana.player_id);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->current_stage, step.stage_after);
        EXPECT_EQ(stored->highest_score, step.best_after);
    }
    EXPECT_EQ(count("results"), static_cast<std::int64_t>(history.size()));
}

TEST_P(StorageContract, RanksEveryResultBestFirstWithEarlierResultsWinningTies) {
    const PlayerRecord ana = register_player("Ana", 1);
    const PlayerRecord bia = register_player("Bia", 2);
    auto result = [](std::int64_t player, std::int64_t hits, double accuracy, double lpm) {
        ResultInput input = result_for(player, 1, hits, false);
        input.accuracy = accuracy;
        input.letters_per_minute = lpm;
        return input;
    };
    store(result(ana.player_id, 50, 90.5, 30.0), T0 + 1);   // #1
    store(result(bia.player_id, 80, 70.0, 45.25), T0 + 2);  // #2
    store(result(ana.player_id, 80, 99.0, 20.0), T0 + 3);   // #3 ties #2 on score
    store(result(bia.player_id, 30, 99.0, 45.25), T0 + 4);  // #4 ties #3 on accuracy, #2 on lpm

    auto ranked = [&](RankingOrder order) {
        std::vector<std::pair<std::string, UnixSeconds>> rows;
        for (const RankingRow& row : storage_->ranking(order, std::nullopt, 50)) {
            rows.emplace_back(row.player_name, row.created_at);
        }
        return rows;
    };
    using Rows = std::vector<std::pair<std::string, UnixSeconds>>;
    EXPECT_EQ(ranked(RankingOrder::score), (Rows{{"Bia", T0 + 2}, {"Ana", T0 + 3}, {"Ana", T0 + 1}, {"Bia", T0 + 4}}));
    EXPECT_EQ(ranked(RankingOrder::lpm), (Rows{{"Bia", T0 + 2}, {"Bia", T0 + 4}, {"Ana", T0 + 1}, {"Ana", T0 + 3}}));
    EXPECT_EQ(ranked(RankingOrder::accuracy), (Rows{{"Ana", T0 + 3}, {"Bia", T0 + 4}, {"Ana", T0 + 1}, {"Bia", T0 + 2}}));
}

TEST_P(StorageContract, RankingRowsCarryTheWholeResult) {
    const PlayerRecord ana = register_player("Ana");
    ResultInput input = result_for(ana.player_id, 1, 100, true);
    input.error_count = 3;
    input.accuracy = 100.0 * 100.0 / 103.0;
    input.letters_per_minute = 51.72;
    store(input, T0 + 42);
    const auto rows = storage_->ranking(RankingOrder::score, std::nullopt, 10);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].player_name, "Ana");
    EXPECT_EQ(rows[0].stage_id, 1);
    EXPECT_EQ(rows[0].score_value, 1000);
    EXPECT_EQ(rows[0].correct_hits, 100);
    EXPECT_EQ(rows[0].error_count, 3);
    EXPECT_DOUBLE_EQ(rows[0].accuracy, input.accuracy);
    EXPECT_DOUBLE_EQ(rows[0].letters_per_minute, 51.72);
    EXPECT_TRUE(rows[0].target_achieved);
    EXPECT_EQ(rows[0].created_at, T0 + 42);
}

TEST_P(StorageContract, RankingFiltersByStageAndHonoursTheLimit) {
    const PlayerRecord ana = register_player("Ana");
    store(result_for(ana.player_id, 1, 100, true));  // unlocks stage 2
    for (int hits = 10; hits <= 60; hits += 10) {
        store(result_for(ana.player_id, hits % 20 == 0 ? 2 : 1, hits, false));
    }
    const auto stage2 = storage_->ranking(RankingOrder::score, 2, 50);
    ASSERT_EQ(stage2.size(), 3u);
    EXPECT_EQ(stage2[0].score_value, 600);
    EXPECT_EQ(stage2[2].score_value, 200);
    for (const RankingRow& row : stage2) {
        EXPECT_EQ(row.stage_id, 2);
    }
    for (RankingOrder order : {RankingOrder::score, RankingOrder::lpm, RankingOrder::accuracy}) {
        EXPECT_EQ(storage_->ranking(order, std::nullopt, 5).size(), 5u);
        EXPECT_EQ(storage_->ranking(order, 1, 2).size(), 2u);
        EXPECT_EQ(storage_->ranking(order, 1, 50).size(), 4u);
        EXPECT_TRUE(storage_->ranking(order, 3, 50).empty());
    }
    EXPECT_EQ(storage_->ranking(RankingOrder::score, std::nullopt, 1).front().score_value, 1000);
    EXPECT_TRUE(storage_->ranking(RankingOrder::score, std::nullopt, 0).empty());
}

TEST_P(StorageContract, RankingShowsEachResultOnceItIsStored) {
    const PlayerRecord ana = register_player("Ana", 1);
    for (int hits = 10; hits <= 30; hits += 10) {
        for (RankingOrder order : {RankingOrder::score, RankingOrder::lpm, RankingOrder::accuracy}) {
            storage_->ranking(order, std::nullopt, 50);
            storage_->ranking(order, 1, 50);
        }
        store(result_for(ana.player_id, 1, hits, false));
        for (RankingOrder order : {RankingOrder::score, RankingOrder::lpm, RankingOrder::accuracy}) {
            for (const std::optional<int> stage : {std::optional<int>(), std::optional<int>(1)}) {
                const auto rows = storage_->ranking(order, stage, 50);
                ASSERT_EQ(rows.size(), static_cast<std::size_t>(hits / 10));
                EXPECT_EQ(rows.front().score_value, hits * 10);
            }
        }
    }
    // A refused result changes nothing.
    storage_->record_result(result_for(ana.player_id, 2, 99, false), T0, MAX_STAGE);
    EXPECT_EQ(storage_->ranking(RankingOrder::score, std::nullopt, 50).size(), 3u);
}

TEST_P(StorageContract, ListsTheSevenStagesInOrder) {
    const auto stages = storage_->stages();
    ASSERT_EQ(stages.size(), 7u);
    const std::vector<std::string> names = {"Fileira do meio",          "Fileira de baixo",          "Fileira de cima",
                                            "Fileira do meio avançada", "Fileira de baixo avançada", "Fileira de cima avançada",
                                            "Todas as fileiras"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(stages[static_cast<std::size_t>(i)].stage_id, i + 1);
        EXPECT_EQ(stages[static_cast<std::size_t>(i)].stage_order, i + 1);
        EXPECT_EQ(stages[static_cast<std::size_t>(i)].stage_name, names[static_cast<std::size_t>(i)]);
    }
    EXPECT_TRUE(storage_->healthy());
}

TEST_P(StorageContract, ReopeningKeepsTheDataAndAppliesEachMigrationOnce) {
    const PlayerRecord ana = register_player("Ana", 4);
    store(result_for(ana.player_id, 1, 100, true));
    const std::string migrations = database_->scalar("SELECT COUNT(*) FROM schema_migrations");
    EXPECT_NE(migrations, "0");

    storage_.reset();
    storage_ = database_->open();
    storage_.reset();
    storage_ = database_->open();
    EXPECT_EQ(database_->scalar("SELECT COUNT(*) FROM schema_migrations"), migrations);
    EXPECT_EQ(database_->scalar("SELECT COUNT(*) FROM stages"), "7");
    const auto found = storage_->find_player(ana.player_id);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->current_stage, 2);
    EXPECT_EQ(storage_->touch_session(token_hash(4), T0, T0 + SESSION_LIFETIME), ana.player_id);
    EXPECT_EQ(storage_->ranking(RankingOrder::score, std::nullopt, 10).size(), 1u);
}

TEST_P(StorageContract, RefusesASchemaNewerThanItKnows) {
    storage_.reset();
    database_->execute("INSERT INTO schema_migrations (version, name, applied_at) VALUES (9999, 'from the future', 0)");
    try {
        database_->open();
        FAIL() << "a database from a newer service was opened";
    } catch (const StorageError& error) {
        EXPECT_NE(std::string(error.what()).find("9999"), std::string::npos) << error.what();
    }
}

TEST_P(StorageContract, StoresEveryConcurrentResult) {
    constexpr int THREADS = 16;
    constexpr int RESULTS_PER_THREAD = 25;
    std::vector<PlayerRecord> players;
    for (int i = 0; i < THREADS / 2; ++i) {
        players.push_back(register_player(std::string("P").append(std::to_string(i)), i));
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            const std::int64_t player_id = players[static_cast<std::size_t>(t / 2)].player_id;
            for (int i = 0; i < RESULTS_PER_THREAD; ++i) {
                const ResultOutcome outcome =
                    storage_->record_result(result_for(player_id, 1, t * 100 + i, false), T0 + i, MAX_STAGE);
                if (!std::holds_alternative<ResultStored>(outcome)) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(count("results"), THREADS * RESULTS_PER_THREAD);
    for (int p = 0; p < THREADS / 2; ++p) {
        // Each player's two threads posted hits up to (2p + 1) * 100 + 24.
        const auto stored = storage_->find_player(players[static_cast<std::size_t>(p)].player_id);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->highest_score, ((2 * p + 1) * 100 + RESULTS_PER_THREAD - 1) * 10);
    }
}

TEST_P(StorageContract, ConcurrentPassesOfOneStageUnlockItOnce) {
    const PlayerRecord ana = register_player("Ana");
    std::vector<std::thread> threads;
    std::atomic<int> unlocked_by{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            const ResultOutcome outcome = storage_->record_result(result_for(ana.player_id, 1, 100, true), T0, MAX_STAGE);
            if (std::get<ResultStored>(outcome).player.current_stage == 2) {
                ++unlocked_by;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(unlocked_by.load(), 8);  // every answer shows the unlocked stage...
    EXPECT_EQ(storage_->find_player(ana.player_id)->current_stage, 2);  // ...which rose once
    EXPECT_EQ(count("results"), 8);
}

INSTANTIATE_TEST_SUITE_P(Backends, StorageContract, ::testing::Values(Backend::sqlite, Backend::postgres),
                         [](const ::testing::TestParamInfo<Backend>& info) { return testing::backend_name(info.param); });

}  // namespace
}  // namespace zv::server
