#pragma once

#include <span>
#include <string_view>

namespace zv::server {

// One step of the schema's history. Steps are applied in version order, each once and in its
// own transaction, and the applied versions are recorded in `schema_migrations`. A released step
// is never edited: a change to the schema is a new step with the next version.
struct Migration {
    int version = 0;
    std::string_view name;
    std::string_view sql;  // one or more statements
};

// The schema's history for each database, the same logical schema in the dialect of each.
std::span<const Migration> sqlite_migrations();
std::span<const Migration> postgres_migrations();

// The highest version of a history: what a database at the newest schema records.
int latest_version(std::span<const Migration> migrations);

}  // namespace zv::server
