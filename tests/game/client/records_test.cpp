/*
 * Checks the three payload mappers that turn decoded server JSON into PlayerProfile,
 * HighScoreEntry and StageInfo values, calling each one directly on a parsed ordered_json. The
 * player cases pin down several things: which answers count as no record, which shapes throw
 * DatabaseAnswerError, the defaults for missing members, and the conversion rules for identifiers,
 * integers, flags and texts. The ranking and stage cases apply the same rules to their own fields
 * and add a rule for real numbers. Each test builds its own payloads, so the tests do not depend
 * on one another.
 */
#include <gtest/gtest.h>

#include "Database.h"

namespace zv {
namespace {

using database_detail::_map_high_score_payload;
using database_detail::_map_player_payload;
using database_detail::_map_stage_payload;
using nlohmann::ordered_json;

// Member order in the test text is kept. A malformed literal would throw here, before the mapper
// runs, so every literal passed in must be valid JSON.
ordered_json parse(std::string_view text) { return ordered_json::parse(text); }

// Absent input and every empty JSON value (null, {}, [], empty text, 0, false, 0.0) give no
// profile instead of failing. The streamed literal names the case that broke.
TEST(PlayerMapping, AbsentOrEmptyAnswersGiveNoRecord) {
    EXPECT_FALSE(_map_player_payload(std::nullopt));
    for (const char* empty : {"null", "{}", "[]", "\"\"", "0", "false", "0.0"}) {
        EXPECT_FALSE(_map_player_payload(parse(empty))) << empty;
    }
}

// A value that is not empty and not an object throws instead of giving no record, so emptiness is
// decided before the object shape is checked.
TEST(PlayerMapping, NonEmptyAnswersThatAreNotObjectsFail) {
    for (const char* other : {"[1]", "\"text\"", "7", "true"}) {
        EXPECT_THROW(_map_player_payload(parse(other)), DatabaseAnswerError) << other;
    }
}

// Members the mapper does not know, such as sessionToken and unknown, are ignored. The escaped
// name must come back as the same text.
TEST(PlayerMapping, AFullAnswerMapsEveryField) {
    const auto player = _map_player_payload(parse(R"({
        "playerId": "42", "playerName": "Jo\u00e3o", "email": "j@x.br",
        "notifyHighScore": true, "currentStage": 3, "highestScore": 1234,
        "sessionToken": "ignored here", "unknown": [1]})"));
    ASSERT_TRUE(player);
    PlayerProfile expected;
    expected.player_id = "42";
    expected.player_name = "Jo\u00e3o";
    expected.email = "j@x.br";
    expected.notify_high_score = true;
    expected.current_stage = 3;
    expected.highest_score = 1234;
    EXPECT_EQ(*player, expected);
}

// Only the identifier is given, so the names and email default to empty, the flag to false, the
// stage to 1 and the score to 0.
TEST(PlayerMapping, AnObjectWithOnlyAnIdentifierTakesTheDefaults) {
    const auto player = _map_player_payload(parse(R"({"playerId": "p1"})"));
    ASSERT_TRUE(player);
    EXPECT_EQ(player->player_id, "p1");
    EXPECT_EQ(player->player_name, "");
    EXPECT_EQ(player->email, "");
    EXPECT_FALSE(player->notify_high_score);
    EXPECT_EQ(player->current_stage, 1);
    EXPECT_EQ(player->highest_score, 0);
}

// Each row puts one wire value into all five members, so a row shows every rule side by side. For
// example, the text "-2" gives id and name "-2", stage and score -2, and a set flag because the
// text is not empty. A bare 0 gives id "0" but stage 1, score 0 and an empty name.
TEST(PlayerMapping, TheFiveRulesConvertEachWireValue) {
    struct Case {
        std::string member_json;  // the member's JSON value; empty: member missing
        std::string player_id;
        int current_stage;
        long long highest_score;
        bool notify_high_score;
        std::string player_name;
    };
    // Each case puts the same wire value into every member, so one row shows all five rules.
    const std::vector<Case> cases = {
        {"", "", 1, 0, false, ""},
        {"null", "", 1, 0, false, ""},
        {"0", "0", 1, 0, false, ""},
        {"42", "42", 42, 42, true, "42"},
        {"\"\"", "", 1, 0, false, ""},
        {"\" 4 \"", " 4 ", 4, 4, true, " 4 "},
        {"\"-2\"", "-2", -2, -2, true, "-2"},
        {"\"+7\"", "+7", 7, 7, true, "+7"},
    };
    const std::vector<std::string> members = {"playerId", "currentStage", "highestScore",
                                              "notifyHighScore", "playerName"};
    for (const auto& c : cases) {
        // Email keeps the object non-empty, so even the row with missing members reaches the
        // member rules and does not map to no record.
        ordered_json payload = {{"email", "e"}};
        // An empty member_json leaves all five members out, so the missing-member row can be
        // compared with the explicit null row.
        if (!c.member_json.empty()) {
            for (const auto& member : members) payload[member] = parse(c.member_json);
        }
        const auto player = _map_player_payload(payload);
        ASSERT_TRUE(player) << c.member_json;
        EXPECT_EQ(player->player_id, c.player_id) << c.member_json;
        EXPECT_EQ(player->current_stage, c.current_stage) << c.member_json;
        EXPECT_EQ(player->highest_score, c.highest_score) << c.member_json;
        EXPECT_EQ(player->notify_high_score, c.notify_high_score) << c.member_json;
        EXPECT_EQ(player->player_name, c.player_name) << c.member_json;
    }
}

// Reals are cut toward zero, so 3.9 gives 3 and -3.9 gives -3. Numeric text is read after trimming
// whitespace, so "\t4\n" gives 4. Values that count as empty (false, 0, null, [], {}) give the
// default stage 1, and true also gives 1.
TEST(PlayerMapping, IntegerRuleCutsRealsAndReadsTexts) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"3.9", 3},  {"-3.9", -3},       {"true", 1}, {"false", 1}, {"0", 1},
        {"null", 1}, {"\"\\t4\\n\"", 4}, {"7", 7},    {"[]", 1},    {"{}", 1}};
    for (const auto& [wire, stage] : cases) {
        const auto player =
            _map_player_payload(parse(R"({"playerId": "p", "currentStage": )" + wire + "}"));
        ASSERT_TRUE(player) << wire;
        EXPECT_EQ(player->current_stage, stage) << wire;
    }
}

