// The service through real HTTP on loopback, against SQLite and (when a cluster is given)
// PostgreSQL: every endpoint, the token rules, progression, ranking and error answers.
#include "ServiceHarness.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>

namespace zv::server::testing {
namespace {

// The service formats dates in its local time zone; a fixed POSIX zone (UTC−3, no tzdata needed)
// makes the expected text exact. Set before any thread starts.
const bool ZONE_SET = [] {
    // In POSIX form "<-03>3" names the zone -03 and puts it three hours behind UTC; tzset makes
    // localtime use it. This runs during static initialisation, before main.
    setenv("TZ", "<-03>3", 1);
    tzset();
    return true;
}();

using nlohmann::json;
using nlohmann::ordered_json;

// Every test runs once per backend, with a fresh database and a fresh service.
class ApiTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        database_ = std::make_unique<TestDatabase>(GetParam());
        // The PostgreSQL instance is skipped when no cluster is reachable rather than failing.
        if (!database_->available()) GTEST_SKIP() << "set ZV_TEST_POSTGRES_URL to run the API suite on PostgreSQL";
        service_ = std::make_unique<TestService>(database_->url(), settings());
    }
    void TearDown() override {
        // The service is dropped before the database it talks to.
        service_.reset();
        database_.reset();
    }
    virtual ApiSettings settings() { return TestService::cheap_settings(); }

    TestService& service() { return *service_; }
    // Posts a result and returns the answer.
    HttpAnswer post_result(const TestPlayer& player, const ordered_json& body) {
        return service().post("/api/scores", body, player.auth());
    }

    std::unique_ptr<TestDatabase> database_;
    std::unique_ptr<TestService> service_;
};

// Every refusal must be a problem document: content type problem+json, the same status in the
// body, and a non-empty title and detail.
void expect_problem(const HttpAnswer& answer, int status) {
    EXPECT_EQ(answer.status, status) << answer.body;
    EXPECT_EQ(answer.header("content-type"), "application/problem+json");
    const auto body = json::parse(answer.body);
    EXPECT_EQ(body.at("status"), status);
    EXPECT_FALSE(body.at("title").get<std::string>().empty());
    EXPECT_FALSE(body.at("detail").get<std::string>().empty());
}

// The name is trimmed, new players start at stage 1 with score 0 and no notifications, and the
// answer carries a 43-character token but never the password.
TEST_P(ApiTest, RegistrationAnswersTheRecordWithATokenAndNeverThePassword) {
    const auto answer = service().post(
        "/api/auth/register", ordered_json{{"playerName", "  Joana  "}, {"password", "segredo-forte"}, {"email", "joana@exemplo.com.br"}});
    ASSERT_EQ(answer.status, 201) << answer.body;
    const auto record = answer.json();
    EXPECT_TRUE(record.at("playerId").is_string());
    EXPECT_EQ(record.at("playerName"), "Joana");
    EXPECT_EQ(record.at("email"), "joana@exemplo.com.br");
    EXPECT_EQ(record.at("notifyHighScore"), false);
    EXPECT_EQ(record.at("currentStage"), 1);
    EXPECT_EQ(record.at("highestScore"), 0);
    EXPECT_EQ(record.at("sessionToken").get<std::string>().size(), 43u);
    EXPECT_EQ(answer.body.find("segredo-forte"), std::string::npos);
}

TEST_P(ApiTest, NamesAreUniqueWithoutRegardToLetterCase) {
    service().register_player("Ângela");
    // Comparison ignores letter case, accented capitals included, and takes place after trimming,
    // so each variant collides with the first name and gets 409.
    for (const std::string name : {"ângela", "ÂNGELA", " Ângela "}) {
        const auto answer = service().post("/api/auth/register", ordered_json{{"playerName", name}, {"password", "outra-senha"}, {"email", ""}});
        expect_problem(answer, 409);
    }
}

TEST_P(ApiTest, LoginAnswersTheRecordAndAddsASession) {
    const auto first = service().register_player("Bruno");
    // The name matches regardless of case but comes back as stored, and the new token must differ
    // from the registration token.
    const auto login = service().post("/api/auth/login", ordered_json{{"playerName", "BRUNO"}, {"password", "senha-Bruno"}});
    ASSERT_EQ(login.status, 200) << login.body;
    const auto record = login.json();
    EXPECT_EQ(record.at("playerId"), first.id);
    EXPECT_EQ(record.at("playerName"), "Bruno");
    const std::string second_token = record.at("sessionToken");
    EXPECT_NE(second_token, first.token);
    // Both sessions live side by side.
    EXPECT_EQ(service().get("/api/players/" + first.id, first.auth()).status, 200);
    EXPECT_EQ(service().get("/api/players/" + first.id, {{"Authorization", "Bearer " + second_token}}).status, 200);
}

