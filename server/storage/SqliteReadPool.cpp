/*
 * Lends read-only connections: acquire reuses an idle one or opens a new one, and a Lease gives it
 * back to the idle list when it ends.
 */
#include "SqliteReadPool.h"

#include <utility>

namespace zv::server {

SqliteReadPool::Lease::Lease(SqliteReadPool& pool, std::unique_ptr<SqliteConnection> connection)
    : pool_(pool), connection_(std::move(connection)) {}

// The pool must outlive every lease it hands out.
SqliteReadPool::Lease::~Lease() { pool_._give_back(std::move(connection_)); }

SqliteReadPool::SqliteReadPool(std::string path) : path_(std::move(path)) {}

SqliteReadPool::Lease SqliteReadPool::acquire() {
    {
        const std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            // The most recently returned connection is reused first.
            auto connection = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(connection));
        }
    }
    // Opening takes a moment; it happens outside the lock so other readers are not held up.
    return Lease(*this, std::make_unique<SqliteConnection>(path_, SqliteConnection::Role::reader));
}

void SqliteReadPool::_give_back(std::unique_ptr<SqliteConnection> connection) {
    const std::lock_guard lock(mutex_);
    idle_.push_back(std::move(connection));
}

}  // namespace zv::server
