/*
 * Keeps the signed-in player's profile and session token as files in a per-user folder: under
 * LOCALAPPDATA when it is set and not empty, otherwise under HOME or the account's home folder. A
 * load checks that the file exists, reads every byte, requires UTF-8 and a JSON object, then maps
 * the members leniently into a PlayerProfile, holding unknown members in extra_members so a later
 * save writes them back. Saves encode first, create the folder, then write a temporary sibling
 * that is flushed and renamed over the target. Failures surface as LocalProfileError, while a file
 * that is simply absent loads as nothing.
 */
#include "LocalProfile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "JsonText.h"

namespace zv {

using nlohmann::ordered_json;

namespace {

#ifdef _WIN32
// The line end of the indented profile text, so the file uses the platform's usual line breaks.
constexpr std::string_view LINE_END = "\r\n";
#else
constexpr std::string_view LINE_END = "\n";
#endif

// A profile file must hold all six keys. The same list separates the known members from those kept
// in extra_members.
constexpr std::array<std::string_view, 6> PROFILE_KEYS{
    "player_id", "player_name", "email", "notify_high_score", "current_stage", "highest_score"};
// Passed to open with O_CREAT, so the kernel removes the umask bits. With umask 022 the file gets
// 0644.
constexpr unsigned PROFILE_FILE_MODE = 0666;  // less the umask, as for any file the user saves
// Owner-only, since a umask can only take bits away and never widens this.
constexpr unsigned TOKEN_FILE_MODE = 0600;
// The upper bound is checked by is_valid_session_token before any save and after any load.
constexpr std::size_t MAX_TOKEN_LENGTH = 1024;

// The system's text for an error number.
std::string _describe_errno(int error_number) { return std::strerror(error_number); }

// HOME, or the account's home folder when HOME is unset.
std::filesystem::path _home_directory() {
    // An empty HOME counts as unset and falls through to the account database.
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
    if (const passwd* entry = ::getpwuid(::getuid());
        entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    throw LocalProfileError("Pasta pessoal do usuario desconhecida: defina HOME ou LOCALAPPDATA.");
}

// Whether something is at `path`; a path that cannot be examined is an error, not "nothing".
bool _exists(const std::filesystem::path& path) {
    std::error_code error;
    // The error_code overload keeps "cannot look", such as a permission failure, apart from "not
    // there".
    const bool present = std::filesystem::exists(path, error);
    if (error)
        throw LocalProfileError("Nao foi possivel ler " + path.string() + ": " + error.message());
    return present;
}

// Every byte of the file at `path`.
std::string _read_whole_file(const std::filesystem::path& path) {
    // O_CLOEXEC keeps the descriptor from leaking into any program this process starts.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw LocalProfileError("Nao foi possivel abrir " + path.string() + ": " +
                                _describe_errno(errno));
    }
    std::string bytes;
    char buffer[8192];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried rather than reported.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // errno is saved first, because close may overwrite it.
            const int failure = errno;
            ::close(fd);
            throw LocalProfileError("Nao foi possivel ler " + path.string() + ": " +
                                    _describe_errno(failure));
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

// Saturates a real into long long after cutting it toward zero.
long long _saturated_whole(double value) {
    // 2^63 is exact as a double while LLONG_MAX is not, so any cut value at or above it saturates.
    // 1e19 gives LLONG_MAX, and -2^63 itself still converts exactly.
    constexpr double LIMIT = 9223372036854775808.0;  // 2^63
    const double cut = std::trunc(value);
    if (cut >= LIMIT) return std::numeric_limits<long long>::max();
    if (cut < -LIMIT) return std::numeric_limits<long long>::min();
    return static_cast<long long>(cut);
}

// A text holding a whole decimal number, white space around and a sign allowed; saturated.
std::optional<long long> _parse_saturated_whole(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\n\r\v\f");
    if (first == std::string_view::npos) return std::nullopt;
    // Trims both ends, so " -12 " becomes "-12".
    text = text.substr(first, text.find_last_not_of(" \t\n\r\v\f") - first + 1);
    const bool negative = text.front() == '-';
    if (text.front() == '-' || text.front() == '+') text.remove_prefix(1);
    // A lone "+" or "-" leaves nothing and reads as absent.
    if (text.empty()) return std::nullopt;
    long long magnitude = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        // Overflow is tested before multiplying. "99999999999999999999" saturates to LLONG_MAX,
        // and "-9223372036854775808" overflows the positive magnitude and returns LLONG_MIN.
        if (magnitude > (std::numeric_limits<long long>::max() - digit) / 10) {
            return negative ? std::numeric_limits<long long>::min()
                            : std::numeric_limits<long long>::max();
        }
        magnitude = magnitude * 10 + digit;
    }
    return negative ? -magnitude : magnitude;
}

// A stored value read as a whole number, or absent when it does not read as one.
std::optional<long long> _read_whole_number(const ordered_json& value) {
    // Values read as follows: the text "7" gives 7, 3.9 gives 3, true gives 1, and null, arrays or
    // objects give absent, which the caller then defaults.
    if (value.is_number_integer()) return value.get<long long>();
    if (value.is_number_unsigned()) {
        const auto number = value.get<unsigned long long>();
        constexpr auto MAX = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
        // An unsigned value above LLONG_MAX saturates instead of wrapping negative.
        return number > MAX ? std::numeric_limits<long long>::max()
                            : static_cast<long long>(number);
    }
    if (value.is_number_float()) return _saturated_whole(value.get<double>());
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_string()) return _parse_saturated_whole(value.get_ref<const std::string&>());
    return std::nullopt;
}

