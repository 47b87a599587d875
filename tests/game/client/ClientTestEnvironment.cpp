/*
 * Implements the client-test helpers. EnvironmentGuard records each variable's previous value the
 * first time it is touched and restores them all when destroyed. FileSizeLimit lowers RLIMIT_FSIZE
 * and ignores SIGXFSZ for its lifetime. ClientTest creates an mkdtemp folder per test, points
 * LOCALAPPDATA, HOME and ZOVIRIVA_DATA_DIR into it, clears the address and proxy variables, and
 * deletes any .env beside the executable both before and after each test. The guard is a fixture
 * member, so it restores the environment when the fixture is destroyed, after TearDown.
 */
#include "ClientTestEnvironment.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace zv::testing_support {

namespace {

// Unset at each SetUp, so no service address or proxy setting from the surrounding shell reaches
// the client.
constexpr const char* KEYS_CLEARED_FOR_EVERY_TEST[] = {
    "ZV_API_BASE_URL", "ZV_API_URL", "http_proxy", "HTTP_PROXY", "https_proxy",
    "HTTPS_PROXY",     "all_proxy",  "ALL_PROXY",  "no_proxy",   "NO_PROXY"};

}  // namespace

EnvironmentGuard::~EnvironmentGuard() {
    // Each remembered key is set back to its old value, or unset if it did not exist before.
    for (const auto& [key, value] : saved_) {
        if (value) {
            ::setenv(key.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(key.c_str());
        }
    }
}

void EnvironmentGuard::remember(const std::string& key) {
    // Only the first value is kept. If a test sets HOME twice, the HOME from before the test is
    // restored, not the first test value.
    if (saved_.contains(key)) return;
    const char* value = std::getenv(key.c_str());
    // nullopt marks a variable that was absent, which is distinct from one that was set to an
    // empty value.
    saved_[key] = value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

void EnvironmentGuard::set(const std::string& key, const std::string& value) {
    remember(key);
    ::setenv(key.c_str(), value.c_str(), 1);
}

void EnvironmentGuard::unset(const std::string& key) {
    remember(key);
    ::unsetenv(key.c_str());
}

FileSizeLimit::FileSizeLimit(rlim_t max_bytes) {
    // SIGXFSZ would otherwise end the process when a write passes the limit. With the signal
    // ignored, the write fails with EFBIG instead.
    struct sigaction ignore_signal {};
    ignore_signal.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore_signal, &previous_signal_);
    ::getrlimit(RLIMIT_FSIZE, &previous_limit_);
    // Only the soft limit is lowered and the hard limit stays. This lets the destructor raise the
    // soft limit back without privileges.
    rlimit small_limit = previous_limit_;
    small_limit.rlim_cur = max_bytes;
    ::setrlimit(RLIMIT_FSIZE, &small_limit);
}

FileSizeLimit::~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_limit_);
    ::sigaction(SIGXFSZ, &previous_signal_, nullptr);
}

std::filesystem::path ClientTest::executable_root() {
    // Reads the /proc/self/exe link, so this works on Linux only.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

void ClientTest::write_file(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    // Binary mode with truncation writes exactly the given bytes and replaces any earlier content.
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string ClientTest::read_file(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    // A missing or unreadable file gives an empty string.
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

void ClientTest::SetUp() {
    // mkdtemp replaces XXXXXX in place, which is why the buffer must be writable.
    std::string pattern = (std::filesystem::temp_directory_path() / "zv-client-XXXXXX").string();
    // If the folder cannot be created, the ASSERT stops this test before any path below is used.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    temp_root = pattern;
    local_app_data = temp_root / "appdata";
    runtime_root = temp_root / "runtime";
    profile_folder = local_app_data / "ZOViriva";
    std::filesystem::create_directories(runtime_root);
    std::filesystem::create_directories(temp_root / "home");
    for (const char* key : KEYS_CLEARED_FOR_EVERY_TEST) environment.unset(key);
    environment.set("LOCALAPPDATA", local_app_data.string());
    environment.set("HOME", (temp_root / "home").string());
    environment.set("ZOVIRIVA_DATA_DIR", runtime_root.string());
    // Removing a .env that does not exist just returns false; this overload throws only on other
    // errors.
    std::filesystem::remove(executable_root() / ".env");
}

void ClientTest::TearDown() {
    std::filesystem::remove(executable_root() / ".env");
    std::error_code ignored;
    // Gives the owner full rights again first, so remove_all can delete folders a test made
    // read-only. Errors are ignored.
    std::filesystem::permissions(temp_root, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(temp_root, ignored);
}

}  // namespace zv::testing_support
