#pragma once

#include "SqliteConnection.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace zv::server {

// Copies the WAL back into the database file on a thread and connection of its own. SQLite
// would otherwise do this inside the commit that crosses the WAL's size limit, and every caller
// waiting on that commit would wait for the copy and its flush as well. Here the writer only
// signals that the WAL has grown; commits go on while the copy runs. When steady writing keeps
// the WAL from ever starting over, a restarting checkpoint (which briefly waits for the writer)
// keeps the file from growing without bound.
class SqliteCheckpointer {
public:
    // WAL pages (of 4 KiB) after which a copy starts.
    static constexpr int CHECKPOINT_PAGES = 1000;
    // WAL pages after which the copy waits for the writer so that the WAL starts over.
    static constexpr int RESTART_PAGES = 8000;

    explicit SqliteCheckpointer(const std::string& path);
    // Makes a last copy and stops.
    ~SqliteCheckpointer();
    SqliteCheckpointer(const SqliteCheckpointer&) = delete;
    SqliteCheckpointer& operator=(const SqliteCheckpointer&) = delete;

    // The listener to install on the writer connection (SqliteConnection::on_commit).
    std::function<void(int wal_pages)>* commit_listener() { return &listener_; }

private:
    void _loop();
    void _copy(int wal_pages);

    std::unique_ptr<SqliteConnection> connection_;
    std::function<void(int)> listener_;
    std::mutex mutex_;
    std::condition_variable wanted_;
    int wal_pages_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace zv::server
