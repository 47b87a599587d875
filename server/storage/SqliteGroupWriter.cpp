#include "SqliteGroupWriter.h"

#include "Storage.h"

#include <algorithm>
#include <utility>

namespace zv::server {

SqliteGroupWriter::SqliteGroupWriter(std::unique_ptr<SqliteConnection> connection)
    : connection_(std::move(connection)), thread_([this] { _loop(); }) {}

SqliteGroupWriter::~SqliteGroupWriter() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_ready_.notify_one();
    thread_.join();
}

void SqliteGroupWriter::run(const std::function<void(SqliteConnection&)>& work) {
    Job job;
    job.work = &work;
    std::unique_lock lock(mutex_);
    queue_.push_back(&job);
    work_ready_.notify_one();
    work_done_.wait(lock, [&job] { return job.done; });
    if (job.error) {
        std::rethrow_exception(job.error);
    }
}

std::size_t SqliteGroupWriter::commits() const {
    const std::lock_guard lock(mutex_);
    return commits_;
}

void SqliteGroupWriter::_loop() {
    std::vector<Job*> batch;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            work_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) {
                return;  // stopping, and nothing is left to write
            }
            _gather(lock);
            while (!queue_.empty() && batch.size() < MAX_BATCH) {
                batch.push_back(queue_.front());
                queue_.pop_front();
            }
        }
        _run_batch(batch);
        {
            const std::lock_guard lock(mutex_);
            batch_before_last_ = last_batch_;
            last_batch_ = batch.size();
            for (Job* job : batch) {
                job->done = true;
            }
        }
        work_done_.notify_all();
        batch.clear();
    }
}

void SqliteGroupWriter::_gather(std::unique_lock<std::mutex>& lock) {
    // The callers of the last two batches are likely on their way back with their next unit;
    // a batch split in two halves the rate, since each half waits for a flush of its own.
    const std::size_t expected = std::min(MAX_BATCH, last_batch_ + batch_before_last_);
    const auto deadline = std::chrono::steady_clock::now() + GATHER_LIMIT;
    while (!stopping_ && queue_.size() < expected) {
        const std::size_t seen = queue_.size();
        const auto until = std::min(deadline, std::chrono::steady_clock::now() + GATHER_QUIET);
        work_ready_.wait_until(lock, until, [&] { return stopping_ || queue_.size() > seen; });
        if (queue_.size() == seen) {
            return;  // quiet, or waited long enough
        }
    }
}

void SqliteGroupWriter::_run_batch(std::vector<Job*>& batch) {
    SqliteConnection& db = *connection_;
    try {
        db.query("BEGIN IMMEDIATE").run();
        for (Job* job : batch) {
            _run_in_savepoint(*job);
        }
        db.query("COMMIT").run();
        const std::lock_guard lock(mutex_);
        ++commits_;
    } catch (...) {
        // Nothing of this batch reached the disk: every caller learns so, even those whose own
        // work went well.
        const std::exception_ptr failure = std::current_exception();
        if (db.in_transaction()) {
            try {
                db.execute("ROLLBACK");
            } catch (...) {
                // The connection already ended the transaction itself (a full disk, an I/O error).
            }
        }
        for (Job* job : batch) {
            job->error = failure;
        }
    }
}

void SqliteGroupWriter::_run_in_savepoint(Job& job) {
    SqliteConnection& db = *connection_;
    db.query("SAVEPOINT unit").run();
    try {
        (*job.work)(db);
    } catch (...) {
        job.error = std::current_exception();
        // Undoes this unit alone; if even that fails the whole batch is abandoned by the caller.
        db.query("ROLLBACK TO unit").run();
    }
    db.query("RELEASE unit").run();
}

}  // namespace zv::server