TEST_P(ApiTest, UnknownNamesAndWrongPasswordsAnswerTheSame) {
    service().register_player("Carla");
    const auto wrong = service().post("/api/auth/login", ordered_json{{"playerName", "Carla"}, {"password", "nao-e-esta"}});
    const auto unknown = service().post("/api/auth/login", ordered_json{{"playerName", "Ninguem"}, {"password", "nao-e-esta"}});
    expect_problem(wrong, 401);
    expect_problem(unknown, 401);
    // Identical bodies mean the answer does not show whether the name exists.
    EXPECT_EQ(wrong.body, unknown.body);
}

TEST_P(ApiTest, PasswordsAreNeverTruncated) {
    // Passwords of 123 characters that differ only in their last two must not match, and the
    // shared prefix alone must not match either.
    const std::string long_prefix(120, 'x');
    ASSERT_EQ(service().post("/api/auth/register", ordered_json{{"playerName", "Dora"}, {"password", long_prefix + "-um"}, {"email", ""}}).status, 201);
    expect_problem(service().post("/api/auth/login", ordered_json{{"playerName", "Dora"}, {"password", long_prefix + "-do"}}), 401);
    expect_problem(service().post("/api/auth/login", ordered_json{{"playerName", "Dora"}, {"password", long_prefix}}), 401);
    EXPECT_EQ(service().post("/api/auth/login", ordered_json{{"playerName", "Dora"}, {"password", long_prefix + "-um"}}).status, 200);
}

// Each rule of a registration at its limit and just past it.
TEST_P(ApiTest, RegistrationRules) {
    // The fields are JSON so a case can send a number where text belongs, or null to mean the
    // field is left out.
    struct Case {
        const char* what;
        json name;
        json password;
        json email;
        int status;
    };
    const std::string ok_password = "oito-car";
    // Limits are counted in characters, not bytes: 24 "é" are 48 bytes yet pass. The e-mail parts
    // add up to 64 + 1 + 61 + 1 + 61 + 1 + 61 + 4 = 254 characters, and one more "d" makes 255.
    const std::vector<Case> cases = {
        {"name of 24 characters", std::string(24, 'a'), ok_password, "", 201},
        {"name of 25 characters", std::string(25, 'b'), ok_password, "", 400},
        {"24 accented characters", [] { std::string s; for (int i = 0; i < 24; ++i) s += "é"; return s; }(), ok_password, "", 201},
        {"name of spaces only", "    ", ok_password, "", 400},
        {"empty name", "", ok_password, "", 400},
        {"name with a control character", "Ana\tMaria", ok_password, "", 400},
        {"name with DEL", "Ana\x7f", ok_password, "", 400},
        {"name that is a number", 42, ok_password, "", 400},
        {"password of 8 characters", "p8", "12345678", "", 201},
        {"password of 7 characters", "p7", "1234567", "", 400},
        {"password of 128 characters", "p128", std::string(128, 'z'), "", 201},
        {"password of 129 characters", "p129", std::string(129, 'z'), "", 400},
        {"128 two-byte characters", "p128c", [] { std::string s; for (int i = 0; i < 128; ++i) s += "ç"; return s; }(), "", 201},
        {"missing password", "nopw", nullptr, "", 400},
        {"no e-mail at all", "noemail", ok_password, nullptr, 201},
        {"plain e-mail", "mail1", ok_password, "ana@exemplo.com", 201},
        {"e-mail of 254 characters", "mail254", ok_password, std::string(64, 'a') + "@" + std::string(61, 'b') + "." + std::string(61, 'c') + "." + std::string(61, 'd') + ".com", 201},
        {"e-mail of 255 characters", "mail255", ok_password, std::string(64, 'a') + "@" + std::string(61, 'b') + "." + std::string(61, 'c') + "." + std::string(62, 'd') + ".com", 400},
        {"e-mail without @", "mail2", ok_password, "ana.exemplo.com", 400},
        {"e-mail with two @", "mail3", ok_password, "ana@b@exemplo.com", 400},
        {"e-mail without a dotted domain", "mail4", ok_password, "ana@localhost", 400},
        {"e-mail with a space", "mail5", ok_password, "ana maria@exemplo.com", 400},
    };
    for (const auto& c : cases) {
        ordered_json body;
        body["playerName"] = c.name;
        // A null password or e-mail leaves the field out of the body instead of sending JSON null.
        if (!c.password.is_null()) body["password"] = c.password;
        if (!c.email.is_null()) body["email"] = c.email;
        const auto answer = service().post("/api/auth/register", body);
        EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body;
        if (c.status >= 400) expect_problem(answer, c.status);
    }
}

