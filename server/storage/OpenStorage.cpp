/*
 * Picks the storage backend for a database URL: PostgreSQL gets the URL itself, SQLite the parsed
 * file path; parse errors propagate as std::invalid_argument.
 */
#include "DatabaseUrl.h"
#include "PostgresStorage.h"
#include "SqliteStorage.h"
#include "Storage.h"

namespace zv::server {

std::unique_ptr<Storage> open_storage(const std::string& database_url) {
    const DatabaseTarget target = parse_database_url(database_url);
    if (target.kind == DatabaseKind::postgres) {
        return std::make_unique<PostgresStorage>(target.location);
    }
    return std::make_unique<SqliteStorage>(target.location);
}

}  // namespace zv::server
