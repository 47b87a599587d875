#pragma once

#include "Storage.h"

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

namespace zv::server::testing {

enum class Backend { sqlite, postgres };

// The name of a backend as it appears in test names.
std::string backend_name(Backend backend);
// Lets GoogleTest print a backend by its name.
void PrintTo(Backend backend, std::ostream* out);

// A database of its own for one test: a file in a fresh temporary folder for SQLite, a fresh
// schema (selected through the connection's search_path) in the cluster named by
// ZV_TEST_POSTGRES_URL for PostgreSQL. Removed again when the test ends.
class TestDatabase {
public:
    explicit TestDatabase(Backend backend);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    // False for PostgreSQL when no cluster was given; the test then skips.
    bool available() const { return available_; }
    // The database URL that open_storage takes.
    const std::string& url() const { return url_; }
    std::unique_ptr<Storage> open() const { return open_storage(url_); }
    // Runs SQL on a connection of its own (to look behind the interface, or to age data).
    void execute(const std::string& sql) const;
    // The first column of the first row of a query, as text.
    std::string scalar(const std::string& sql) const;
    // The SQLite file (empty for PostgreSQL).
    const std::filesystem::path& file() const { return file_; }

private:
    Backend backend_;
    bool available_ = true;
    std::string url_;
    std::string admin_url_;
    std::string schema_;
    std::filesystem::path folder_;
    std::filesystem::path file_;
};

// A fresh temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace zv::server::testing
