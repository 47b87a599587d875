// The storage under the service's load: durable result posts from many threads (grouped into
// shared commits) and rankings over 100,000 stored results, on an SQLite file in the current
// folder (a real disk, so every commit is a real flush). Build with:
//   add_executable(zoviriva_storage_bench storage_bench.cpp)
//   target_link_libraries(zoviriva_storage_bench PRIVATE zoviriva_server_storage SQLite::SQLite3
//                         benchmark::benchmark)

#include "SqliteStorage.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

namespace zv::server {
namespace {

// Results are spread evenly: 100 per player, and about 14,286 per stage over 7 stages.
constexpr int PLAYERS = 1000;
constexpr int RESULTS = 100000;

// One database for every benchmark of the run: 1,000 players and 100,000 results.
class BenchDatabase {
public:
    // Any database, WAL or shared-memory file left from an earlier run is removed before
    // SqliteStorage opens the file, so seeding starts from an empty database.
    BenchDatabase() : file_(std::filesystem::current_path() / "storage_bench.db") {
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::filesystem::remove(file_.string() + suffix);
        }
        storage_ = std::make_unique<SqliteStorage>(file_.string());
        for (int i = 0; i < PLAYERS; ++i) {
            const std::string name = "player" + std::to_string(i);
            // Each player's 32-byte key is zero except its first two bytes, which hold i low byte
            // first. Since i stays below 65,536, all 1,000 keys differ. The key goes in as the
            // stored session digest and expires at 2,000,000,000.
            std::string token(32, '\0');
            token[0] = static_cast<char>(i & 0xff);
            token[1] = static_cast<char>(i >> 8);
            storage_->create_player(NewPlayer{name, name, "", "hash"}, SessionGrant{token, 2'000'000'000}, 0);
        }
        _seed_results();
    }

    // The storage is closed before the files are deleted, so no connection of its own still holds
    // the database or its WAL files.
    ~BenchDatabase() {
        storage_.reset();
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::filesystem::remove(file_.string() + suffix);
        }
    }

