#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

struct pg_conn;
struct pg_result;

namespace zv::server {

// The parameters of one statement, sent apart from its SQL text so that no value can ever change
// what the statement does. Numbers and texts travel in text form, byte strings in binary form.
class PgParams {
public:
    PgParams& add(std::int64_t value);
    PgParams& add(int value) { return add(static_cast<std::int64_t>(value)); }
    PgParams& add(bool value);
    PgParams& add(double value);
    PgParams& add_text(std::string_view value);
    PgParams& add_bytes(std::string_view bytes);

    int size() const { return static_cast<int>(values_.size()); }
    const char* const* values() const;
    const int* lengths() const { return lengths_.data(); }
    const int* formats() const { return formats_.data(); }

private:
    PgParams& _push(std::string value, int format);

    std::vector<std::string> values_;
    std::vector<int> lengths_;
    std::vector<int> formats_;
    mutable std::vector<const char*> pointers_;
};

// The rows of one statement, read by row and column in text form.
class PgResult {
public:
    explicit PgResult(pg_result* result);
    ~PgResult();
    PgResult(PgResult&& other) noexcept;
    PgResult& operator=(PgResult&&) = delete;
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;

    int rows() const;
    bool empty() const { return rows() == 0; }
    std::string text(int row, int column) const;
    std::int64_t int64(int row, int column) const;
    int integer(int row, int column) const { return static_cast<int>(int64(row, column)); }
    double real(int row, int column) const;
    bool boolean(int row, int column) const;

private:
    pg_result* result_;
};

// One libpq connection, used by one thread at a time. Failures become StorageError with the
// server's primary message only: its detail line may quote the values of a row (a token hash in
// a duplicate key), so it never reaches an exception or a log.
class PgConnection {
public:
    // Connects to `url`. Throws StorageError; the message never holds the URL or its password.
    explicit PgConnection(const std::string& url);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Runs one parameterised statement.
    PgResult exec(const char* sql, const PgParams& params = PgParams());
    // Runs a script of statements without parameters (schema migrations, transaction control).
    void exec_script(std::string_view sql);
    // True while the connection is open and outside any transaction: fit to be lent again.
    bool reusable();
    // Starts counting the statements of a new borrower.
    void begin_use() { statements_done_ = 0; }
    // True when the connection was found dead by the borrower's first statement: nothing of the
    // borrower's work reached the database, so it may be done again on a fresh connection.
    bool lost_before_use() const;

private:
    PgResult _check(pg_result* result, const char* what);

    pg_conn* connection_ = nullptr;
    int statements_done_ = 0;
};

// Runs `work` in a transaction on `db`: committed when it returns, rolled back when it throws.
template <typename Work>
auto in_transaction(PgConnection& db, Work&& work) -> decltype(work()) {
    db.exec_script("BEGIN");
    try {
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            db.exec_script("COMMIT");
        } else {
            auto value = work();
            db.exec_script("COMMIT");
            return value;
        }
    } catch (...) {
        try {
            db.exec_script("ROLLBACK");
        } catch (...) {
            // A lost connection ended the transaction already; the pool drops it.
        }
        throw;
    }
}

// A small pool of connections to one PostgreSQL database. Connections are opened when first
// needed, up to `max_size`; a caller waits for a free one beyond that, so a burst of requests
// cannot exhaust the server's connection slots. A connection left broken or inside a transaction
// is closed instead of lent again.
class PgConnectionPool {
public:
    // A borrowed connection; returns to the pool when the lease ends.
    class Lease {
    public:
        Lease(PgConnectionPool& pool, std::unique_ptr<PgConnection> connection);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        PgConnection& operator*() { return *connection_; }
        PgConnection* operator->() { return connection_.get(); }

    private:
        PgConnectionPool& pool_;
        std::unique_ptr<PgConnection> connection_;
    };

    PgConnectionPool(std::string url, std::size_t max_size);

    // A free connection, opening one when none is idle and the pool has room. Throws StorageError.
    Lease acquire();
    // Closes every idle connection: after one was found dead, the others likely are too.
    void discard_idle();

private:
    void _give_back(std::unique_ptr<PgConnection> connection);

    std::string url_;
    std::size_t max_size_;
    std::size_t open_ = 0;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<PgConnection>> idle_;
};

}  // namespace zv::server
