/*
 * Exercises the local store of the player's profile and session token, under the ClientTest
 * fixture's temporary root, profile folder and changeable environment. save_local_profile writes
 * the six profile members as indented ASCII JSON. load_local_profile reads them back leniently and
 * keeps unknown members in extra_members. save_session_token and load_session_token keep the token
 * alone in its own owner-only file. Failure cases pin that an unreadable file raises
 * LocalProfileError and stays untouched, and that a failed save leaves the previous file whole
 * with no extra file beside it.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "ClientTestEnvironment.h"
#include "LocalProfile.h"

namespace zv {
namespace {

using local_profile_detail::_encode_profile;
using nlohmann::ordered_json;
using testing_support::ClientTest;

// Fills every member with a fixed value, so a round trip through the file shows any member that is
// lost. Only the name varies between callers.
PlayerProfile sample_player(std::string name) {
    PlayerProfile player;
    player.player_id = "7";
    player.player_name = std::move(name);
    player.email = "a@x.br";
    player.notify_high_score = true;
    player.current_stage = 3;
    player.highest_score = 1200;
    return player;
}

// Lists the folder's entries by name, sorted.
std::vector<std::string> folder_entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator yields entries in no set order, so sorting makes the result comparable to
    // a fixed vector.
    std::sort(names.begin(), names.end());
    return names;
}

class LocalProfile : public ClientTest {
protected:
    // This name must match the last part of get_profile_path, since the tests read and write the
    // profile here directly.
    std::filesystem::path profile_file() const { return profile_folder / "player_profile.json"; }
};

TEST_F(LocalProfile, TheFolderIsUnderLocalAppDataOrElseTheHomeFolder) {
    // With LOCALAPPDATA set, the profile sits under it. An empty value and an unset variable both
    // fall back to the home folder under temp_root.
    EXPECT_EQ(get_profile_path(), local_app_data / "ZOViriva" / "player_profile.json");
    environment.set("LOCALAPPDATA", "");
    EXPECT_EQ(get_profile_path(), temp_root / "home" / "ZOViriva" / "player_profile.json");
    environment.unset("LOCALAPPDATA");
    EXPECT_EQ(get_profile_path(), temp_root / "home" / "ZOViriva" / "player_profile.json");
}

TEST_F(LocalProfile, TheFileHoldsTheSixMembersInOrderEscapedToAscii) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Gon\u00e7alo", "Gon\\u00e7alo"},
        {"Corrida \U0001F3CE\U0001F600", "Corrida \\ud83c\\udfce\\ud83d\\ude00"},
        {"Aspas \"e\" barra \\", "Aspas \\\"e\\\" barra \\\\"},
    };
    // Each case saves, checks the exact bytes and that every byte is below 128, then loads and
    // compares to the original, so the reader must undo the escaping.
    for (const auto& [name, escaped] : cases) {
        save_local_profile(sample_player(name));
        const std::string bytes = read_file(profile_file());
        // Member order is fixed, the indent is two spaces, and no line end follows the closing
        // brace.
        EXPECT_EQ(bytes, "{\n  \"player_id\": \"7\",\n  \"player_name\": \"" + escaped +
                             "\",\n  \"email\": \"a@x.br\",\n  \"notify_high_score\": true,\n"
                             "  \"current_stage\": 3,\n  \"highest_score\": 1200\n}");
        EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(),
                                [](char c) { return static_cast<unsigned char>(c) < 128; }));
        EXPECT_EQ(load_local_profile(), sample_player(name));
    }
}

TEST_F(LocalProfile, SavingCreatesMissingFoldersAndLeavesNoTemporaryFile) {
    // Neither "deep" nor "er" exists yet, so the save must create every missing folder on the way.
    environment.set("LOCALAPPDATA", (temp_root / "deep" / "er").string());
    save_local_profile(sample_player("Ana"));
    save_local_profile(sample_player("Bia"));
    const auto folder = temp_root / "deep" / "er" / "ZOViriva";
    // After two saves only the profile file is present, so neither save leaves a second file
    // behind.
    EXPECT_EQ(folder_entries(folder), std::vector<std::string>{"player_profile.json"});
    EXPECT_EQ(load_local_profile()->player_name, "Bia");
}

TEST_F(LocalProfile, LoadingKeepsFurtherMembersAndNeedsAllSixKeys) {
    EXPECT_FALSE(load_local_profile().has_value());  // no file

    // The file has CRLF ends, unknown members on both sides of the six, and the six in another
    // order, so the loader must not depend on position.
    write_file(profile_file(),
               "{\r\n \"theme\": \"dark\", \"highest_score\": 50, \"current_stage\": 2, \"email\": "
               "\"\",\r\n"
               " \"notify_high_score\": false, \"player_name\": \"Ana\", \"player_id\": \"p\", "
               "\"nested\": {\"a\": [1]}\r\n}\r\n");
    const auto loaded = load_local_profile();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->player_id, "p");
    EXPECT_EQ(loaded->current_stage, 2);
    EXPECT_EQ(loaded->highest_score, 50);
    // Unknown members keep their order from the file, and a nested value is kept whole.
    EXPECT_EQ(loaded->extra_members, (ordered_json{{"theme", "dark"}, {"nested", {{"a", {1}}}}}));

    // Written back, the further members follow the six.
    save_local_profile(*loaded);
    // Saving and loading again gives an equal profile, so extra_members survive the write.
    EXPECT_EQ(load_local_profile(), loaded);

    // Each pass drops one of the six keys. The load then returns no value instead of throwing, and
    // the file's bytes stay as written.
    for (const char* missing : {"player_id", "player_name", "email", "notify_high_score",
                                "current_stage", "highest_score"}) {
        ordered_json object = {{"player_id", "p"},   {"player_name", "A"},
                               {"email", ""},        {"notify_high_score", false},
                               {"current_stage", 1}, {"highest_score", 0}};
        object.erase(missing);
        // dump() gives compact JSON, unlike the save layout, so the unchanged check also shows
        // that the loader does not rewrite the file.
        write_file(profile_file(), object.dump());
        EXPECT_FALSE(load_local_profile().has_value()) << missing;
        EXPECT_EQ(read_file(profile_file()), object.dump()) << "the file is not touched";
    }
}

TEST_F(LocalProfile, StoredValuesAreReadLeniently) {
    struct Case {
        std::string stage_json;
        std::string score_json;
        int stage;
        long long score;
    };
    // Stage and score accept numbers or numeric strings, with spaces around the digits allowed. A
    // fraction is dropped (3.9 gives 3), true reads as 1, and anything else falls back to stage 1
    // and score 0. Oversized values clamp to the type's maximum: stage 2147483647 and score
    // 9223372036854775807.
    const std::vector<Case> cases = {
        {"4", "10", 4, 10},
        {"\"4\"", "\" 250 \"", 4, 250},
        {"\"abc\"", "\"x\"", 1, 0},
        {"null", "null", 1, 0},
        {"[]", "{}", 1, 0},
        {"3.9", "12.7", 3, 12},
        {"0", "0", 0, 0},
        {"-2", "-5", -2, -5},
        {"true", "true", 1, 1},
        {"99999999999", "99999999999999999999", 2147483647, 9223372036854775807LL},
    };
    for (const auto& c : cases) {
        // The other members carry wrong types on purpose. The number id must read as the text
        // "42", the null name as empty, and the string "no" still yields notify true.
        write_file(
            profile_file(),
            R"({"player_id": 42, "player_name": null, "email": "e", "notify_high_score": "no", )"
            R"("current_stage": )" +
                c.stage_json + R"(, "highest_score": )" + c.score_json + "}");
        const auto loaded = load_local_profile();
        ASSERT_TRUE(loaded) << c.stage_json;
        EXPECT_EQ(loaded->current_stage, c.stage) << c.stage_json;
        EXPECT_EQ(loaded->highest_score, c.score) << c.score_json;
        EXPECT_EQ(loaded->player_id, "42");
        EXPECT_EQ(loaded->player_name, "");
        EXPECT_TRUE(loaded->notify_high_score);
    }
}

TEST_F(LocalProfile, AFileThatCannotBeReadFailsTheLoadAndStaysAsItIs) {
    // Each of these throws LocalProfileError, unlike a missing key, which only gives no value.
    // That covers bytes that are not UTF-8, text that is not JSON, empty text, and a top level
    // that is not an object.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"not UTF-8", "{\"player_name\": \"caf\xe9\"}"},
        {"not JSON", "{\"player_id\": "},
        {"empty", ""},
        {"an array", "[1, 2]"},
        {"a string", "\"text\""},
        {"null", "null"},
        {"a number", "7"},
    };
    for (const auto& [name, content] : cases) {
        write_file(profile_file(), content);
        EXPECT_THROW(load_local_profile(), LocalProfileError) << name;
        // Comparing the bytes after each throw shows that the loader never rewrites or removes an
        // unreadable file.
        EXPECT_EQ(read_file(profile_file()), content) << name;
    }
    std::filesystem::remove(profile_file());
    // A folder at the file's path must throw rather than read as no profile.
    std::filesystem::create_directories(profile_file());
    EXPECT_THROW(load_local_profile(), LocalProfileError) << "a folder in its place";
}

TEST_F(LocalProfile, AFailedSaveLeavesThePreviousFileWhole) {
    save_local_profile(sample_player("Old"));
    const std::string before = read_file(profile_file());

    {
        // The limit holds only while this block is open, so the longer save fails. The limit ends
        // before the checks below read the file.
        const testing_support::FileSizeLimit limit(16);
        EXPECT_THROW(save_local_profile(sample_player("A new name much longer than sixteen bytes")),
                     LocalProfileError);
    }
    EXPECT_EQ(read_file(profile_file()), before);
    // No leftover from the failed save sits beside the profile file.
    EXPECT_EQ(folder_entries(profile_folder), std::vector<std::string>{"player_profile.json"});
    EXPECT_EQ(load_local_profile()->player_name, "Old");
}

TEST_F(LocalProfile, AFolderThatCannotBeWrittenLeavesThePreviousFileWhole) {
    // A process with effective user id 0 can write despite the folder mode, so the save would not
    // fail.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    save_local_profile(sample_player("Old"));
    const std::string before = read_file(profile_file());
    // Owner read and enter only: no file can be created in the folder. Full rights are restored
    // before the file is read back.
    std::filesystem::permissions(
        profile_folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_THROW(save_local_profile(sample_player("New")), LocalProfileError);
    std::filesystem::permissions(profile_folder, std::filesystem::perms::owner_all);
    EXPECT_EQ(read_file(profile_file()), before);
}

TEST_F(LocalProfile, AProfileFolderThatCannotBeCreatedFailsTheSave) {
    // LOCALAPPDATA points at a plain file, so the profile folder cannot be created under it. The
    // profile save and the token save must both raise LocalProfileError.
    write_file(temp_root / "plain-file", "x");
    environment.set("LOCALAPPDATA", (temp_root / "plain-file").string());
    EXPECT_THROW(save_local_profile(sample_player("Ana")), LocalProfileError);
    EXPECT_THROW(save_session_token("tok"), LocalProfileError);
}

class SessionToken : public ClientTest {
protected:
    std::filesystem::path token_file() const { return profile_folder / "session_token"; }
};

TEST_F(SessionToken, IsKeptAloneInAFileOnlyTheUserMayReadAndReplacedByEverySignIn) {
    EXPECT_FALSE(load_session_token().has_value());
    // The token is stored as its exact bytes with no line end.
    save_session_token("first-TOKEN_1");
    EXPECT_EQ(load_session_token(), "first-TOKEN_1");
    EXPECT_EQ(read_file(token_file()), "first-TOKEN_1");
    struct stat info {};
    ASSERT_EQ(::stat(token_file().c_str(), &info), 0);
    // Only the permission bits are compared; 0600 allows owner read and write and nothing else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    save_session_token("second/token+x==");
    EXPECT_EQ(load_session_token(), "second/token+x==");
    ASSERT_EQ(::stat(token_file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Replacing the token leaves only the token file, with no copy beside it.
    EXPECT_EQ(folder_entries(profile_folder), std::vector<std::string>{"session_token"});

    // A sign-in without a token leaves none behind.
    save_session_token("");
    // An empty token removes the file, and removing it again when it is already gone must not
    // throw.
    EXPECT_FALSE(load_session_token().has_value());
    EXPECT_FALSE(std::filesystem::exists(token_file()));
    EXPECT_NO_THROW(save_session_token(""));
}

TEST_F(SessionToken, MalformedTokensAreNeitherStoredNorSent) {
    // Spaces, CR LF, a lone '=', an '=' inside the token and non-ASCII bytes are all refused. For
    // these, the save throws std::invalid_argument instead of writing.
    for (const char* token : {"a b", "x\r\nInjected: 1", "=", "tok=en", "\xc3\xa7"}) {
        EXPECT_FALSE(is_valid_session_token(token)) << token;
        EXPECT_THROW(save_session_token(token), std::invalid_argument) << token;
    }
    // Length alone rejects the 2000-character token. Letters, digits, - . _ ~ + / and trailing
    // "==" after other characters pass.
    EXPECT_FALSE(is_valid_session_token(std::string(2000, 'a')));
    EXPECT_TRUE(is_valid_session_token("AZaz09-._~+/=="));
    // A stored token that fails the check, here with a space and a line end, loads as no token
    // rather than throwing.
    write_file(token_file(), "bad token\n");
    EXPECT_FALSE(load_session_token().has_value());
}

TEST_F(SessionToken, TheProfileFileNeverHoldsTheToken) {
    save_session_token("secret-token");
    save_local_profile(sample_player("Ana"));
    EXPECT_EQ(read_file(profile_folder / "player_profile.json").find("secret-token"),
              std::string::npos);
    // _encode_profile yields exactly the bytes the save writes, so the encoder alone decides what
    // the profile file holds.
    EXPECT_EQ(_encode_profile(sample_player("Ana")),
              read_file(profile_folder / "player_profile.json"));
}

}  // namespace
}  // namespace zv
