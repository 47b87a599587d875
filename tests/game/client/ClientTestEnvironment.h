#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace zv::testing_support {

// Sets environment variables for one test and puts every one it touched back as it was.
class EnvironmentGuard {
public:
    EnvironmentGuard() = default;
    ~EnvironmentGuard();
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

    // Sets `key` to `value`.
    void set(const std::string& key, const std::string& value);
    // Removes `key`.
    void unset(const std::string& key);
    // Remembers `key` so that whatever a test does to it (a .env file loading it) is undone.
    void remember(const std::string& key);

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// Limits the size of every file this process writes, while it lives, so that a write fails even
// for root (who ignores permission bits); the signal such a write raises is ignored meanwhile.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t max_bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_limit_{};
    struct sigaction previous_signal_ {};
};

// A fixture for the service client's tests: a fresh temporary folder that holds the profile
// folder (LOCALAPPDATA), the home folder and a runtime root of its own (so the executable's
// folder and the runtime root differ and each can hold a `.env`), no service address and no
// proxy in the environment, and no `.env` beside the test program.
class ClientTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The folder the test program runs from: the executable root.
    static std::filesystem::path executable_root();
    // Writes `text` to the file at `path`, creating its folder.
    static void write_file(const std::filesystem::path& path, std::string_view text);
    // The whole content of the file at `path`.
    static std::string read_file(const std::filesystem::path& path);

    std::filesystem::path temp_root;
    std::filesystem::path local_app_data;
    std::filesystem::path runtime_root;
    std::filesystem::path profile_folder;
    EnvironmentGuard environment;
};

}  // namespace zv::testing_support
