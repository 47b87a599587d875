/*
 * Wraps libpq for the storage layer. PgParams lays statement parameters out in the parallel value,
 * length and format arrays that PQexecParams takes; PgConnection runs statements, turns any non-OK
 * status into StorageError and counts successes since its borrower began; PgResult owns each
 * PGresult and parses its text cells. PgConnectionPool lends connections through Lease, which
 * calls begin_use on creation and hands the connection to _give_back on destruction. open_ counts
 * connections lent, idle or being opened, stays at or below max_size_, and changes only under
 * mutex_, with freed_ waking waiters.
 */
#include "PostgresConnection.h"

#include "Storage.h"

#include <libpq-fe.h>

#include <charconv>
#include <string>
#include <utility>

namespace zv::server {

namespace {

constexpr const char* DEFAULT_CONNECT_TIMEOUT_SECONDS = "10";

// Notices ("relation already exists, skipping") are expected chatter, not news for the log.
void ignore_notice(void*, const PGresult*) {}

// A null connection gets its own message because PQerrorMessage cannot be read from it; libpq's
// messages end in a newline, trimmed here so they fit in one log line.
std::string connection_message(PGconn* connection) {
    std::string message = connection != nullptr ? PQerrorMessage(connection) : "out of memory";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
        message.pop_back();
    }
    return message;
}

// The server's primary message and SQLSTATE; the detail and the query text are left out.
std::string statement_message(PGconn* connection, const PGresult* result) {
    // The field is absent when there is no result, so the connection's message is used instead;
    // otherwise the text reads like: duplicate key value violates unique constraint
    // "sessions_pkey" (SQLSTATE 23505).
    const char* primary = result != nullptr ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    if (primary == nullptr) {
        return connection_message(connection);
    }
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    return std::string(primary) + (state != nullptr ? std::string(" (SQLSTATE ") + state + ")" : std::string());
}

// The whole field must be consumed: "42" gives 42, while "42.5" read as an integer stops at the
// dot and throws, as does an empty field, which is how PQgetvalue shows NULL.
template <typename Number>
Number parse_number(const char* text, std::size_t size) {
    Number value{};
    const auto [end, error] = std::from_chars(text, text + size, value);
    if (error != std::errc() || end != text + size) {
        throw StorageError("PostgreSQL returned a value that is not a number");
    }
    return value;
}

}  // namespace

// The three vectors grow together, so entry i describes parameter $(i+1) in the order of the add
// calls; the length is taken before the string is moved away.
PgParams& PgParams::_push(std::string value, int format) {
    lengths_.push_back(static_cast<int>(value.size()));
    values_.push_back(std::move(value));
    formats_.push_back(format);
    return *this;
}

PgParams& PgParams::add(std::int64_t value) { return _push(std::to_string(value), 0); }

PgParams& PgParams::add(bool value) { return _push(value ? "true" : "false", 0); }

PgParams& PgParams::add(double value) {
    // The shortest text that reads back as the same double, whatever the process's locale.
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return _push(std::string(buffer, error == std::errc() ? end : buffer), 0);
}

PgParams& PgParams::add_text(std::string_view value) { return _push(std::string(value), 0); }

// Format 1 sends the bytes as they are, zero bytes included, with their length from lengths_;
// text-format values rely on the terminator that c_str supplies.
PgParams& PgParams::add_bytes(std::string_view bytes) { return _push(std::string(bytes), 1); }

// Pointers are rebuilt on every call because values_ may reallocate on each add; they stay valid
// until the next add or the object's destruction.
const char* const* PgParams::values() const {
    pointers_.clear();
    for (const std::string& value : values_) {
        pointers_.push_back(value.c_str());
    }
    return pointers_.data();
}

PgResult::PgResult(pg_result* result) : result_(result) {}

PgResult::~PgResult() { PQclear(result_); }

PgResult::PgResult(PgResult&& other) noexcept : result_(std::exchange(other.result_, nullptr)) {}

int PgResult::rows() const { return PQntuples(result_); }

std::string PgResult::text(int row, int column) const {
    return std::string(PQgetvalue(result_, row, column), static_cast<std::size_t>(PQgetlength(result_, row, column)));
}

std::int64_t PgResult::int64(int row, int column) const {
    return parse_number<std::int64_t>(PQgetvalue(result_, row, column),
                                      static_cast<std::size_t>(PQgetlength(result_, row, column)));
}

double PgResult::real(int row, int column) const {
    return parse_number<double>(PQgetvalue(result_, row, column),
                                static_cast<std::size_t>(PQgetlength(result_, row, column)));
}

