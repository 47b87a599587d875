#pragma once

#include "SqliteConnection.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zv::server {

// Read-only connections to one SQLite file, lent to one thread at a time. In WAL mode readers
// never wait for the writer, so rankings and sign-ins run beside the group commit and beside
// each other. The pool grows to the number of threads that read at once and keeps the
// connections (with their prepared statements) for later reads.
class SqliteReadPool {
public:
    // A borrowed connection; goes back to the pool when the lease ends.
    class Lease {
    public:
        Lease(SqliteReadPool& pool, std::unique_ptr<SqliteConnection> connection);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        SqliteConnection& operator*() { return *connection_; }
        SqliteConnection* operator->() { return connection_.get(); }

    private:
        SqliteReadPool& pool_;
        std::unique_ptr<SqliteConnection> connection_;
    };

    explicit SqliteReadPool(std::string path);

    // An idle connection, or a new one when all are in use. Throws StorageError.
    Lease acquire();

private:
    void _give_back(std::unique_ptr<SqliteConnection> connection);

    std::string path_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<SqliteConnection>> idle_;
};

}  // namespace zv::server