TEST_P(ApiTest, MalformedRequestsAreRefusedClearly) {
    expect_problem(service().post("/api/auth/login", std::string("{not json")), 400);
    expect_problem(service().post("/api/auth/login", std::string("[1,2]")), 400);
    expect_problem(service().post("/api/auth/register", std::string("")), 400);
    // The \xff byte makes the body invalid UTF-8 even though its JSON syntax is fine.
    expect_problem(service().post("/api/auth/register", std::string("{\"playerName\":\"Ana\xff\",\"password\":\"12345678\"}")), 400);
    expect_problem(service().post("/api/auth/login", std::string(R"({"playerName":"a"})"), {{"Content-Type", "text/plain"}}), 415);
    expect_problem(service().get("/api/nao-existe"), 404);
    const auto wrong_method = service().get("/api/scores");
    expect_problem(wrong_method, 405);
    // A wrong method on a known path names the allowed method in Allow.
    EXPECT_EQ(wrong_method.header("allow"), "POST");
    // The health check lies outside /api and needs no token.
    const auto ok = service().get("/healthz");
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.json().at("status"), "ok");
}

TEST_P(ApiTest, StagesAreTheSevenInOrderWithPortugueseNames) {
    const auto answer = service().get("/api/stages");
    ASSERT_EQ(answer.status, 200);
    const auto stages = answer.json();
    ASSERT_EQ(stages.size(), 7u);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(stages[i].at("stageId"), i + 1);
        EXPECT_EQ(stages[i].at("stageOrder"), i + 1);
        EXPECT_FALSE(stages[i].at("stageName").get<std::string>().empty());
    }
}

// Both protected calls under every kind of token.
TEST_P(ApiTest, TokenMatrix) {
    const auto owner = service().register_player("Dono");
    const auto other = service().register_player("Outro");
    // It has the same length as a real token, so it is well-formed but belongs to no session.
    const std::string unknown_token(43, 'A');
    struct Case {
        const char* what;
        Headers headers;
        int status;
    };
    // An absent, non-bearer, malformed or unknown token gives 401; a valid token for another
    // player gives 403.
    const std::vector<Case> cases = {
        {"missing", {}, 401},
        {"not a bearer token", {{"Authorization", "Basic abc"}}, 401},
        {"malformed", {{"Authorization", "Bearer curto"}}, 401},
        {"unknown", {{"Authorization", "Bearer " + unknown_token}}, 401},
        {"another player's", other.auth(), 403},
        {"the player's own", owner.auth(), 200},
    };
    for (const auto& c : cases) {
        const auto read = service().get("/api/players/" + owner.id, c.headers);
        EXPECT_EQ(read.status, c.status) << "GET, " << c.what;
        const auto post = service().post("/api/scores", result_body(owner.id, 1, 10), c.headers);
        EXPECT_EQ(post.status, c.status) << "POST, " << c.what;
        if (c.status == 401) {
            // Every 401 must carry a WWW-Authenticate challenge for Bearer.
            EXPECT_EQ(read.header("www-authenticate"), "Bearer");
        }
        if (c.status != 200) {
            expect_problem(read, c.status);
        }
    }
    expect_problem(service().get("/api/players/999999", owner.auth()), 404);
    // Ids that do not exist or are not numbers give 404 even with a valid token.
    expect_problem(service().get("/api/players/abc", owner.auth()), 404);
    expect_problem(service().post("/api/scores", result_body("999999", 1, 10), owner.auth()), 404);
}