// One member that its rule cannot convert makes the whole call throw instead of defaulting that
// member. This covers non-numeric text, decimal text such as "4.0", blank text, non-empty
// containers, and numbers too large for the field. It also covers reals, booleans or arrays as the
// identifier, and booleans, objects or arrays as text.
TEST(PlayerMapping, ValuesTheRulesCannotConvertFailTheWholeMapping) {
    const std::vector<std::string> failing = {
        R"({"currentStage": "abc"})",
        R"({"currentStage": "4.0"})",
        R"({"currentStage": "  "})",
        R"({"currentStage": [1]})",
        R"({"currentStage": {"a": 1}})",
        R"({"currentStage": 1e30})",
        R"({"currentStage": 3000000000})",
        R"({"highestScore": 1e300})",
        R"({"highestScore": "12x"})",
        R"({"playerId": 4.5})",
        R"({"playerId": true})",
        R"({"playerId": ["a"]})",
        R"({"playerName": true})",
        R"({"playerName": {"a": 1}})",
        R"({"email": [1]})",
    };
    for (const auto& payload : failing) {
        EXPECT_THROW(_map_player_payload(parse(payload)), DatabaseAnswerError) << payload;
    }
}

// The flag follows whether the value is empty. Any non-empty value sets it, even the text "false",
// -0.5 and [0], while 0, false, empty text and empty containers clear it.
TEST(PlayerMapping, FlagIsSetByAnyValueThatIsNotEmpty) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"\"false\"", true}, {"0", false},  {"1", true},      {"-0.5", true}, {"[0]", true},
        {"{}", false},       {"[]", false}, {"false", false}, {"\"\"", false}};
    for (const auto& [wire, flag] : cases) {
        const auto player =
            _map_player_payload(parse(R"({"playerId": "p", "notifyHighScore": )" + wire + "}"));
        ASSERT_TRUE(player) << wire;
        EXPECT_EQ(player->notify_high_score, flag) << wire;
    }
}

