#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zv {

// Reads `.env` files: KEY=VALUE lines that configure the program (the service address) without
// a command line or a settings file.
//
// The format: one assignment per line; blank lines and lines whose first visible character is
// "#" are skipped, as are lines without "=" or with an empty or malformed key; an optional
// "export " prefix is allowed; white space around the key and the value is dropped; a value
// wrapped in a matching pair of double or single quotes loses that one pair and is otherwise
// taken literally; an unquoted value ends at " #" (a trailing comment). Lines may end in LF or
// CR LF, and a UTF-8 byte-order mark at the start is ignored. No variable references are
// expanded. When a key appears twice, its last line wins.

using DotEnvEntries = std::vector<std::pair<std::string, std::string>>;

// The assignments of a `.env` text, in the order their keys first appear.
DotEnvEntries parse_dot_env(std::string_view text);

// Puts every key of the file at `file` into the process environment unless it is already set
// there (even to the empty text), so earlier values always win. A file that is missing or
// cannot be read is skipped without notice.
void load_dot_env_file(const std::filesystem::path& file);

}  // namespace zv