TEST_P(ApiTest, SessionsExpireAfterNinetyIdleDaysAndSlideWithUse) {
    const auto idle = service().register_player("Parado");
    const auto active = service().register_player("Ativo");
    const UnixSeconds day = 24 * 60 * 60;
    // By day 91 the idle session has gone unused for 91 days and expires. The active one was last
    // used on day 60 and survives, and the read on day 91 moves its window again. Another 91 days
    // without use then expires it too.
    service().clock().advance(60 * day);
    EXPECT_EQ(service().get("/api/players/" + active.id, active.auth()).status, 200);
    service().clock().advance(31 * day);
    expect_problem(service().get("/api/players/" + idle.id, idle.auth()), 401);
    expect_problem(service().post("/api/scores", result_body(idle.id, 1, 10), idle.auth()), 401);
    EXPECT_EQ(service().get("/api/players/" + active.id, active.auth()).status, 200);
    service().clock().advance(91 * day);
    expect_problem(service().get("/api/players/" + active.id, active.auth()), 401);
}

TEST_P(ApiTest, ProgressionUnlocksEachStageOnceAndStopsAtSeven) {
    const auto player = service().register_player("Progride");
    auto stage_after = [&](int stage, std::int64_t hits) {
        const auto answer = post_result(player, result_body(player.id, stage, hits));
        EXPECT_EQ(answer.status, 200) << answer.body;
        return answer.json();
    };
    // Stages 1–3 need 100 hits and stages 4–7 need 150. Passing unlocks only the next stage, and a
    // stage not yet reached is refused with 400.
    EXPECT_EQ(stage_after(1, 99).at("currentStage"), 1);  // failed: stays
    EXPECT_EQ(stage_after(1, 100).at("currentStage"), 2);  // passed: next one
    EXPECT_EQ(stage_after(1, 120).at("currentStage"), 2);  // passed again: unlocks nothing more
    expect_problem(post_result(player, result_body(player.id, 3, 100)), 400);  // not yet unlocked
    EXPECT_EQ(stage_after(2, 100).at("currentStage"), 3);
    EXPECT_EQ(stage_after(3, 100).at("currentStage"), 4);
    EXPECT_EQ(stage_after(4, 149).at("currentStage"), 4);  // 150 needed from stage 4 on
    EXPECT_EQ(stage_after(4, 150).at("currentStage"), 5);
    EXPECT_EQ(stage_after(5, 150).at("currentStage"), 6);
    EXPECT_EQ(stage_after(6, 150).at("currentStage"), 7);
    const auto last = stage_after(7, 300);
    EXPECT_EQ(last.at("currentStage"), 7);
    EXPECT_EQ(stage_after(7, 150).at("currentStage"), 7);
    // 300 hits at 10 points each give 3000, and a weaker later result leaves the best in place.
    EXPECT_EQ(last.at("highestScore"), 3000);
    const auto later = stage_after(7, 151);
    EXPECT_EQ(later.at("highestScore"), 3000);  // the best result, not the latest
    const auto read = service().get("/api/players/" + player.id, player.auth());
    EXPECT_EQ(read.json().at("currentStage"), 7);
    EXPECT_EQ(read.json().at("highestScore"), 3000);
}

