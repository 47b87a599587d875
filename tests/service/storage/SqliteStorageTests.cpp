// What only the embedded database shows: its file settings, the grouping of writes into shared
// commits, and how it reads database URLs.

#include "DatabaseUrl.h"
#include "SqliteGroupWriter.h"
#include "SqliteStorage.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace zv::server {
namespace {

using testing::Backend;
using testing::TempFolder;
using testing::TestDatabase;

TEST(DatabaseUrl, ChoosesTheBackendByScheme) {
    struct Case {
        std::string url;
        DatabaseKind kind;
        std::string location;
    };
    const std::vector<Case> cases = {
        {"sqlite:/var/lib/zoviriva/zv.db", DatabaseKind::sqlite, "/var/lib/zoviriva/zv.db"},
        {"sqlite:///var/lib/zv.db", DatabaseKind::sqlite, "/var/lib/zv.db"},
        {"sqlite:relative.db", DatabaseKind::sqlite, "relative.db"},
        {"/home/ana/.local/share/zoviriva/zv.db", DatabaseKind::sqlite, "/home/ana/.local/share/zoviriva/zv.db"},
        {"file:odd?mode=memory", DatabaseKind::sqlite, "file:odd?mode=memory"},  // taken literally
        {"postgresql://zv:secret@db:5432/zoviriva", DatabaseKind::postgres, "postgresql://zv:secret@db:5432/zoviriva"},
        {"postgres://db/zoviriva?sslmode=require", DatabaseKind::postgres, "postgres://db/zoviriva?sslmode=require"},
    };
    for (const Case& c : cases) {
        const DatabaseTarget target = parse_database_url(c.url);
        EXPECT_EQ(target.kind, c.kind) << c.url;
        EXPECT_EQ(target.location, c.location) << c.url;
    }
}

TEST(DatabaseUrl, RefusesWhatItCannotOpenWithoutRepeatingTheUrl) {
    for (const std::string url : {"", "sqlite:", "sqlite://", ":memory:", "sqlite::memory:", "mysql://zv:secret@db/zv"}) {
        try {
            parse_database_url(url);
            ADD_FAILURE() << "accepted " << url;
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string(error.what()).find("secret"), std::string::npos) << error.what();
        }
    }
    EXPECT_THROW(open_storage("mysql://db/zv"), std::invalid_argument);
}

TEST(SqliteStorage, KeepsItsFileInWalMode) {
    TestDatabase database(Backend::sqlite);
    const auto storage = database.open();
    EXPECT_EQ(database.scalar("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(database.scalar("PRAGMA integrity_check"), "ok");
}

TEST(SqliteStorage, ReportsAFolderThatDoesNotExist) {
    TempFolder folder;
    const auto missing = folder.path() / "no-such-folder" / "zv.db";
    try {
        open_storage("sqlite:" + missing.string());
        FAIL() << "opened a database in a missing folder";
    } catch (const StorageError& error) {
        EXPECT_NE(std::string(error.what()).find(missing.string()), std::string::npos) << error.what();
    }
}

// How SQLite means to run `sql`: the details of its plan, joined by " | ".
std::string query_plan(const std::filesystem::path& file, const std::string& sql) {
    SqliteConnection db(file.string(), SqliteConnection::Role::reader);
    const std::string explain = "EXPLAIN QUERY PLAN " + sql;
    auto query = db.query(explain.c_str());
    std::string plan;
    while (query.step()) {
        plan += query.column_text(3) + " | ";
    }
    return plan;
}

TEST(SqliteStorage, RankingsReadOnlyTheRowsTheyReturn) {
    TestDatabase database(Backend::sqlite);
    const auto storage = database.open();
    // The plan must walk an index in ranking order: no temporary sort of the whole table.
    for (const std::string order : {"score_value", "letters_per_minute", "accuracy"}) {
        for (const std::string filter : {"", "WHERE r.stage_id = 3 "}) {
            const std::string plan = query_plan(database.file(), "SELECT p.name FROM results AS r CROSS JOIN players AS p"
                                                                 " ON p.id = r.player_id " + filter + "ORDER BY r." +
                                                                 order + " DESC, r.id LIMIT 50");
            EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
            EXPECT_NE(plan.find("USING INDEX results_by_"), std::string::npos) << plan;
        }
    }
}

// A table and a writer over it, for watching how units share transactions.
class GroupWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto connection = std::make_unique<SqliteConnection>(file_.string(), SqliteConnection::Role::writer);
        connection->execute("CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT NOT NULL UNIQUE)");
        writer_ = std::make_unique<SqliteGroupWriter>(std::move(connection));
    }

    void insert(const std::string& text) {
        writer_->run([&](SqliteConnection& db) { db.query("INSERT INTO notes (text) VALUES (?)").bind_text(1, text).run(); });
    }

    std::string notes() {
        SqliteConnection reader(file_.string(), SqliteConnection::Role::reader);
        return reader.scalar_text("SELECT COALESCE(group_concat(text, ','), '') FROM (SELECT text FROM notes ORDER BY id)")
            .value_or("");
    }

    TempFolder folder_;
    std::filesystem::path file_ = folder_.path() / "notes.db";
    std::unique_ptr<SqliteGroupWriter> writer_;
};

