/*
 * Pins the JSON text helpers. quote_json_text escapes one string to pure ASCII, and
 * write_json_line and write_json_indented lay out an ordered_json value on one line or with one
 * member per line. is_valid_utf8 decides which byte strings are accepted, and read_json_text
 * parses with a nesting cap. ordered_json keeps members in insertion order, and every expected
 * literal here depends on that order.
 */
#include <gtest/gtest.h>

#include "JsonText.h"

namespace zv {
namespace {

using nlohmann::ordered_json;

struct EscapeCase {
    std::string text;
    std::string literal;
};

TEST(JsonText, TextsAreEscapedToAsciiWithLowercaseHexDigits) {
    const std::vector<EscapeCase> cases = {
        {"plain", R"("plain")"},
        {"Jo\u00e3o", R"("Jo\u00e3o")"},
        {"Gon\u00e7alves", R"("Gon\u00e7alves")"},
        {"\u00c9\u00ea", R"("\u00c9\u00ea")"},
        {"\u20ac", R"("\u20ac")"},
        {"\U0001F600", R"("\ud83d\ude00")"},
        {"\U0010FFFF", R"("\udbff\udfff")"},
        {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
        {"a\nb\rc\td\be\ff", R"("a\nb\rc\td\be\ff")"},
        {std::string("\x01\x1f\x7f", 3), R"("\u0001\u001f\u007f")"},
        {std::string("nul\0here", 8), R"("nul\u0000here")"},
        {"/slash", R"("/slash")"},
    };
    // Streaming the input text makes a failing case name itself.
    for (const auto& [text, literal] : cases) EXPECT_EQ(quote_json_text(text), literal) << text;
}

TEST(JsonText, OneLineLayoutKeepsOrderAndSeparators) {
    ordered_json value = ordered_json::object();
    value["zeta"] = "\u00e7";
    value["alpha"] = 1;
    value["list"] = {1, "two", nullptr, false};
    value["empty_list"] = ordered_json::array();
    value["empty_object"] = ordered_json::object();
    value["nested"] = {{"b", true}, {"a", -7}};
    // Members are separated by ", " and keys from values by ": ". Empty containers print as [] and
    // {} with nothing inside.
    EXPECT_EQ(write_json_line(value),
              R"({"zeta": "\u00e7", "alpha": 1, "list": [1, "two", null, false], )"
              R"("empty_list": [], "empty_object": {}, "nested": {"b": true, "a": -7}})");
    EXPECT_EQ(write_json_line(ordered_json::object()), "{}");
}

TEST(JsonText, RealsUseTheShortestFormThatReadsBackAndKeepAWholeRealsPoint) {
    // A real with no fraction keeps ".0" (100.0, 0.0). Otherwise the shortest digits that read
    // back to the same double are used, so 66.67 gets no extra digits, and small magnitudes switch
    // to exponent form as in 1e-05.
    const std::vector<std::pair<double, std::string>> cases = {
        {100.0, "100.0"}, {66.67, "66.67"}, {0.1, "0.1"},    {0.0, "0.0"},
        {-2.5, "-2.5"},   {12.34, "12.34"}, {1e-05, "1e-05"}};
    for (const auto& [number, text] : cases) EXPECT_EQ(write_json_line(ordered_json(number)), text);
}

TEST(JsonText, IndentedLayoutPutsEachMemberOnItsOwnLineWithoutAFinalLineEnd) {
    ordered_json value = ordered_json::object();
    value["name"] = "Jos\u00e9";
    value["list"] = {1, 2};
    value["inner"] = {{"k", ordered_json::array()}};
    // Each level indents two spaces, and the given line-end string joins the lines. No line end
    // follows the closing brace, so "\r\n" gives CRLF text with no trailing break.
    EXPECT_EQ(write_json_indented(value, "\n"),
              "{\n  \"name\": \"Jos\\u00e9\",\n  \"list\": [\n    1,\n    2\n  ],\n"
              "  \"inner\": {\n    \"k\": []\n  }\n}");
    EXPECT_EQ(write_json_indented(ordered_json{{"a", 1}}, "\r\n"), "{\r\n  \"a\": 1\r\n}");
    EXPECT_EQ(write_json_indented(ordered_json::object(), "\n"), "{}");
}

TEST(JsonText, InvalidUtf8IsRefusedInTextsAndKeys) {
    // Bytes that are not valid UTF-8 make the call throw std::invalid_argument instead of being
    // escaped, and object keys are checked as well as values.
    EXPECT_THROW(quote_json_text("bad \xff byte"), std::invalid_argument);
    ordered_json bad_key = ordered_json::object();
    bad_key[std::string("k\xc3")] = 1;
    EXPECT_THROW(write_json_line(bad_key), std::invalid_argument);
}

TEST(JsonText, Utf8ValidationIsStrict) {
    // Overlong forms, surrogate code points, values above U+10FFFF, cut-short sequences and stray
    // continuation bytes must all fail.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},
        {"ascii", true},
        {"\xc3\xa7", true},           // ç
        {"\xf0\x9f\x98\x80", true},   // U+1F600
        {"\xf4\x8f\xbf\xbf", true},   // U+10FFFF
        {"\xc3", false},              // cut short
        {"\xc0\xaf", false},          // overlong "/"
        {"\xe0\x80\xaf", false},      // overlong "/"
        {"\xed\xa0\x80", false},      // a surrogate
        {"\xf4\x90\x80\x80", false},  // beyond U+10FFFF
        {"\x80", false},              // a lone continuation byte
        {"\xff", false},
        {"caf\xe9", false},  // Latin-1
    };
    for (const auto& [bytes, valid] : cases) EXPECT_EQ(is_valid_utf8(bytes), valid) << bytes;
}

TEST(JsonText, ReadingRefusesMalformedAndTooDeeplyNestedText) {
    EXPECT_EQ(read_json_text(R"({"a": [1, 2]})"), (ordered_json{{"a", {1, 2}}}));
    EXPECT_FALSE(read_json_text("{\"a\": ").has_value());
    EXPECT_FALSE(read_json_text("").has_value());
    // One level past MAX_JSON_NESTING is refused while exactly MAX_JSON_NESTING levels parse, so
    // the cap counts levels inclusively.
    const std::size_t deep = MAX_JSON_NESTING + 1;
    EXPECT_FALSE(read_json_text(std::string(deep, '[') + std::string(deep, ']')).has_value());
    const std::size_t allowed = MAX_JSON_NESTING;
    EXPECT_TRUE(read_json_text(std::string(allowed, '[') + std::string(allowed, ']')).has_value());
}

}  // namespace
}  // namespace zv