// Each plausibility rule of a result at its limit and just past it. The player stands at stage
// 7, so every stage is open.
TEST_P(ApiTest, ResultRules) {
    const auto player = service().register_player("Regras");
    // With every stage open, only the plausibility rules can refuse a result.
    service().unlock_until(player, 7);
    auto base = [&] { return result_body(player.id, 1, 100); };
    auto with = [&](std::initializer_list<std::pair<const char*, json>> changes) {
        auto body = base();
        for (const auto& [key, value] : changes) {
            // A discarded JSON value marks a key to remove rather than a value to set.
            if (value.is_discarded()) body.erase(key);
            else body[key] = value;
        }
        return body;
    };
    // Worked limits: 100 hits must score exactly 1000. With 50 errors, accuracy is 100 / 150 =
    // 66.666…%, which rounds to 66.67, and values down to 66.66 pass. The hits divided by the
    // speed imply the phase length: 100 hits at 48 per minute is 125 s and passes, while 47.99
    // implies a longer phase. 2401 hits fail on the 2400 cap even though their speed is plausible.
    const json removed = json(json::value_t::discarded);
    struct Case {
        const char* what;
        ordered_json body;
        int status;
    };
    const std::vector<Case> cases = {
        {"a typical passed phase", base(), 200},
        {"playerId as a JSON number", with({{"playerId", std::stoll(player.id)}}), 200},
        {"missing playerId", with({{"playerId", removed}}), 400},
        {"playerId not a number", with({{"playerId", "abc"}}), 400},
        {"stage 7", with({{"stageId", 7}, {"targetAchieved", false}}), 200},
        {"stage 8", with({{"stageId", 8}}), 400},
        {"stage 0", with({{"stageId", 0}}), 400},
        {"score of 10 per hit", with({{"scoreValue", 1000}}), 200},
        {"score off by one", with({{"scoreValue", 1001}}), 400},
        {"hits written as a whole real", with({{"correctHits", 100.0}}), 200},
        {"hits with a fraction", with({{"correctHits", 100.5}}), 400},
        {"negative errors", with({{"errorCount", -1}}), 400},
        {"errors as text", with({{"errorCount", "0"}}), 400},
        {"2400 hits", with({{"correctHits", 2400}, {"scoreValue", 24000}, {"lettersPerMinute", 1199.84}}), 200},
        {"2401 hits", with({{"correctHits", 2401}, {"scoreValue", 24010}, {"lettersPerMinute", 1200.34}}), 400},
        {"accuracy rounded to two decimals", with({{"errorCount", 50}, {"accuracy", 66.67}}), 200},
        {"accuracy 0.01 below", with({{"errorCount", 50}, {"accuracy", 66.66}}), 200},
        {"accuracy past 0.01", with({{"errorCount", 50}, {"accuracy", 66.65}}), 400},
        {"accuracy as text", with({{"accuracy", "100"}}), 400},
        {"nothing judged, accuracy 0", with({{"correctHits", 0}, {"scoreValue", 0}, {"accuracy", 0.0}, {"lettersPerMinute", 0.0}, {"targetAchieved", false}}), 200},
        {"nothing judged, accuracy 100", with({{"correctHits", 0}, {"scoreValue", 0}, {"accuracy", 100.0}, {"lettersPerMinute", 0.0}, {"targetAchieved", false}}), 400},
        {"speed of a 125-second phase", with({{"lettersPerMinute", 48.0}}), 200},
        {"speed of a longer phase", with({{"lettersPerMinute", 47.99}}), 400},
        {"speed of 1500", with({{"lettersPerMinute", 1500.0}}), 200},
        {"speed past 1500", with({{"lettersPerMinute", 1500.01}}), 400},
        {"speed without hits", with({{"correctHits", 0}, {"scoreValue", 0}, {"errorCount", 1}, {"accuracy", 0.0}, {"lettersPerMinute", 0.01}, {"targetAchieved", false}}), 400},
        {"hits without speed", with({{"lettersPerMinute", 0.0}}), 400},
        {"negative speed", with({{"lettersPerMinute", -1.0}}), 400},
        {"99 hits at stage 1, target missed", with({{"correctHits", 99}, {"scoreValue", 990}, {"targetAchieved", false}}), 200},
        {"99 hits at stage 1, target claimed", with({{"correctHits", 99}, {"scoreValue", 990}, {"targetAchieved", true}}), 400},
        {"100 hits at stage 1, target denied", with({{"targetAchieved", false}}), 400},
        {"149 hits at stage 4, target claimed", with({{"stageId", 4}, {"correctHits", 149}, {"scoreValue", 1490}, {"lettersPerMinute", 74.5}}), 400},
        {"150 hits at stage 4", with({{"stageId", 4}, {"correctHits", 150}, {"scoreValue", 1500}, {"lettersPerMinute", 75.0}}), 200},
        {"target as a number", with({{"targetAchieved", 1}}), 400},
        {"body is an array", ordered_json::array({1, 2}), 400},
    };
    for (const auto& c : cases) {
        const auto answer = post_result(player, c.body);
        EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body;
        if (c.status >= 400) expect_problem(answer, c.status);
    }
}