TEST_F(GroupWriterTest, AFailingUnitIsUndoneAloneInsideASharedCommit) {
    // The first unit holds the writer long enough for the next three to queue up behind it.
    std::thread slow([&] {
        writer_->run([&](SqliteConnection& db) {
            db.query("INSERT INTO notes (text) VALUES ('first')").run();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        });
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::size_t commits_before = writer_->commits();

    std::thread before([&] { insert("before"); });
    std::thread failing([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_THROW(writer_->run([&](SqliteConnection& db) {
            db.query("INSERT INTO notes (text) VALUES ('doomed')").run();
            throw std::runtime_error("changed its mind");
        }),
                     std::runtime_error);
    });
    std::thread after([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        insert("after");
    });
    for (std::thread* thread : {&slow, &before, &failing, &after}) {
        thread->join();
    }
    EXPECT_EQ(notes(), "first,before,after");
    // The three queued units shared one transaction.
    EXPECT_EQ(writer_->commits(), commits_before + 2);
}

TEST_F(GroupWriterTest, ADatabaseErrorReachesOnlyItsCaller) {
    insert("one");
    EXPECT_THROW(insert("one"), StorageError);  // the UNIQUE constraint
    insert("two");
    EXPECT_EQ(notes(), "one,two");
}

TEST_F(GroupWriterTest, FinishesQueuedWorkBeforeStopping) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] { insert(std::string("n").append(std::to_string(i))); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    writer_.reset();
    SqliteConnection reader(file_.string(), SqliteConnection::Role::reader);
    EXPECT_EQ(reader.scalar_text("SELECT COUNT(*) FROM notes"), "8");
}

TEST(SqliteStorage, CopiesTheWalIntoTheFileWhileOpen) {
    TestDatabase database(Backend::sqlite);
    SqliteStorage storage(database.file().string());
    const auto player = storage.create_player(NewPlayer{"Ana", "ana", "", std::string(200, 'h')},
                                              SessionGrant{std::string(32, 's'), 1000}, 0);
    ASSERT_TRUE(player.has_value());
    const auto file_size_at_start = std::filesystem::file_size(database.file());
    // Each commit appends its pages to the WAL; a few hundred cross the checkpoint threshold.
    ResultInput result;
    result.player_id = player->player_id;
    for (int i = 0; i < 2 * SqliteCheckpointer::CHECKPOINT_PAGES / 5; ++i) {
        result.score_value = i;
        storage.record_result(result, i, 7);
    }
    bool copied = false;
    for (int wait = 0; wait < 100 && !copied; ++wait) {
        copied = std::filesystem::file_size(database.file()) > file_size_at_start;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(copied) << "the database file did not grow while the WAL did";
}

// Posts results from several threads until killed, reporting each result's score on `report`
// only once record_result has returned for it.
[[noreturn]] void post_until_killed(const std::string& path, int report) {
    SqliteStorage storage(path);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&storage, report, t] {
            const auto player = storage.create_player(
                NewPlayer{std::string("p").append(std::to_string(t)), std::string("p").append(std::to_string(t)), "", "hash"},
                SessionGrant{std::string(31, 'k') + static_cast<char>('a' + t), 1000}, 0);
            ResultInput result;
            result.player_id = player->player_id;
            for (std::int64_t i = 0;; ++i) {
                result.score_value = t * 1'000'000 + i;
                storage.record_result(result, 0, 7);
                if (::write(report, &result.score_value, sizeof result.score_value) != sizeof result.score_value) {
                    std::_Exit(3);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::_Exit(0);
}

TEST(SqliteStorage, EveryAnsweredResultSurvivesAKill) {
    TestDatabase database(Backend::sqlite);
    open_storage(database.url()).reset();  // the schema exists before the burst
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipe_ends[0]);
        post_until_killed(database.file().string(), pipe_ends[1]);
    }
    ::close(pipe_ends[1]);
    std::vector<std::int64_t> answered;
    std::int64_t score = 0;
    while (answered.size() < 300 && ::read(pipe_ends[0], &score, sizeof score) == sizeof score) {
        answered.push_back(score);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    while (::read(pipe_ends[0], &score, sizeof score) == sizeof score) {
        answered.push_back(score);  // answers given just before the kill
    }
    ::close(pipe_ends[0]);
    ASSERT_GE(answered.size(), 300u);

    const auto storage = open_storage(database.url());
    EXPECT_EQ(database.scalar("PRAGMA integrity_check"), "ok");
    std::size_t missing = 0;
    for (std::int64_t answered_score : answered) {
        if (database.scalar("SELECT COUNT(*) FROM results WHERE score_value = " + std::to_string(answered_score)) != "1") {
            ++missing;
        }
    }
    EXPECT_EQ(missing, 0u) << "of " << answered.size() << " answered results";
}

TEST(SqliteStorage, StaysIntactUnderConcurrentResults) {
    TestDatabase database(Backend::sqlite);
    SqliteStorage storage(database.file().string());
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 16; ++i) {
        const auto player = storage.create_player(
            NewPlayer{std::string("p").append(std::to_string(i)), std::string("p").append(std::to_string(i)), "", "hash"},
            SessionGrant{std::string(31, 'x') + static_cast<char>('a' + i), 1000}, 0);
        ASSERT_TRUE(player.has_value());
        ids.push_back(player->player_id);
    }
    std::vector<std::thread> threads;
    for (std::int64_t id : ids) {
        threads.emplace_back([&storage, id] {
            for (int i = 0; i < 20; ++i) {
                ResultInput result;
                result.player_id = id;
                result.stage_id = 1;
                storage.record_result(result, i, 7);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(database.scalar("SELECT COUNT(*) FROM results"), "320");
    EXPECT_EQ(database.scalar("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(database.scalar("SELECT COUNT(*) FROM pragma_foreign_key_check"), "0");
}

}  // namespace
}  // namespace zv::server