    SqliteStorage& storage() { return *storage_; }

private:
    // Bulk-loaded in one transaction beside the storage: seeding is not what is measured.
    void _seed_results() {
        // A second connection, apart from the storage's own. Its five-second busy timeout waits
        // out any lock the storage still holds.
        sqlite3* db = nullptr;
        sqlite3_open(file_.c_str(), &db);
        sqlite3_busy_timeout(db, 5000);
        // One IMMEDIATE transaction around all 100,000 inserts makes a single commit instead of a
        // flush per row.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO results (player_id, stage_id, score_value, correct_hits, error_count,"
                           " accuracy, letters_per_minute, target_achieved, created_at)"
                           " VALUES (?, ?, ?, ?, 3, ?, ?, 0, ?)",
                           -1, &insert, nullptr);
        for (int i = 0; i < RESULTS; ++i) {
            // Hits fall in 0..239. For example, i = 1 gives 7919 % 240 = 239 hits, a score of
            // 2390, accuracy 100·239/242 ≈ 98.76 and 119.5 letters per minute.
            const int hits = (i * 7919) % 240;
            // Player ids 1 to 1,000 and stages 1 to 7 are bound in rotation, and created_at rises
            // by one second per row.
            sqlite3_bind_int(insert, 1, 1 + i % PLAYERS);
            sqlite3_bind_int(insert, 2, 1 + i % 7);
            sqlite3_bind_int(insert, 3, hits * 10);
            sqlite3_bind_int(insert, 4, hits);
            sqlite3_bind_double(insert, 5, hits == 0 ? 0.0 : 100.0 * hits / (hits + 3));
            sqlite3_bind_double(insert, 6, hits / 2.0);
            sqlite3_bind_int(insert, 7, 1'700'000'000 + i);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }

    std::filesystem::path file_;
    std::unique_ptr<SqliteStorage> storage_;
};

// Function-local static: it is built on first use by whichever benchmark runs first and shared by
// every later one. It is destroyed at program exit, which deletes the files.
BenchDatabase& database() {
    static BenchDatabase shared;
    return shared;
}

void BM_RecordResult(benchmark::State& state) {
    SqliteStorage& storage = database().storage();
    // Only thread 0 takes the commit count, before and after its loop. Set beside the iteration
    // count, this shows how many posts each commit grouped at 1 and at 16 threads.
    const std::size_t commits_before = state.thread_index() == 0 ? storage.write_commits() : 0;
    ResultInput result;
    // Parsed as 1 + ((thread * 37) % 1000): thread 0 posts for player 1 and thread 15 for player
    // 556, so each of the 16 threads uses its own player.
    result.player_id = 1 + state.thread_index() * 37 % PLAYERS;
    result.stage_id = 1;
    result.correct_hits = 90;
    result.score_value = 900;
    result.accuracy = 90.0;
    result.letters_per_minute = 45.0;
    for (auto _ : state) {
        // Stage 1 is posted with 7 as the highest stage, the same stage range the seeded results
        // use.
        benchmark::DoNotOptimize(storage.record_result(result, 1'800'000'000, 7));
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        state.counters["commits"] = static_cast<double>(storage.write_commits() - commits_before);
    }
}
// Wall time is what a poster waits, disk flushes included; per-thread CPU time would leave that
// wait out.
BENCHMARK(BM_RecordResult)->Threads(1)->Threads(16)->UseRealTime()->MinTime(2.0);

void BM_Ranking(benchmark::State& state) {
    SqliteStorage& storage = database().storage();
    // range(0) is the RankingOrder value (0, 1 or 2); a range(1) of 0 means all stages, and any
    // other value is that stage id.
    const auto order = static_cast<RankingOrder>(state.range(0));
    const std::optional<int> stage = state.range(1) == 0 ? std::nullopt : std::optional<int>(state.range(1));
    for (auto _ : state) {
        benchmark::DoNotOptimize(storage.ranking(order, stage, 50));
    }
    state.SetItemsProcessed(state.iterations());
}
// Six runs: each of the three orders, over all stages and over stage 4. The next line repeats
// order 0 over all stages on two threads.
BENCHMARK(BM_Ranking)->ArgsProduct({{0, 1, 2}, {0, 4}})->UseRealTime();
BENCHMARK(BM_Ranking)->Args({0, 0})->Threads(2)->UseRealTime();

// The first ranking after a stored result: the cache is void, so this is the database's query.
void BM_RankingAfterAResult(benchmark::State& state) {
    SqliteStorage& storage = database().storage();
    const auto order = static_cast<RankingOrder>(state.range(0));
    const std::optional<int> stage = state.range(1) == 0 ? std::nullopt : std::optional<int>(state.range(1));
    ResultInput result;
    result.player_id = 1;
    result.stage_id = 1;
    for (auto _ : state) {
        // Recording is paused out of the timing, so only the ranking that follows each post is
        // measured.
        state.PauseTiming();
        storage.record_result(result, 1'800'000'000, 7);
        state.ResumeTiming();
        benchmark::DoNotOptimize(storage.ranking(order, stage, 50));
    }
}
// A fixed 300 iterations bounds the rows this adds to the shared database, since every iteration
// stores one result (1,800 over the six runs).
BENCHMARK(BM_RankingAfterAResult)->ArgsProduct({{0, 1, 2}, {0, 4}})->Iterations(300);

void BM_TouchSession(benchmark::State& state) {
    SqliteStorage& storage = database().storage();
    std::string token(32, '\0');
    // Byte 0 set to 5 with the rest zero is the key the constructor stored for player 5. Each
    // touch at time 1,000 therefore finds a live session, and it passes a new expiry 90 days
    // later.
    token[0] = 5;
    for (auto _ : state) {
        benchmark::DoNotOptimize(storage.touch_session(token, 1'000, 1'000 + 90 * 86400));
    }
}
BENCHMARK(BM_TouchSession)->UseRealTime();

}  // namespace
}  // namespace zv::server

BENCHMARK_MAIN();
