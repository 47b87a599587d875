#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zv {

// Writes JSON values as plain ASCII text with a fixed byte layout, for the two places where the
// bytes matter: the body of a request to the game service and the local profile file.
//
// Members keep their order. Every character outside printable ASCII is written as a `\u` escape
// with four lowercase hexadecimal digits (a character beyond U+FFFF as its surrogate pair);
// quotes, backslashes and the common control characters take their short escapes. Whole numbers
// are written in decimal, reals in their shortest form that reads back the same (a whole real
// keeps ".0"), so 100.0 stays "100.0" and 66.67 stays "66.67".
//
// Both writers throw std::invalid_argument when a text is not valid UTF-8.

// One line: ", " between members and elements, ": " after each key.
std::string write_json_line(const nlohmann::ordered_json& value);

// Indented by two spaces per level, one member or element per line, each line ended by
// `line_end` except the last: the closing brace or bracket ends the text.
std::string write_json_indented(const nlohmann::ordered_json& value, std::string_view line_end);

// The JSON string literal of `text`, quotes included, escaped as above.
std::string quote_json_text(std::string_view text);

// Deepest nesting of arrays and objects that read_json_text accepts.
inline constexpr std::size_t MAX_JSON_NESTING = 512;

// The JSON value that `text` holds, or absent when it is not valid JSON or nests deeper than
// MAX_JSON_NESTING, so that nothing that later copies or writes the value recurses without
// bound on what a peer or a file supplied.
std::optional<nlohmann::ordered_json> read_json_text(std::string_view text);

// Whether `bytes` is strictly valid UTF-8: no overlong forms, no surrogates, nothing beyond
// U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

}  // namespace zv