// Numeric identifiers become decimal text, and a numeric email becomes its digits. A missing or
// null identifier gives empty text.
TEST(PlayerMapping, IdentifierAndTextRules) {
    EXPECT_EQ(_map_player_payload(parse(R"({"playerId": 42})"))->player_id, "42");
    EXPECT_EQ(_map_player_payload(parse(R"({"playerId": 0, "email": "e"})"))->player_id, "0");
    EXPECT_EQ(_map_player_payload(parse(R"({"playerName": "x"})"))->player_id, "");
    EXPECT_EQ(_map_player_payload(parse(R"({"playerId": null, "email": "e"})"))->player_id, "");
    EXPECT_EQ(_map_player_payload(parse(R"({"playerId": "p", "email": 12})"))->email, "12");
}

// Unlike the player mapper, this one returns an entry rather than an optional, and an empty object
// gives a default-constructed HighScoreEntry.
TEST(RankingMapping, AnEmptyObjectGivesAllDefaults) {
    EXPECT_EQ(_map_high_score_payload(ordered_json::object()), HighScoreEntry{});
}

// The stage text "2" gives 2, and the real 150.7 is cut to 150 hits. True counts as 1 error, and
// the integer 87 becomes accuracy 87.0. " 75.25 " is trimmed to 75.25, the text "false" sets the
// flag because it is not empty, and the date text is kept unchanged.
TEST(RankingMapping, ARowMapsEveryFieldAndReadsNumbersSentAsText) {
    const auto entry = _map_high_score_payload(parse(R"({
        "playerName": "Ana", "stageId": "2", "scoreValue": 1500, "correctHits": 150.7,
        "errorCount": true, "accuracy": 87, "lettersPerMinute": " 75.25 ",
        "targetAchieved": "false", "createdAt": "21/06/2026 14:05", "extra": 1})"));
    HighScoreEntry expected{"Ana", 2, 1500, 150, 1, 87.0, 75.25, true, "21/06/2026 14:05"};
    EXPECT_EQ(entry, expected);
}

// Only decimal text is read as a real. nan, inf, hex text, a lone dot and containers all throw. A
// trailing dot and an exponent are accepted, so "-1.5e2" gives -150.0, and true counts as 1.0.
TEST(RankingMapping, RealRuleRefusesWhatIsNotADecimalNumber) {
    for (const char* wire :
         {"\"abc\"", "\"nan\"", "\"inf\"", "\"0x10\"", "\".\"", "[1]", "{\"a\": 1}"}) {
        const std::string payload = std::string(R"({"accuracy": )") + wire + "}";
        EXPECT_THROW(_map_high_score_payload(parse(payload)), DatabaseAnswerError) << wire;
    }
    EXPECT_EQ(_map_high_score_payload(parse(R"({"accuracy": "1."})")).accuracy, 1.0);
    EXPECT_EQ(_map_high_score_payload(parse(R"({"accuracy": "-1.5e2"})")).accuracy, -150.0);
    EXPECT_EQ(_map_high_score_payload(parse(R"({"accuracy": true})")).accuracy, 1.0);
}

// Stage fields follow the same rules: an empty object gives the defaults, the text "3" becomes
// order 3, and unreadable order text throws.
TEST(StageMapping, MapsEveryFieldWithDefaults) {
    EXPECT_EQ(_map_stage_payload(ordered_json::object()), StageInfo{});
    const StageInfo expected{3, "Fileira de cima", 3};
    EXPECT_EQ(_map_stage_payload(
                  parse(R"({"stageId": 3, "stageName": "Fileira de cima", "stageOrder": "3"})")),
              expected);
    EXPECT_THROW(_map_stage_payload(parse(R"({"stageOrder": "x"})")), DatabaseAnswerError);
}

}  // namespace
}  // namespace zv
