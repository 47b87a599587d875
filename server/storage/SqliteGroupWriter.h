#pragma once

#include "SqliteConnection.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zv::server {

// The single writer of an SQLite database. Callers on any thread hand it a unit of work; its own
// thread takes every unit that is waiting, runs them in one BEGIN IMMEDIATE transaction, each in
// a savepoint of its own so that a failing unit is undone alone, commits once and only then wakes
// the callers. Under load many durable writes thus share one flush of the log, which is what
// makes a high rate of confirmed writes possible with synchronous=FULL. Units run in the order
// they arrived, so rules that depend on earlier writes (a stage unlocked by the result before)
// see them.
class SqliteGroupWriter {
public:
    // At most this many units share one transaction, so one commit never grows without bound.
    static constexpr std::size_t MAX_BATCH = 512;
    // Before a commit the writer lets the callers of the last batches rejoin for at most this
    // long: a flush costs milliseconds, so waiting a fraction of one to fill the batch pays.
    static constexpr std::chrono::microseconds GATHER_LIMIT{1000};
    // ...and stops waiting as soon as no unit arrived for this long.
    static constexpr std::chrono::microseconds GATHER_QUIET{200};

    explicit SqliteGroupWriter(std::unique_ptr<SqliteConnection> connection);
    // Finishes every unit already handed in, then stops the thread.
    ~SqliteGroupWriter();
    SqliteGroupWriter(const SqliteGroupWriter&) = delete;
    SqliteGroupWriter& operator=(const SqliteGroupWriter&) = delete;

    // Runs `work` inside a write transaction and returns once that transaction is on disk.
    // Rethrows what `work` threw (its changes are then undone); throws StorageError when the
    // transaction could not be begun or committed.
    void run(const std::function<void(SqliteConnection&)>& work);

    // The number of transactions committed so far; lets tests and benchmarks see the grouping.
    std::size_t commits() const;

private:
    struct Job {
        const std::function<void(SqliteConnection&)>* work = nullptr;
        std::exception_ptr error;
        bool done = false;
    };

    void _loop();
    void _gather(std::unique_lock<std::mutex>& lock);
    void _run_batch(std::vector<Job*>& batch);
    void _run_in_savepoint(Job& job);

    std::unique_ptr<SqliteConnection> connection_;
    mutable std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable work_done_;
    std::deque<Job*> queue_;
    std::size_t commits_ = 0;
    std::size_t last_batch_ = 0;
    std::size_t batch_before_last_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace zv::server
