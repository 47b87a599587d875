#include "DatabaseUrl.h"

#include <stdexcept>
#include <string_view>

namespace zv::server {

namespace {

constexpr std::string_view SQLITE_PREFIX = "sqlite:";

// Compares only the leading prefix.size() characters; substr clamps its length, so a text shorter
// than the prefix simply fails.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

DatabaseTarget sqlite_target(std::string_view path) {
    if (path.empty()) {
        throw std::invalid_argument("the database URL names no SQLite file");
    }
    if (path == ":memory:") {
        throw std::invalid_argument("an in-memory SQLite database cannot be shared by the service's connections");
    }
    return DatabaseTarget{DatabaseKind::sqlite, std::string(path)};
}

}  // namespace

DatabaseTarget parse_database_url(const std::string& url) {
    const std::string_view text = url;
    if (starts_with(text, "postgresql://") || starts_with(text, "postgres://")) {
        return DatabaseTarget{DatabaseKind::postgres, url};
    }
    if (starts_with(text, SQLITE_PREFIX)) {
        std::string_view path = text.substr(SQLITE_PREFIX.size());
        if (starts_with(path, "//")) {
            path.remove_prefix(2);  // sqlite:///var/lib/x.db names /var/lib/x.db
        }
        return sqlite_target(path);
    }
    const auto scheme_end = text.find("://");
    if (scheme_end != std::string_view::npos) {
        throw std::invalid_argument("unknown database scheme \"" + std::string(text.substr(0, scheme_end)) +
                                    "\": use sqlite:PATH or postgresql://");
    }
    return sqlite_target(text);
}

}  // namespace zv::server
