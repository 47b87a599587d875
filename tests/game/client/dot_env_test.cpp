/*
 * Checks the .env reader. parse_dot_env turns text into an ordered list of key and value pairs,
 * and load_dot_env_file puts those pairs into the process environment, using the ClientTest
 * fixture's environment and temporary folder. The parse test pins which line forms are read and
 * which are dropped. The load tests pin that a variable already set wins even when it is empty,
 * and that a missing path or a folder in the file's place is skipped without an error.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "ClientTestEnvironment.h"
#include "DotEnv.h"

namespace zv {
namespace {

using testing_support::ClientTest;

TEST(DotEnvParse, ReadsAssignmentsAndSkipsWhatIsNotOne) {
    // Line ends mix CRLF and LF, and the last line has no end at all. The bytes before the first
    // comment marker must not stop that line from being dropped. DUP is assigned twice, so the
    // later value must replace the earlier one.
    const std::string text =
        "\xEF\xBB\xBF# a comment\r\n"
        "ZV_API_BASE_URL=https://one.example\r\n"
        "\n"
        "   SPACED   =   value with spaces   \n"
        "export EXPORTED=yes\n"
        "DOUBLE=\"quoted # not a comment\"\n"
        "SINGLE='single'\n"
        "NESTED='\"inner\"'\n"
        "UNQUOTED=value # trailing comment\n"
        "HASH=a#b\n"
        "EMPTY=\n"
        "EQUALS=a=b=c\n"
        "no equals sign here\n"
        "=no key\n"
        "1DIGIT=bad key\n"
        "BAD KEY=space in key\n"
        "UNBALANCED=\"open\n"
        "DUP=first\n"
        "DUP=second";
    // Missing from this list are a line with no '=', an empty key, a key starting with a digit and
    // a key with a space. An unclosed double quote stays part of the value. In an unquoted value,
    // '#' starts a comment only after whitespace, so HASH keeps "a#b".
    const DotEnvEntries expected = {
        {"ZV_API_BASE_URL", "https://one.example"},
        {"SPACED", "value with spaces"},
        {"EXPORTED", "yes"},
        {"DOUBLE", "quoted # not a comment"},
        {"SINGLE", "single"},
        {"NESTED", "\"inner\""},
        {"UNQUOTED", "value"},
        {"HASH", "a#b"},
        {"EMPTY", ""},
        {"EQUALS", "a=b=c"},
        {"UNBALANCED", "\"open"},
        {"DUP", "second"},
    };
    EXPECT_EQ(parse_dot_env(text), expected);
    EXPECT_TRUE(parse_dot_env("").empty());
}

class DotEnvLoad : public ClientTest {};

TEST_F(DotEnvLoad, SetsOnlyKeysThatAreNotSetYetAndSkipsAMissingFile) {
    environment.set("ZV_TEST_ALREADY", "from the environment");
    // An empty value still counts as set, so the file's "filled" must not replace it.
    environment.set("ZV_TEST_EMPTY_ALREADY", "");
    environment.unset("ZV_TEST_NEW");
    const auto file = temp_root / ".env";
    write_file(file,
               "ZV_TEST_ALREADY=from the file\nZV_TEST_EMPTY_ALREADY=filled\nZV_TEST_NEW=new\n");

    load_dot_env_file(file);
    // A path whose folder does not exist is expected to load nothing and not throw.
    load_dot_env_file(temp_root / "missing" / ".env");

    EXPECT_STREQ(std::getenv("ZV_TEST_ALREADY"), "from the environment");
    EXPECT_STREQ(std::getenv("ZV_TEST_EMPTY_ALREADY"), "");
    EXPECT_STREQ(std::getenv("ZV_TEST_NEW"), "new");

    // A later edit of the file changes nothing for a key that is set by now.
    write_file(file, "ZV_TEST_NEW=edited\n");
    load_dot_env_file(file);
    EXPECT_STREQ(std::getenv("ZV_TEST_NEW"), "new");
}

TEST_F(DotEnvLoad, AFolderInPlaceOfTheFileIsSkipped) {
    std::filesystem::create_directories(temp_root / "folder.env");
    EXPECT_NO_THROW(load_dot_env_file(temp_root / "folder.env"));
}

}  // namespace
}  // namespace zv
