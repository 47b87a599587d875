#pragma once

#include <string>

namespace zv::server {

enum class DatabaseKind { sqlite, postgres };

// Where the data lives: the SQLite file's path, or the URL that libpq connects to.
struct DatabaseTarget {
    DatabaseKind kind = DatabaseKind::sqlite;
    std::string location;
};

// Reads a database URL: "sqlite:PATH", "sqlite://PATH" or a bare path give SQLite;
// "postgresql://…" and "postgres://…" give PostgreSQL. Throws std::invalid_argument for an empty
// path, an in-memory database (each connection would see its own) or an unknown scheme. The
// message never repeats the URL, which may hold a password.
DatabaseTarget parse_database_url(const std::string& url);

}  // namespace zv::server