TEST_P(ApiTest, RankingOrdersTiesFiltersAndLimits) {
    const auto ana = service().register_player("Ana");
    const auto bia = service().register_player("Bia");
    // Per the comment, the unlock posts a 160-hit stage 1 result for each player, giving 1600
    // apiece; the first player's comes first.
    service().unlock_until(ana, 2);  // one result: stage 1, 160 hits
    service().unlock_until(bia, 2);
    service().clock().advance(60);
    // Ana, stage 2: 120 hits, 30 errors; Bia, stage 1: 120 hits, no errors; Bia again, stage 2.
    ASSERT_EQ(post_result(ana, result_body(ana.id, 2, 120, 30)).status, 200);
    ASSERT_EQ(post_result(bia, result_body(bia.id, 1, 120)).status, 200);
    ASSERT_EQ(post_result(bia, result_body(bia.id, 2, 50, 1)).status, 200);

    auto names_and_scores = [&](const std::string& query) {
        const auto answer = service().get("/api/highscores" + query);
        EXPECT_EQ(answer.status, 200) << query << ": " << answer.body;
        std::vector<std::pair<std::string, int>> rows;
        for (const auto& row : answer.json()) rows.emplace_back(row.at("playerName"), row.at("scoreValue"));
        return rows;
    };
    using Rows = std::vector<std::pair<std::string, int>>;
    // Ties on score go to the earlier result: Ana's 1600 was first, then Bia's.
    EXPECT_EQ(names_and_scores("?limit=50"), (Rows{{"Ana", 1600}, {"Bia", 1600}, {"Ana", 1200}, {"Bia", 1200}, {"Bia", 500}}));
    EXPECT_EQ(names_and_scores("?limit=2&orderBy=score"), (Rows{{"Ana", 1600}, {"Bia", 1600}}));
    EXPECT_EQ(names_and_scores("?limit=50&stageId=2"), (Rows{{"Ana", 1200}, {"Bia", 500}}));
    // Accuracy order puts 50 hits with 1 error (about 98%) ahead of 120 hits with 30 errors (80%).
    EXPECT_EQ(names_and_scores("?stageId=2&orderBy=accuracy"), (Rows{{"Bia", 500}, {"Ana", 1200}}));
    EXPECT_EQ(names_and_scores("?limit=50&stageId=3"), Rows{});
    // By speed: 160 hits first, then the two with 120 (earlier first), then 50.
    EXPECT_EQ(names_and_scores("?orderBy=lpm"), (Rows{{"Ana", 1600}, {"Bia", 1600}, {"Ana", 1200}, {"Bia", 1200}, {"Bia", 500}}));

    const auto first = service().get("/api/highscores?limit=1").json().at(0);
    EXPECT_EQ(first.at("stageId"), 1);
    EXPECT_EQ(first.at("correctHits"), 160);
    EXPECT_EQ(first.at("errorCount"), 0);
    EXPECT_EQ(first.at("accuracy"), 100.0);
    EXPECT_EQ(first.at("lettersPerMinute"), 79.99);
    EXPECT_EQ(first.at("targetAchieved"), true);
    // createdAt is written as day/month/year hours:minutes in the zone fixed at the top of the
    // file.
    EXPECT_EQ(first.at("createdAt"), "15/12/2025 09:00");
}

TEST_P(ApiTest, RankingHoldsFiftyRowsAtMost) {
    const auto player = service().register_player("Muitos");
    // 55 results of 1–55 hits score 10–550.
    for (int i = 0; i < 55; ++i) ASSERT_EQ(post_result(player, result_body(player.id, 1, i + 1)).status, 200);
    EXPECT_EQ(service().get("/api/highscores?limit=50").json().size(), 50u);
    // Without a limit the ranking holds 10 rows, at most 50 with one, and the best score, 550,
    // comes first.
    EXPECT_EQ(service().get("/api/highscores").json().size(), 10u);
    EXPECT_EQ(service().get("/api/highscores?limit=50").json().at(0).at("scoreValue"), 550);
}

TEST_P(ApiTest, BadRankingQueriesAnswer400) {
    // limit must be a whole number from 1 to 50, stageId from 1 to 7, and orderBy one of the
    // lowercase names; a broken percent escape is also refused.
    for (const std::string query : {"limit=0", "limit=51", "limit=-5", "limit=abc", "limit=1.5", "stageId=0", "stageId=8",
                                    "stageId=x", "orderBy=name", "orderBy=SCORE", "limit=%zz"}) {
        expect_problem(service().get("/api/highscores?" + query), 400);
    }
    // Empty parameters count as absent and take their defaults.
    EXPECT_EQ(service().get("/api/highscores?limit=50&stageId=&orderBy=").status, 200);
}

// Each instance is named after its backend, so failures show which database ran them.
INSTANTIATE_TEST_SUITE_P(Backends, ApiTest, ::testing::Values(Backend::sqlite, Backend::postgres),
                         [](const auto& info) { return backend_name(info.param); });

}  // namespace
}  // namespace zv::server::testing
