#include "DotEnv.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>

namespace zv {

namespace {

constexpr std::string_view SPACE_CHARS = " \t\r\f\v";
constexpr std::string_view UTF8_BYTE_ORDER_MARK = "\xEF\xBB\xBF";
constexpr std::string_view EXPORT_PREFIX = "export ";

// `text` without white space at both ends.
std::string_view _trim(std::string_view text) {
    const auto first = text.find_first_not_of(SPACE_CHARS);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(SPACE_CHARS);
    return text.substr(first, last - first + 1);
}

// A key the environment can hold and a shell would accept: letters, digits, "_", ".", "-",
// not starting with a digit.
bool _is_valid_key(std::string_view key) {
    if (key.empty() || (key.front() >= '0' && key.front() <= '9')) return false;
    return std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '.' || c == '-';
    });
}

// The value as assigned: one pair of matching quotes removed, or a trailing comment cut.
std::string _unquote_value(std::string_view raw) {
    const std::string_view value = _trim(raw);
    const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                        value.back() == value.front();
    if (quoted) return std::string(value.substr(1, value.size() - 2));
    const bool opens_quote = !value.empty() && (value.front() == '"' || value.front() == '\'');
    const auto comment = opens_quote ? std::string_view::npos : value.find(" #");
    return std::string(_trim(value.substr(0, comment)));
}

// Records an assignment; a key seen before keeps its place and takes the new value.
void _store(DotEnvEntries& entries, std::string key, std::string value) {
    const auto existing = std::find_if(entries.begin(), entries.end(),
                                       [&](const auto& entry) { return entry.first == key; });
    if (existing != entries.end()) {
        existing->second = std::move(value);
    } else {
        entries.emplace_back(std::move(key), std::move(value));
    }
}

}  // namespace

DotEnvEntries parse_dot_env(std::string_view text) {
    if (text.starts_with(UTF8_BYTE_ORDER_MARK)) text.remove_prefix(UTF8_BYTE_ORDER_MARK.size());
    DotEnvEntries entries;
    while (!text.empty()) {
        const auto line_end = text.find('\n');
        std::string_view line = _trim(text.substr(0, line_end));
        text = line_end == std::string_view::npos ? std::string_view{} : text.substr(line_end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.starts_with(EXPORT_PREFIX)) line = _trim(line.substr(EXPORT_PREFIX.size()));
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = _trim(line.substr(0, equals));
        if (!_is_valid_key(key)) continue;
        _store(entries, std::string(key), _unquote_value(line.substr(equals + 1)));
    }
    return entries;
}

void load_dot_env_file(const std::filesystem::path& file) {
    std::string text;
    try {
        std::ifstream stream(file, std::ios::binary);
        if (!stream) return;
        text.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
        if (stream.bad()) return;
    } catch (const std::exception&) {
        return;  // a folder or an unreadable file in the file's place: nothing to load
    }
    for (const auto& [key, value] : parse_dot_env(text)) {
        // A value holding a NUL byte cannot enter the environment whole; leave such a key out.
        if (value.find('\0') != std::string::npos) continue;
        ::setenv(key.c_str(), value.c_str(), /*overwrite=*/0);
    }
}

}  // namespace zv
