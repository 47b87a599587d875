#include "JsonText.h"

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace zv {

namespace {

// One character taken from UTF-8 bytes: its code point and how many bytes it used.
struct DecodedChar {
    char32_t code_point = 0;
    std::size_t length = 0;
};

// Reads the character that starts at `at`, or nothing when the bytes there are not strictly
// valid UTF-8.
std::optional<DecodedChar> _decode_utf8_at(std::string_view bytes, std::size_t at) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80) return DecodedChar{lead, 1};
    std::size_t length = 0;
    char32_t code_point = 0;
    char32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code_point = lead & 0x1F;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code_point = lead & 0x0F;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code_point = lead & 0x07;
        smallest = 0x10000;
    } else {
        return std::nullopt;
    }
    if (at + length > bytes.size()) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const auto follower = static_cast<unsigned char>(bytes[at + i]);
        if ((follower & 0xC0) != 0x80) return std::nullopt;
        code_point = (code_point << 6) | (follower & 0x3F);
    }
    const bool is_surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
    if (code_point < smallest || code_point > 0x10FFFF || is_surrogate) return std::nullopt;
    return DecodedChar{code_point, length};
}

// One UTF-16 unit as a backslash, "u" and four lowercase hexadecimal digits.
void _append_u_escape(std::string& out, unsigned unit) {
    static constexpr std::array<char, 16> HEX_DIGITS{'0', '1', '2', '3', '4', '5', '6', '7',
                                                     '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += HEX_DIGITS[(unit >> shift) & 0xF];
}

// One character as it stands in a JSON text of plain ASCII.
void _append_escaped_char(std::string& out, char32_t code_point) {
    switch (code_point) {
        case U'"': out += "\\\""; return;
        case U'\\': out += "\\\\"; return;
        case U'\n': out += "\\n"; return;
        case U'\r': out += "\\r"; return;
        case U'\t': out += "\\t"; return;
        case U'\b': out += "\\b"; return;
        case U'\f': out += "\\f"; return;
        default: break;
    }
    if (code_point >= 0x20 && code_point < 0x7F) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x10000) {
        _append_u_escape(out, static_cast<unsigned>(code_point));
    } else {
        const char32_t offset = code_point - 0x10000;
        _append_u_escape(out, static_cast<unsigned>(0xD800 + (offset >> 10)));
        _append_u_escape(out, static_cast<unsigned>(0xDC00 + (offset & 0x3FF)));
    }
}

// The layout of one writing: a single line, or indented lines.
struct Layout {
    bool indented = false;
    std::string_view line_end;
};

void _append_value(std::string& out, const nlohmann::ordered_json& value, const Layout& layout,
                   int depth);

// Starts a new line at the given depth, or puts the inline separator when the layout is one line.
void _append_break(std::string& out, const Layout& layout, int depth, bool after_item) {
    if (!layout.indented) {
        if (after_item) out += ", ";
        return;
    }
    if (after_item) out += ',';
    out += layout.line_end;
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

// An object's members in order, or "{}" when it has none.
void _append_object(std::string& out, const nlohmann::ordered_json& object, const Layout& layout,
                    int depth) {
    if (object.empty()) {
        out += "{}";
        return;
    }
    out += '{';
    bool first = true;
    for (const auto& [key, member] : object.items()) {
        _append_break(out, layout, depth + 1, !first);
        first = false;
        out += quote_json_text(key);
        out += ": ";
        _append_value(out, member, layout, depth + 1);
    }
    if (layout.indented) _append_break(out, layout, depth, false);
    out += '}';
}

// An array's elements in order, or "[]" when it has none.
void _append_array(std::string& out, const nlohmann::ordered_json& array, const Layout& layout,
                   int depth) {
    if (array.empty()) {
        out += "[]";
        return;
    }
    out += '[';
    bool first = true;
    for (const auto& element : array) {
        _append_break(out, layout, depth + 1, !first);
        first = false;
        _append_value(out, element, layout, depth + 1);
    }
    if (layout.indented) _append_break(out, layout, depth, false);
    out += ']';
}

// Any JSON value in the layout's form.
void _append_value(std::string& out, const nlohmann::ordered_json& value, const Layout& layout,
                   int depth) {
    if (value.is_object()) {
        _append_object(out, value, layout, depth);
    } else if (value.is_array()) {
        _append_array(out, value, layout, depth);
    } else if (value.is_string()) {
        out += quote_json_text(value.get_ref<const std::string&>());
    } else {
        // Numbers, true, false and null: the library writes these in the shortest exact form.
        out += value.dump();
    }
}

}  // namespace

std::optional<nlohmann::ordered_json> read_json_text(std::string_view text) {
    struct TooDeep {};
    const auto depth_guard = [](int depth, nlohmann::ordered_json::parse_event_t,
                                nlohmann::ordered_json&) {
        if (static_cast<std::size_t>(depth) >= MAX_JSON_NESTING) throw TooDeep{};
        return true;
    };
    try {
        auto value = nlohmann::ordered_json::parse(text, depth_guard, /*allow_exceptions=*/false);
        if (value.is_discarded()) return std::nullopt;
        return value;
    } catch (const TooDeep&) {
        return std::nullopt;
    }
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const auto decoded = _decode_utf8_at(bytes, at);
        if (!decoded) return false;
        at += decoded->length;
    }
    return true;
}

std::string quote_json_text(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (std::size_t at = 0; at < text.size();) {
        const auto decoded = _decode_utf8_at(text, at);
        if (!decoded) throw std::invalid_argument("JSON text is not valid UTF-8");
        _append_escaped_char(out, decoded->code_point);
        at += decoded->length;
    }
    out += '"';
    return out;
}

std::string write_json_line(const nlohmann::ordered_json& value) {
    std::string out;
    _append_value(out, value, Layout{false, {}}, 0);
    return out;
}

std::string write_json_indented(const nlohmann::ordered_json& value, std::string_view line_end) {
    std::string out;
    _append_value(out, value, Layout{true, line_end}, 0);
    return out;
}

}  // namespace zv