// A stored text: a JSON string unchanged, null as empty, anything else in its JSON form.
std::string _read_text(const ordered_json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return {};
    // A number 42 becomes the text "42", and a nested object its compact JSON.
    return value.dump();
}

// The flag is set by any value that is not empty: true, a number other than zero, a text, array
// or object that holds something.
bool _read_flag(const ordered_json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_null()) return false;
    // Every number is compared as a double, so 0, 0.0 and -0.0 all clear the flag.
    if (value.is_number()) return value.get<double>() != 0.0;
    if (value.is_string()) return !value.get_ref<const std::string&>().empty();
    // Only arrays and objects reach here: empty means false.
    return !value.empty();
}

// Where the session token file is now.
std::filesystem::path _token_path() {
    // Recomputed on each call, so a change to LOCALAPPDATA or HOME between calls moves the file.
    return local_profile_detail::_get_profile_directory() / SESSION_TOKEN_FILE_NAME;
}

// Creates the profile folder and its parents; one that exists is fine.
void _create_profile_directory() {
    const auto directory = local_profile_detail::_get_profile_directory();
    std::error_code error;
    // A folder that already exists reports no error, only a false result.
    std::filesystem::create_directories(directory, error);
    if (error) {
        throw LocalProfileError("Nao foi possivel criar a pasta " + directory.string() + ": " +
                                error.message());
    }
}

// A hidden name beside `target` that no other writer picks.
std::filesystem::path _temporary_sibling(const std::filesystem::path& target, int attempt) {
    // The name takes the form ".<target name>.tmp-<pid>-<steady clock count>-<attempt>", so two
    // processes, or two calls in one process, rarely collide.
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    std::string name = ".";
    name += target.filename().string();
    name += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(stamp) + "-" + std::to_string(attempt);
    return target.parent_path() / name;
}

// Opens a new file beside `target` that no one else has, with `mode` less the umask.
std::pair<int, std::filesystem::path> _create_temporary_sibling(const std::filesystem::path& target,
                                                                unsigned mode) {
    constexpr int ATTEMPTS = 100;
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        const auto path = _temporary_sibling(target, attempt);
        // O_EXCL refuses any name already taken. EEXIST moves on to the next attempt, while any
        // other error ends the save.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) return {fd, path};
        if (errno != EEXIST) {
            throw LocalProfileError("Nao foi possivel gravar " + target.string() + ": " +
                                    _describe_errno(errno));
        }
    }
    throw LocalProfileError("Nao foi possivel gravar " + target.string() +
                            ": nome temporario ocupado");
}

