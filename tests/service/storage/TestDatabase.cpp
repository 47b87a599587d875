/*
 * Gives each storage test a database of its own and removes it afterwards. For SQLite this is a
 * file in a freshly made temporary folder. For PostgreSQL it is a new schema in the cluster named
 * by ZV_TEST_POSTGRES_URL, reached through a URL whose options set search_path. The helpers open a
 * new connection for every statement, so execute and scalar never share a session with the Storage
 * under test.
 */
#include "TestDatabase.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>
#include <unistd.h>

namespace zv::server::testing {

namespace {

using PgConnection = std::unique_ptr<PGconn, decltype(&PQfinish)>;
using PgResult = std::unique_ptr<PGresult, decltype(&PQclear)>;

PgConnection pg_connect(const std::string& url) {
    PgConnection connection(PQconnectdb(url.c_str()), &PQfinish);
    if (PQstatus(connection.get()) != CONNECTION_OK) {
        throw std::runtime_error(std::string("test cluster unreachable: ") + PQerrorMessage(connection.get()));
    }
    // "drop cascades to table …" is expected when a test's schema goes.
    PQsetNoticeReceiver(connection.get(), [](void*, const PGresult*) {}, nullptr);
    return connection;
}

// Returns the first field of the first row, or an empty string for plain commands and for queries
// that return no rows.
std::string pg_scalar(const std::string& url, const std::string& sql) {
    auto connection = pg_connect(url);
    PgResult result(PQexec(connection.get(), sql.c_str()), &PQclear);
    const auto status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        throw std::runtime_error("test SQL failed: " + std::string(PQresultErrorMessage(result.get())) + sql);
    }
    if (status == PGRES_TUPLES_OK && PQntuples(result.get()) > 0) {
        return PQgetvalue(result.get(), 0, 0);
    }
    return {};
}

// Steps the statement once, so only the first row is read; a NULL first column comes back as an
// empty string.
std::string sqlite_scalar(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
    // Waits up to five seconds for locks held by other connections, such as the Storage under
    // test, instead of failing at once.
    sqlite3_busy_timeout(db.get(), 5000);
    sqlite3_stmt* raw_statement = nullptr;
    if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &raw_statement, nullptr) != SQLITE_OK) {
        throw std::runtime_error("test SQL failed: " + std::string(sqlite3_errmsg(db.get())) + " in " + sql);
    }
    const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(raw_statement, &sqlite3_finalize);
    const int code = sqlite3_step(statement.get());
    if (code == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(statement.get(), 0);
        return text != nullptr ? reinterpret_cast<const char*>(text) : "";
    }
    if (code != SQLITE_DONE) {
        throw std::runtime_error("test SQL failed: " + std::string(sqlite3_errmsg(db.get())) + " in " + sql);
    }
    return {};
}

// Joins the process id, a per-process counter and a random number below 100000, as in
// 4321_0_58213. Objects in one process differ by counter, and test processes running at once
// differ by pid.
std::string unique_suffix() {
    static std::atomic<int> counter{0};
    std::random_device random;
    return std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" + std::to_string(random() % 100000);
}

}  // namespace

std::string backend_name(Backend backend) { return backend == Backend::sqlite ? "SQLite" : "PostgreSQL"; }

void PrintTo(Backend backend, std::ostream* out) { *out << backend_name(backend); }

TempFolder::TempFolder()
    : path_(std::filesystem::temp_directory_path() / ("zv_storage_test_" + unique_suffix())) {
    std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

TestDatabase::TestDatabase(Backend backend) : backend_(backend) {
    if (backend == Backend::sqlite) {
        folder_ = std::filesystem::temp_directory_path() / ("zv_storage_test_" + unique_suffix());
        std::filesystem::create_directories(folder_);
        file_ = folder_ / "zoviriva.db";
        url_ = "sqlite:" + file_.string();
        return;
    }
    const char* cluster = std::getenv("ZV_TEST_POSTGRES_URL");
    // An unset or empty variable marks the backend unavailable rather than throwing, so the test
    // can skip.
    if (cluster == nullptr || *cluster == '\0') {
        available_ = false;
        return;
    }
    admin_url_ = cluster;
    schema_ = "zv_test_" + unique_suffix();
    pg_scalar(admin_url_, "CREATE SCHEMA " + schema_);
    // Uses '&' when the URL already has a query and '?' otherwise; the option is percent-encoded
    // so that "-c search_path=<schema>" reaches the server.
    url_ = admin_url_ + (admin_url_.find('?') == std::string::npos ? "?" : "&") +
           "options=-c%20search_path%3D" + schema_;
}

TestDatabase::~TestDatabase() {
    // Everything is caught because an exception leaving a destructor would terminate the test run.
    try {
        if (backend_ == Backend::postgres && available_) {
            pg_scalar(admin_url_, "DROP SCHEMA IF EXISTS " + schema_ + " CASCADE");
        }
    } catch (...) {
        // A cluster that went away takes its schemas with it.
    }
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

// The returned value is dropped, but failing SQL still throws.
void TestDatabase::execute(const std::string& sql) const { scalar(sql); }

std::string TestDatabase::scalar(const std::string& sql) const {
    // PostgreSQL goes through url_, not admin_url_, so unqualified table names resolve in this
    // test's schema.
    return backend_ == Backend::sqlite ? sqlite_scalar(file_, sql) : pg_scalar(url_, sql);
}

}  // namespace zv::server::testing
