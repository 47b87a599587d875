#include "SqliteConnection.h"

#include "Storage.h"

#include <sqlite3.h>

#include <memory>
#include <string>

namespace zv::server {

namespace {

// The message of a failed call, with the database's own words but none of the bound values.
StorageError sqlite_failure(sqlite3* db, std::string_view what) {
    std::string message = "SQLite ";
    message += what;
    message += ": ";
    // sqlite3_open_v2 leaves the handle null only when it could not allocate one.
    message += db != nullptr ? sqlite3_errmsg(db) : "out of memory";
    return StorageError(message);
}

}  // namespace

SqliteQuery::SqliteQuery(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}

SqliteQuery::~SqliteQuery() {
    // Resetting ends any read transaction the statement held; clearing the bindings keeps the next
    // use of the cached statement from inheriting these values.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

void SqliteQuery::_check_bind(int code) const {
    if (code != SQLITE_OK) {
        throw sqlite_failure(db_, "bind failed");
    }
}

SqliteQuery& SqliteQuery::bind(int index, std::int64_t value) {
    _check_bind(sqlite3_bind_int64(statement_, index, value));
    return *this;
}

SqliteQuery& SqliteQuery::bind(int index, double value) {
    _check_bind(sqlite3_bind_double(statement_, index, value));
    return *this;
}

SqliteQuery& SqliteQuery::bind_text(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because the string_view need not outlive the
    // bind.
    _check_bind(sqlite3_bind_text64(statement_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

SqliteQuery& SqliteQuery::bind_blob(int index, std::string_view bytes) {
    _check_bind(sqlite3_bind_blob64(statement_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
    return *this;
}

bool SqliteQuery::step() {
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW) {
        return true;
    }
    if (code == SQLITE_DONE) {
        return false;
    }
    // Any other code, including SQLITE_BUSY after the busy timeout, throws.
    throw sqlite_failure(db_, "statement failed");
}

void SqliteQuery::run() {
    while (step()) {
    }
}

std::int64_t SqliteQuery::column_int64(int column) const { return sqlite3_column_int64(statement_, column); }

double SqliteQuery::column_double(int column) const { return sqlite3_column_double(statement_, column); }

std::string SqliteQuery::column_text(int column) const {
    const auto* text = sqlite3_column_text(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    // A NULL column gives a null pointer and reads as an empty string; the size is taken after the
    // text so it counts the same UTF-8 bytes.
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size))
                           : std::string();
}

SqliteConnection::SqliteConnection(const std::string& path, Role role) {
    // Each connection belongs to one thread at a time, so SQLite's own per-connection mutex is
    // pure overhead; URI names stay off so a path is always taken literally.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (role == Role::writer ? SQLITE_OPEN_CREATE : 0);
    const int code = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (code != SQLITE_OK) {
        // The message is read before closing, since it comes from the handle; a failed open can
        // still return a handle that must be closed.
        StorageError error = sqlite_failure(db_, "cannot open \"" + path + "\"");
        sqlite3_close(db_);
        db_ = nullptr;
        throw error;
    }
    try {
        // A constructor that throws runs no destructor, so the handle is closed here.
        _apply_settings(role);
    } catch (...) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

SqliteConnection::~SqliteConnection() {
    for (auto& [sql, statement] : statements_) {
        sqlite3_finalize(statement);
    }
    sqlite3_close(db_);
}

void SqliteConnection::_apply_settings(Role role) {
    sqlite3_busy_timeout(db_, SQLITE_BUSY_TIMEOUT_MS);
    sqlite3_extended_result_codes(db_, 1);
    execute("PRAGMA foreign_keys = ON");
    // Readers stop here: query_only rejects writes and the WAL setting below is left to the
    // writer.
    if (role == Role::reader) {
        execute("PRAGMA query_only = ON");
        return;
    }
    if (role == Role::writer) {
        const auto mode = scalar_text("PRAGMA journal_mode = WAL");
        if (!mode || *mode != "wal") {
            throw StorageError("SQLite refused write-ahead logging for this database");
        }
    }
    // FULL flushes the WAL on every commit, so a result the service confirmed survives a power
    // loss, and makes checkpoints flush the database file before the WAL is reused.
    execute("PRAGMA synchronous = FULL");
}

void SqliteConnection::execute(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        // The message from sqlite3_exec is allocated by SQLite and must be freed with
        // sqlite3_free, which accepts null.
        std::string text = message != nullptr ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        throw StorageError("SQLite statement failed: " + text);
    }
}

SqliteQuery SqliteConnection::query(const char* sql) {
    // The map key copies the SQL text, so the caller's pointer need not stay valid.
    auto found = statements_.find(sql);
    if (found == statements_.end()) {
        sqlite3_stmt* statement = nullptr;
        // A failed prepare caches nothing, so the next call tries again.
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
            throw sqlite_failure(db_, "cannot prepare a statement");
        }
        found = statements_.emplace(sql, statement).first;
    }
    return SqliteQuery(db_, found->second);
}

std::optional<std::string> SqliteConnection::scalar_text(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) {
        throw sqlite_failure(db_, "cannot prepare a statement");
    }
    // use is destroyed before owner, so the statement is reset before it is finalized.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owner(statement, &sqlite3_finalize);
    SqliteQuery use(db_, statement);
    if (use.step()) {
        return use.column_text(0);
    }
    return std::nullopt;
}

// SQLite reports autocommit as zero between BEGIN and COMMIT or ROLLBACK.
bool SqliteConnection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

void SqliteConnection::on_commit(std::function<void(int wal_pages)>* listener) {
    // A lambda without captures converts to the C callback; the context is the listener pointer
    // and pages is the WAL's length in frames.
    sqlite3_wal_hook(
        db_,
        [](void* context, sqlite3*, const char*, int pages) {
            (*static_cast<std::function<void(int)>*>(context))(pages);
            return SQLITE_OK;
        },
        listener);
}

int SqliteConnection::checkpoint(bool restart) {
    int wal_pages = 0;
    int copied = 0;
    const int code = sqlite3_wal_checkpoint_v2(db_, nullptr, restart ? SQLITE_CHECKPOINT_RESTART : SQLITE_CHECKPOINT_PASSIVE,
                                               &wal_pages, &copied);
    // SQLITE_BUSY means the checkpoint could not finish because another connection held the
    // database; the uncopied pages stay in the WAL and the next call copies them.
    if (code != SQLITE_OK && code != SQLITE_BUSY) {
        throw sqlite_failure(db_, "checkpoint failed");
    }
    // The WAL's length is returned, not the number of pages copied.
    return wal_pages;
}

}  // namespace zv::server