// Writes every byte; the errno of the failure otherwise.
int _write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // Short writes are resumed from the first unwritten byte.
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// Flushes the folder's entry of a renamed file to disk; a folder that refuses is no failure, as
// the file itself is already complete.
void _sync_directory(const std::filesystem::path& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

namespace local_profile_detail {

std::filesystem::path _get_profile_directory() {
    const char* local_app_data = std::getenv("LOCALAPPDATA");
    const std::filesystem::path base = (local_app_data != nullptr && local_app_data[0] != '\0')
                                           ? std::filesystem::path(local_app_data)
                                           : _home_directory();
    return base / APP_DIRECTORY_NAME;
}

std::string _encode_profile(const PlayerProfile& profile) {
    // Known keys come first in a fixed order, then extras in their stored order.
    ordered_json object = ordered_json::object();
    object["player_id"] = profile.player_id;
    object["player_name"] = profile.player_name;
    object["email"] = profile.email;
    object["notify_high_score"] = profile.notify_high_score;
    object["current_stage"] = profile.current_stage;
    object["highest_score"] = profile.highest_score;
    if (profile.extra_members.is_object()) {
        for (const auto& [key, value] : profile.extra_members.items()) {
            // An extra member can never replace a known field, even when extra_members holds one
            // of the six keys.
            if (!object.contains(key)) object[key] = value;
        }
    }
    return write_json_indented(object, LINE_END);
}

// A missing key yields no profile rather than an error, and load_local_profile passes that absence
// on.
std::optional<PlayerProfile> _profile_from_json(const ordered_json& object) {
    for (const std::string_view key : PROFILE_KEYS) {
        if (!object.contains(key)) return std::nullopt;
    }
    PlayerProfile profile;
    profile.player_id = _read_text(object.at("player_id"));
    profile.player_name = _read_text(object.at("player_name"));
    profile.email = _read_text(object.at("email"));
    profile.notify_high_score = _read_flag(object.at("notify_high_score"));
    // An unreadable stage becomes 1. A readable one is clamped into int range, so 5e9 becomes
    // INT_MAX.
    const long long stage = _read_whole_number(object.at("current_stage")).value_or(1);
    profile.current_stage = static_cast<int>(std::clamp<long long>(
        stage, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    // An unreadable score becomes 0.
    profile.highest_score = _read_whole_number(object.at("highest_score")).value_or(0);
    // Reset to an empty object so extras always hold an object, even when the file held only the
    // six keys.
    profile.extra_members = ordered_json::object();
    for (const auto& [key, value] : object.items()) {
        const bool is_profile_key =
            std::find(PROFILE_KEYS.begin(), PROFILE_KEYS.end(), key) != PROFILE_KEYS.end();
        if (!is_profile_key) profile.extra_members[key] = value;
    }
    return profile;
}

void _write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                            unsigned mode) {
    // The temporary file sits in the target's own folder, so the rename stays on one file system
    // and replaces the target in one step.
    auto [fd, temporary] = _create_temporary_sibling(target, mode);
    int failure = _write_all(fd, bytes);
    // The steps run as write, fsync, close, rename. Only the first failure's errno is kept, and
    // later steps are skipped once one fails, though close always runs.
    if (failure == 0 && ::fsync(fd) != 0) failure = errno;
    if (::close(fd) != 0 && failure == 0) failure = errno;
    if (failure == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) failure = errno;
    if (failure != 0) {
        ::unlink(temporary.c_str());
        throw LocalProfileError("Nao foi possivel gravar " + target.string() + ": " +
                                _describe_errno(failure));
    }
    // Runs only after a successful rename, so the new directory entry reaches the disk.
    _sync_directory(target.parent_path());
}

}  // namespace local_profile_detail

using namespace local_profile_detail;

std::filesystem::path get_profile_path() { return _get_profile_directory() / PROFILE_FILE_NAME; }

std::optional<PlayerProfile> load_local_profile() {
    const auto path = get_profile_path();
    // An absent file means nobody is stored. A file that exists but cannot be read throws.
    if (!_exists(path)) return std::nullopt;
    const std::string bytes = _read_whole_file(path);
    // Invalid UTF-8 is rejected before parsing, with its own message.
    if (!is_valid_utf8(bytes))
        throw LocalProfileError("O arquivo " + path.string() + " nao e UTF-8.");
    const std::optional<ordered_json> value = read_json_text(bytes);
    if (!value) throw LocalProfileError("O arquivo " + path.string() + " nao contem JSON valido.");
    if (!value->is_object()) {
        throw LocalProfileError("O arquivo " + path.string() + " nao contem um objeto JSON.");
    }
    return _profile_from_json(*value);
}

void save_local_profile(const PlayerProfile& profile) {
    // Encoding comes first, so a profile holding invalid UTF-8 throws from the JSON writer before
    // any folder is created.
    const std::string bytes = _encode_profile(profile);
    _create_profile_directory();
    _write_file_atomically(get_profile_path(), bytes, PROFILE_FILE_MODE);
}

bool is_valid_session_token(std::string_view token) {
    if (token.empty() || token.size() > MAX_TOKEN_LENGTH) return false;
    // Trailing "=" padding is allowed and cut off: "abc==" checks "abc". A token made only of "="
    // finds no body and fails.
    const auto padding = token.find_last_not_of('=');
    if (padding == std::string_view::npos) return false;
    const std::string_view body = token.substr(0, padding + 1);
    return std::all_of(body.begin(), body.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '.' || c == '_' || c == '~' || c == '+' || c == '/';
    });
}

std::optional<std::string> load_session_token() {
    const auto path = _token_path();
    if (!_exists(path)) return std::nullopt;
    const std::string token = _read_whole_file(path);
    // A token file with bad content, including a trailing newline, reads as no token instead of
    // throwing.
    if (!is_valid_session_token(token)) return std::nullopt;
    return token;
}

void save_session_token(std::string_view token) {
    const auto path = _token_path();
    // An empty token signs out by deleting the file. Removing a file that is already absent is no
    // error.
    if (token.empty()) {
        std::error_code error;
        std::filesystem::remove(path, error);
        if (error)
            throw LocalProfileError("Nao foi possivel remover " + path.string() + ": " +
                                    error.message());
        return;
    }
    // A malformed token is refused with std::invalid_argument, not LocalProfileError, and nothing
    // is written.
    if (!is_valid_session_token(token)) throw std::invalid_argument("malformed session token");
    _create_profile_directory();
    _write_file_atomically(path, token, TOKEN_FILE_MODE);
}

}  // namespace zv