bool PgResult::boolean(int row, int column) const { return PQgetvalue(result_, row, column)[0] == 't'; }

PgConnection::PgConnection(const std::string& url) {
    // libpq waits for an unreachable host as long as TCP does (minutes) unless told otherwise;
    // the URL's own connect_timeout, coming later, still wins.
    const char* const keywords[] = {"connect_timeout", "dbname", nullptr};
    const char* const values[] = {DEFAULT_CONNECT_TIMEOUT_SECONDS, url.c_str(), nullptr};
    // expand_dbname = 1 makes libpq read the dbname value as a full connection string or URI.
    connection_ = PQconnectdbParams(keywords, values, 1);
    if (connection_ == nullptr || PQstatus(connection_) != CONNECTION_OK) {
        const std::string message = connection_message(connection_);
        PQfinish(connection_);
        connection_ = nullptr;
        throw StorageError("cannot connect to PostgreSQL: " + message);
    }
    PQsetNoticeReceiver(connection_, &ignore_notice, nullptr);
}

PgConnection::~PgConnection() { PQfinish(connection_); }

// Wrapping the result first means it is cleared even when the check throws. Only successes are
// counted, which lost_before_use relies on.
PgResult PgConnection::_check(pg_result* raw, const char* what) {
    PgResult result(raw);
    const ExecStatusType status = raw != nullptr ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        throw StorageError(std::string("PostgreSQL ") + what + " failed: " + statement_message(connection_, raw));
    }
    ++statements_done_;
    return result;
}

// Null parameter types let the server infer each type from the statement; the final 0 asks for
// text results, the only form PgResult reads.
PgResult PgConnection::exec(const char* sql, const PgParams& params) {
    return _check(PQexecParams(connection_, sql, params.size(), nullptr, params.values(), params.lengths(),
                               params.formats(), 0),
                  "statement");
}

void PgConnection::exec_script(std::string_view sql) {
    const std::string text(sql);
    // A script answers one result per statement; PQexec keeps the last, and stops at the first error.
    _check(PQexec(connection_, text.c_str()), "script");
}

bool PgConnection::reusable() {
    return PQstatus(connection_) == CONNECTION_OK && PQtransactionStatus(connection_) == PQTRANS_IDLE;
}

// After one successful statement this is never true again until the next begin_use, since the
// borrower's work may already have taken effect.
bool PgConnection::lost_before_use() const { return statements_done_ == 0 && PQstatus(connection_) == CONNECTION_BAD; }

PgConnectionPool::Lease::Lease(PgConnectionPool& pool, std::unique_ptr<PgConnection> connection)
    : pool_(pool), connection_(std::move(connection)) {
    connection_->begin_use();
}

PgConnectionPool::Lease::~Lease() { pool_._give_back(std::move(connection_)); }

PgConnectionPool::PgConnectionPool(std::string url, std::size_t max_size)
    : url_(std::move(url)), max_size_(max_size < 1 ? 1 : max_size) {}

PgConnectionPool::Lease PgConnectionPool::acquire() {
    {
        std::unique_lock lock(mutex_);
        freed_.wait(lock, [this] { return !idle_.empty() || open_ < max_size_; });
        if (!idle_.empty()) {
            auto connection = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(connection));
        }
        ++open_;  // the slot is ours while we connect outside the lock
    }
    // Connecting happens outside the lock, so a slow connect does not stall borrowers of idle
    // connections.
    try {
        return Lease(*this, std::make_unique<PgConnection>(url_));
    } catch (...) {
        {
            const std::lock_guard lock(mutex_);
            // Gives the reserved slot back and wakes one waiter, which may then try to open a
            // connection itself.
            --open_;
        }
        freed_.notify_one();
        throw;
    }
}

void PgConnectionPool::discard_idle() {
    std::vector<std::unique_ptr<PgConnection>> dropped;
    {
        const std::lock_guard lock(mutex_);
        dropped.swap(idle_);
        // open_ shrinks by the number dropped, so waiters may open replacements.
        open_ -= dropped.size();
    }
    freed_.notify_all();
}  // closed here, outside the lock

void PgConnectionPool::_give_back(std::unique_ptr<PgConnection> connection) {
    const bool keep = connection->reusable();
    if (!keep) {
        connection.reset();  // closed outside the lock
    }
    {
        const std::lock_guard lock(mutex_);
        if (keep) {
            idle_.push_back(std::move(connection));
        } else {
            --open_;
        }
    }
    freed_.notify_one();
}

}  // namespace zv::server
