#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::server {

// Decodes strict UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF); absent when the
// bytes are not valid UTF-8.
std::optional<std::vector<char32_t>> decode_utf8(std::string_view text);

// Writes code points back as UTF-8.
std::string encode_utf8(const std::vector<char32_t>& code_points);

// True for C0 and C1 control characters and DEL.
bool is_control_character(char32_t code_point);

// Removes white space (ASCII and the common Unicode spaces) at both ends.
std::vector<char32_t> trim_spaces(const std::vector<char32_t>& code_points);

// Folds letter case so that names differing only in case compare equal. Covers ASCII, Latin-1,
// Latin Extended-A, Greek and Cyrillic: every letter a Portuguese (or European) name uses.
std::string fold_case(const std::vector<char32_t>& code_points);

}  // namespace zv::server
