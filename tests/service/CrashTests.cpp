// Durability of the real program on SQLite: a result answered 2xx survives kill -9.
#include "ServerProcess.h"
#include "ServiceHarness.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <csignal>
#include <mutex>
#include <set>
#include <sys/wait.h>
#include <thread>

namespace zv::server::testing {
namespace {

// The listen address ends in port 0, so the system picks a free port and ServerProcess learns it
// from the startup line; request logging and rate limits are off, so the eight posters below are
// neither slowed nor refused.
std::vector<std::string> server_arguments(const std::string& database_url) {
    return {"--listen", "127.0.0.1:0", "--database", database_url, "--no-request-log", "--disable-rate-limits"};
}

// The first column of the first row of `sql`, as text.
std::string sqlite_text(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    // Gives the literal "prepare failed" when the statement does not compile and an empty string
    // when there is no row, so neither can pass as "ok" or "1" below.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return "prepare failed";
    std::string value;
    if (sqlite3_step(statement) == SQLITE_ROW) value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    return value;
}

TEST(CrashTest, EveryAnsweredResultSurvivesKillNine) {
    TestDatabase database(Backend::sqlite);
    auto server = std::make_unique<ServerProcess>(server_arguments(database.url()));
    const auto port = server->port();

    std::vector<TestPlayer> players;
    for (int i = 0; i < 4; ++i) {
        const std::string name = "crash" + std::to_string(i);
        const auto answer = http_request(port, "POST", "/api/auth/register",
                                         nlohmann::ordered_json{{"playerName", name}, {"password", "senha-" + name}, {"email", ""}}.dump());
        ASSERT_EQ(answer.status, 201) << answer.body;
        players.push_back({answer.json().at("playerId"), name, answer.json().at("sessionToken")});
    }

    // Each post carries a distinct hit count per player, so every answered post can be found.
    std::mutex answered_mutex;
    std::set<std::pair<std::string, int>> answered;
    std::atomic<int> next_hits[4] = {1, 1, 1, 1};
    std::atomic<bool> stop{false};
    std::vector<std::thread> posters;
    // Eight threads share four players, two per player; both threads of a player draw from the
    // same atomic counter, so each hit count goes to one post only, and a player's posts stop
    // after 2400.
    for (int t = 0; t < 8; ++t) {
        posters.emplace_back([&, t] {
            const auto& player = players[t % 4];
            while (!stop) {
                const int hits = next_hits[t % 4]++;
                if (hits > 2400) return;
                try {
                    const auto answer = http_request(port, "POST", "/api/scores", result_body(player.id, 1, hits).dump(), player.auth());
                    // Only a 200 counts as answered; a post in flight at the kill may or may not
                    // be stored, and the test makes no claim about it.
                    if (answer.status == 200) {
                        std::lock_guard lock(answered_mutex);
                        answered.emplace(player.id, hits);
                    }
                } catch (const std::exception&) {
                    return;  // the server is gone
                }
            }
        });
    }
    // Waits at most 6000 rounds of 5 ms, about 30 seconds, for 600 answered posts.
    for (int waited = 0; waited < 6000; ++waited) {
        {
            std::lock_guard lock(answered_mutex);
            if (answered.size() >= 600) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The kill comes before `stop` is set, so posters are still mid-request when the server dies;
    // they leave through the exception or the flag.
    server->stop_with(SIGKILL);
    stop = true;
    for (auto& poster : posters) poster.join();
    // After the joins no thread touches `answered`, so its size is read without the lock.
    ASSERT_GE(answered.size(), 600u);

    // A restart recovers the database; SIGTERM then ends the program cleanly.
    server = std::make_unique<ServerProcess>(server_arguments(database.url()));
    EXPECT_EQ(http_request(server->port(), "GET", "/healthz").status, 200);
    const int status = server->stop_with(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    sqlite3* db = nullptr;
    // Opened only after the restarted server has exited.
    ASSERT_EQ(sqlite3_open_v2(database.file().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite_text(db, "PRAGMA integrity_check"), "ok");
    std::size_t missing = 0;
    for (const auto& [player_id, hits] : answered) {
        const auto count = sqlite_text(db, "SELECT count(*) FROM results WHERE player_id = " + player_id +
                                               " AND correct_hits = " + std::to_string(hits));
        // Each answered result must appear exactly once: zero means it was lost, two means it was
        // stored twice.
        if (count != "1") ++missing;
    }
    sqlite3_close(db);
    EXPECT_EQ(missing, 0u) << "of " << answered.size() << " answered results";
}

// The request log of the real program: one line per request, and nothing a player would keep
// secret in it.
TEST(RequestLogTest, OneLinePerRequestWithoutSecrets) {
    TestDatabase database(Backend::sqlite);
    const TempFolder folder;
    const auto log_file = (folder.path() / "server.log").string();
    // Without --no-request-log the program logs requests, and its stderr lands in `log_file`.
    ServerProcess server({"--listen", "127.0.0.1:0", "--database", database.url()}, log_file);
    const std::string password = "senha-muito-secreta";
    const std::string email = "pessoa@exemplo.com";
    const auto registered = http_request(server.port(), "POST", "/api/auth/register",
                                         nlohmann::ordered_json{{"playerName", "Logado"}, {"password", password}, {"email", email}}.dump());
    ASSERT_EQ(registered.status, 201);
    const std::string token = registered.json().at("sessionToken");
    const std::string id = registered.json().at("playerId");
    // A wrong password, so the log must show a 401.
    http_request(server.port(), "POST", "/api/auth/login", nlohmann::ordered_json{{"playerName", "Logado"}, {"password", "errada-123"}}.dump());
    http_request(server.port(), "GET", "/api/players/" + id, {}, {{"Authorization", "Bearer " + token}});
    http_request(server.port(), "GET", "/api/highscores?limit=5&orderBy=lpm");
    // The low seven bits of the wait status hold the killing signal; zero means the program exited
    // by itself after SIGTERM.
    ASSERT_EQ(server.stop_with(SIGTERM) & 0x7f, 0);

    std::ifstream in(log_file);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each line is method, path and status followed by a space; the highscores path is expected
    // without its query string.
    const std::vector<std::string> expected_lines = {"POST /api/auth/register 201 ", "POST /api/auth/login 401 ",
                                                     "GET /api/players/" + id + " 200 ", "GET /api/highscores 200 "};
    for (const auto& expected : expected_lines)
        EXPECT_NE(log.find(expected), std::string::npos) << expected << " in:\n" << log;
    // "limit=" stands for the query string, which must stay out of the log just like the password,
    // email, token and the wrong password.
    const std::vector<std::string> secrets = {password, email, token, "errada-123", "limit="};
    for (const auto& secret : secrets)
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in:\n" << log;
}

}  // namespace
}  // namespace zv::server::testing
