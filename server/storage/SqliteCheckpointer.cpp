#include "SqliteCheckpointer.h"

#include "Storage.h"

#include <cstdio>

namespace zv::server {

SqliteCheckpointer::SqliteCheckpointer(const std::string& path)
    : connection_(std::make_unique<SqliteConnection>(path, SqliteConnection::Role::checkpointer)),
      listener_([this](int wal_pages) {
          if (wal_pages < CHECKPOINT_PAGES) {
              return;
          }
          {
              const std::lock_guard lock(mutex_);
              wal_pages_ = wal_pages;
          }
          wanted_.notify_one();
      }),
      thread_([this] { _loop(); }) {}

SqliteCheckpointer::~SqliteCheckpointer() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wanted_.notify_one();
    thread_.join();
    try {
        connection_->checkpoint(false);
    } catch (const StorageError&) {
        // The WAL stays; the next open carries on from it.
    }
}

void SqliteCheckpointer::_loop() {
    for (;;) {
        int wal_pages = 0;
        {
            std::unique_lock lock(mutex_);
            wanted_.wait(lock, [this] { return stopping_ || wal_pages_ > 0; });
            if (stopping_) {
                return;
            }
            wal_pages = wal_pages_;
            wal_pages_ = 0;
        }
        _copy(wal_pages);
    }
}

void SqliteCheckpointer::_copy(int wal_pages) {
    try {
        connection_->checkpoint(wal_pages >= RESTART_PAGES);
    } catch (const StorageError& error) {
        // A failed copy loses nothing: the pages stay in the WAL and the next commit asks again.
        std::fprintf(stderr, "storage: %s\n", error.what());
    }
}

}  // namespace zv::server
