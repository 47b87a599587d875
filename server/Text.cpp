/*
 * Converts between UTF-8 bytes and vectors of code points, and supplies the small text rules the
 * service needs: control-character tests, trimming white space at both ends, and a simple case
 * fold. Callers decode once and work on code points, so lengths count characters rather than
 * bytes, then encode back. fold_case folds each character and returns the result already encoded
 * as UTF-8.
 */
#include "Text.h"

namespace zv::server {

namespace {

// Bytes of the form 10xxxxxx are the only valid trailing bytes of a multi-byte sequence.
bool _is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

bool _is_space(char32_t c) {
    return c == U' ' || (c >= U'\t' && c <= U'\r') || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000 || c == 0xFEFF;
}

// Maps one code point to its lower-case partner, either by a fixed offset or by parity within a
// block. Anything not listed comes back unchanged, so folding never changes the number of code
// points.
char32_t _fold_one(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 0x20;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    if (c == 0x178) return 0xFF;
    if (c >= 0x100 && c <= 0x137) return c | 1;  // even upper, odd lower
    if (c >= 0x139 && c <= 0x148) return (c % 2 == 1) ? c + 1 : c;  // odd upper, even lower
    if (c >= 0x14A && c <= 0x177) return c | 1;
    if (c >= 0x179 && c <= 0x17E) return (c % 2 == 1) ? c + 1 : c;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 0x20;
    if (c == 0x3C2) return 0x3C3;  // final sigma folds like sigma
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    // The lower-case partners of this block sit 0x50 higher, unlike the +0x20 of the 0x410 block:
    // 0x401 becomes 0x451.
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    return c;
}

}  // namespace

std::optional<std::vector<char32_t>> decode_utf8(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        char32_t value = 0;
        char32_t minimum = 0;
        // ASCII bytes stand for themselves and need neither a minimum nor any continuation checks.
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, value = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, value = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, value = lead & 0x07, minimum = 0x10000;
        } else {
            return std::nullopt;
        }
        // The sequence needs `extra` bytes after the lead, so its last byte sits at i + extra and
        // must lie inside the text. A truncated tail refuses the whole text.
        if (i + extra >= text.size()) return std::nullopt;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto byte = static_cast<unsigned char>(text[i + k]);
            if (!_is_continuation(byte)) return std::nullopt;
            value = (value << 6) | (byte & 0x3F);
        }
        // The minimum for each length refuses overlong forms. For example, C0 80 decodes to 0,
        // which is below 0x80 and is refused.
        if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
        out.push_back(value);
        i += extra + 1;
    }
    return out;
}

// The byte count follows from the code point's size. The reserve is only a lower bound, because
// points above 0x7F take more than one byte.
std::string encode_utf8(const std::vector<char32_t>& code_points) {
    std::string out;
    out.reserve(code_points.size());
    for (char32_t c : code_points) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

bool is_control_character(char32_t code_point) {
    return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F);
}

std::vector<char32_t> trim_spaces(const std::vector<char32_t>& code_points) {
    std::size_t begin = 0;
    std::size_t end = code_points.size();
    while (begin < end && _is_space(code_points[begin])) ++begin;
    while (end > begin && _is_space(code_points[end - 1])) --end;
    // When every element is a space, begin meets end and the result is empty.
    return {code_points.begin() + static_cast<std::ptrdiff_t>(begin),
            code_points.begin() + static_cast<std::ptrdiff_t>(end)};
}

std::string fold_case(const std::vector<char32_t>& code_points) {
    std::vector<char32_t> folded;
    folded.reserve(code_points.size());
    for (char32_t c : code_points) folded.push_back(_fold_one(c));
    return encode_utf8(folded);
}

}  // namespace zv::server
