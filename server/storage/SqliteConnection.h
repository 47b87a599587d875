#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace zv::server {

// One use of a prepared statement: binds its parameters, steps through its rows and reads their
// columns. When the use ends the statement is reset, so a finished read never keeps a read
// transaction (and with it the WAL) pinned. Every failure becomes a StorageError that names the
// database's complaint but never a bound value, so no hash or token can reach a log.
class SqliteQuery {
public:
    SqliteQuery(sqlite3* db, sqlite3_stmt* statement);
    ~SqliteQuery();
    SqliteQuery(const SqliteQuery&) = delete;
    SqliteQuery& operator=(const SqliteQuery&) = delete;

    // Binds a parameter by its 1-based position; returns the query for chaining.
    SqliteQuery& bind(int index, std::int64_t value);
    SqliteQuery& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    SqliteQuery& bind(int index, bool value) { return bind(index, static_cast<std::int64_t>(value ? 1 : 0)); }
    SqliteQuery& bind(int index, double value);
    SqliteQuery& bind_text(int index, std::string_view value);
    SqliteQuery& bind_blob(int index, std::string_view bytes);

    // Advances to the next row: true when a row is ready to read, false when the statement is done.
    bool step();
    // Runs a statement that returns no rows.
    void run();

    std::int64_t column_int64(int column) const;
    int column_int(int column) const { return static_cast<int>(column_int64(column)); }
    bool column_bool(int column) const { return column_int64(column) != 0; }
    double column_double(int column) const;
    std::string column_text(int column) const;

private:
    void _check_bind(int code) const;

    sqlite3* db_;
    sqlite3_stmt* statement_;
};

// An open connection to one SQLite file, used by one thread at a time. It compiles each SQL text
// once and keeps the prepared statement for every later call.
class SqliteConnection {
public:
    // The writer writes rows; readers only read; the checkpointer copies the WAL into the file.
    enum class Role { writer, reader, checkpointer };

    // Opens (the writer also creates) the database file and applies the connection settings:
    // WAL, synchronous=FULL, foreign keys and a busy timeout. Throws StorageError.
    SqliteConnection(const std::string& path, Role role);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Runs SQL without parameters or rows wanted (pragmas, schema scripts, transaction control).
    void execute(const char* sql);
    // A prepared statement for `sql`, ready to bind; compiled on first use and cached.
    SqliteQuery query(const char* sql);
    // A single value read by SQL without parameters (pragmas, counts); absent when it gives no row.
    std::optional<std::string> scalar_text(const char* sql);
    // True while an explicit transaction is open.
    bool in_transaction() const;
    // Calls `listener` with the WAL's length in pages after each commit of this connection, in
    // place of SQLite's own checkpoint after commit. The listener must outlive the connection.
    void on_commit(std::function<void(int wal_pages)>* listener);
    // Copies committed pages from the WAL into the database file; `restart` also waits for the
    // writer so the WAL starts over from its beginning. Returns the WAL's length in pages.
    int checkpoint(bool restart);

private:
    void _apply_settings(Role role);

    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

// How long a connection waits for another connection's lock before it gives up.
inline constexpr int SQLITE_BUSY_TIMEOUT_MS = 5000;

}  // namespace zv::server
