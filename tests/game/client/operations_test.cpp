/*
 * Drives each remote operation from Database.h against a ScriptedHttpServer, whose address goes
 * into ZV_API_BASE_URL before every test. Each test scripts an answer, makes the call, then checks
 * the recorded request's method, target, headers and body. It also checks how the answer's status
 * maps to a value, an absence or one of four error kinds. check_statuses runs a table of scripted
 * answers through a single call. A token saved with save_session_token is what the requests send
 * as a Bearer header.
 */
#include <functional>

#include <gtest/gtest.h>

#include "ClientTestEnvironment.h"
#include "Database.h"
#include "LocalProfile.h"
#include "ScriptedHttpServer.h"

namespace zv {
namespace {

using database_detail::_round_to_hundredths;
using testing_support::ClientTest;
using testing_support::ScriptedAnswer;
using testing_support::ScriptedHttpServer;

// Service records use camelCase keys that map onto the PlayerProfile members, and this record
// equals ana().
constexpr const char* PLAYER_JSON =
    R"({"playerId": "p-1", "playerName": "Ana", "email": "a@x.br", "notifyHighScore": false, )"
    R"("currentStage": 2, "highestScore": 900})";
// The same record plus sessionToken, the form that register and login answer with.
constexpr const char* SIGN_IN_JSON =
    R"({"playerId": "p-1", "playerName": "Ana", "email": "a@x.br", "notifyHighScore": false, )"
    R"("currentStage": 2, "highestScore": 900, "sessionToken": "AbC-_123="})";

// Matches PLAYER_JSON member for member, so operations that parse that record compare equal to it.
PlayerProfile ana() {
    PlayerProfile player;
    player.player_id = "p-1";
    player.player_name = "Ana";
    player.email = "a@x.br";
    player.current_stage = 2;
    player.highest_score = 900;
    return player;
}

// Builds an application/problem+json answer whose detail becomes the expected error message. The
// detail is pasted in unescaped, so callers pass only plain text.
ScriptedAnswer problem(int status, const std::string& detail) {
    return {status, "application/problem+json",
            R"({"title": "Erro", "status": )" + std::to_string(status) + R"(, "detail": ")" +
                detail + "\"}"};
}

// What one call is expected to give: a value or absence, or a failure of a kind with a message.
enum class Outcome { value, absent, config_error, value_error, request_error, answer_error };

struct StatusCase {
    std::string name;
    ScriptedAnswer answer;
    Outcome outcome;
    // An empty message is not checked, so it accepts any message.
    std::string message;  // the failure's message, when it fails
};

// Runs `call` against each scripted answer and checks the kind of its outcome and the message.
// `call` returns whether it produced a value.
void check_statuses(ScriptedHttpServer& server, const std::vector<StatusCase>& cases,
                    const std::function<bool()>& call) {
    for (const auto& c : cases) {
        server.answer_always(c.answer);
        // Value-initialised to Outcome::value, the first enumerator. Every branch below assigns
        // it, and an exception of any other type escapes and fails the test.
        Outcome outcome{};
        std::string message;
        try {
            outcome = call() ? Outcome::value : Outcome::absent;
        } catch (const DatabaseConfigError& error) {
            outcome = Outcome::config_error;
            message = error.what();
        } catch (const DatabaseValueError& error) {
            outcome = Outcome::value_error;
            message = error.what();
        } catch (const DatabaseRequestError& error) {
            outcome = Outcome::request_error;
            message = error.what();
        } catch (const DatabaseAnswerError& error) {
            outcome = Outcome::answer_error;
            message = error.what();
        }
        // The caught message is printed with the case name, so a wrong outcome shows what the call
        // actually threw.
        EXPECT_EQ(outcome, c.outcome) << c.name << " (" << message << ")";
        if (!c.message.empty()) {
            EXPECT_EQ(message, c.message) << c.name;
        }
    }
}

class Operations : public ClientTest {
protected:
    // ClientTest::SetUp runs first so its environment is ready before the service URL is set to
    // the local server.
    void SetUp() override {
        ClientTest::SetUp();
        environment.set("ZV_API_BASE_URL", server.base_url());
    }

    // Returns an empty RecordedRequest after adding a failure when nothing was recorded, instead
    // of reading past the vector's end.
    testing_support::RecordedRequest last_request() const {
        const auto requests = server.requests();
        EXPECT_FALSE(requests.empty());
        return requests.empty() ? testing_support::RecordedRequest{} : requests.back();
    }

    ScriptedHttpServer server;
};

TEST_F(Operations, FindPlayerSendsTheIdentifierAsOneSegmentWithTheStoredToken) {
    server.answer_always({200, "application/json", PLAYER_JSON});
    EXPECT_EQ(find_player_by_id("p-1"), ana());
    EXPECT_EQ(last_request().method, "GET");
    EXPECT_EQ(last_request().target, "/api/players/p-1");
    // With no saved token, the request must carry no Authorization header at all.
    EXPECT_FALSE(last_request().header("Authorization").has_value());

    save_session_token("AbC-_123=");
    // The id is percent-encoded as one path segment with uppercase hex. '/', '?', '#', the space
    // and each UTF-8 byte are escaped, so é gives %C3%A9.
    find_player_by_id("a/b?c#d \u00e9");
    EXPECT_EQ(last_request().target, "/api/players/a%2Fb%3Fc%23d%20%C3%A9");
    EXPECT_EQ(last_request().header("Authorization"), "Bearer AbC-_123=");
    EXPECT_EQ(last_request().body, "");
}

TEST_F(Operations, FindPlayerStatuses) {
    // For lookup, a 404, an empty body or an empty object mean no player. 401 and 403 are request
    // errors, 500 and 503 are config errors, and a non-object body is an answer error.
    check_statuses(
        server,
        {{"found", {200, "application/json", PLAYER_JSON}, Outcome::value, ""},
         {"empty answer", {200, "application/json", ""}, Outcome::absent, ""},
         {"empty object", {200, "application/json", "{}"}, Outcome::absent, ""},
         {"unknown player", problem(404, "Jogador nao encontrado"), Outcome::absent, ""},
         {"session ended", problem(401, "Sessao expirada"), Outcome::request_error,
          "Sessao expirada"},
         {"another player's", problem(403, "Proibido"), Outcome::request_error, "Proibido"},
         {"server failure", problem(500, "Erro interno"), Outcome::config_error, "Erro interno"},
         {"unavailable", problem(503, "Fora do ar"), Outcome::config_error, "Fora do ar"},
         {"not an object", {200, "application/json", "[1]"}, Outcome::answer_error, ""}},
        [] { return find_player_by_id("p-1").has_value(); });
}

TEST_F(Operations, RegisterSendsTheThreeMembersAndReturnsTheRecordWithTheToken) {
    server.answer_always({201, "application/json", SIGN_IN_JSON});
    save_session_token("stored-token");
    // The empty email is still sent as "email": "", and the name is escaped as in the file tests.
    // The stored token must not be sent with a registration.
    const SignIn sign_in = register_player("Gon\u00e7alo \U0001F3CE", "s3nh@\"x\"", "");
    EXPECT_EQ(sign_in.player, ana());
    EXPECT_EQ(sign_in.session_token, "AbC-_123=");
    const auto request = last_request();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/auth/register");
    EXPECT_EQ(
        request.body,
        R"({"playerName": "Gon\u00e7alo \ud83c\udfce", "password": "s3nh@\"x\"", "email": ""})");
    EXPECT_FALSE(request.header("Authorization").has_value());
}

TEST_F(Operations, RegisterStatuses) {
    // Unlike lookup, register treats an empty body or empty object as an answer error with a fixed
    // message. 409 and 400 are value errors and 429 is a request error.
    check_statuses(
        server,
        {{"created", {201, "application/json", SIGN_IN_JSON}, Outcome::value, ""},
         {"empty answer",
          {200, "application/json", ""},
          Outcome::answer_error,
          "A API retornou um cadastro invalido."},
         {"empty object",
          {201, "application/json", "{}"},
          Outcome::answer_error,
          "A API retornou um cadastro invalido."},
         {"name taken", problem(409, "Nome ja cadastrado"), Outcome::value_error,
          "Nome ja cadastrado"},
         {"refused data", problem(400, "Senha curta"), Outcome::value_error, "Senha curta"},
         {"too many", problem(429, "Aguarde"), Outcome::request_error, "Aguarde"},
         {"server failure", problem(500, "Erro interno"), Outcome::config_error, "Erro interno"},
         {"unavailable", problem(503, "Fora do ar"), Outcome::config_error, "Fora do ar"}},
        [] { return !register_player("Ana", "pw").player.player_id.empty(); });
}

TEST_F(Operations, ATokenThatCannotTravelInAHeaderIsNotHandedOn) {
    // A sessionToken that is not a string, is empty, or holds a space or CR LF yields an empty
    // session_token, and the registration itself still succeeds.
    for (const char* token : {R"("a b")", R"("x\r\nX-Injected: 1")", "42", "null", R"("")"}) {
        server.answer_always(
            {200, "application/json",
             std::string(R"({"playerId": "p-1", "sessionToken": )") + token + "}"});
        EXPECT_EQ(register_player("Ana", "pw").session_token, "") << token;
    }
}

TEST_F(Operations, LoginSendsNameAndPasswordAndTellsRefusalFromFailure) {
    server.answer_always({200, "application/json", SIGN_IN_JSON});
    const auto sign_in = authenticate_player("Ana", "pw");
    ASSERT_TRUE(sign_in);
    EXPECT_EQ(sign_in->player, ana());
    EXPECT_EQ(sign_in->session_token, "AbC-_123=");
    EXPECT_EQ(last_request().target, "/api/auth/login");
    EXPECT_EQ(last_request().body, R"({"playerName": "Ana", "password": "pw"})");

    // Login maps 401 and 404 to no value, so a wrong password or unknown name is not an exception,
    // while 400 remains a value error.
    check_statuses(
        server,
        {{"signed in", {200, "application/json", SIGN_IN_JSON}, Outcome::value, ""},
         {"empty answer", {200, "application/json", ""}, Outcome::absent, ""},
         {"wrong password", problem(401, "Credenciais invalidas"), Outcome::absent, ""},
         {"unknown name", problem(404, "Nao encontrado"), Outcome::absent, ""},
         {"refused data", problem(400, "Nome vazio"), Outcome::value_error, "Nome vazio"},
         {"too many", problem(429, "Aguarde"), Outcome::request_error, "Aguarde"},
         {"unavailable", problem(503, "Fora do ar"), Outcome::config_error, "Fora do ar"}},
        [] { return authenticate_player("Ana", "pw").has_value(); });
}

TEST_F(Operations, StageResultBodyRoundsTheRealsToTwoDecimals) {
    server.answer_always({200, "application/json", PLAYER_JSON});
    save_session_token("tok");
    // Arguments map in order to playerId, stageId, scoreValue, correctHits, errorCount, accuracy,
    // lettersPerMinute and targetAchieved. 200.0 / 3.0 is sent as 66.67, and whole reals keep ".0"
    // as in 75.0.
    EXPECT_EQ(save_stage_result("p-1", 2, 1500, 150, 10, 200.0 / 3.0, 75.0, true), ana());
    EXPECT_EQ(last_request().method, "POST");
    EXPECT_EQ(last_request().target, "/api/scores");
    EXPECT_EQ(last_request().header("Authorization"), "Bearer tok");
    EXPECT_EQ(
        last_request().body,
        R"({"playerId": "p-1", "stageId": 2, "scoreValue": 1500, "correctHits": 150, )"
        R"("errorCount": 10, "accuracy": 66.67, "lettersPerMinute": 75.0, "targetAchieved": true})");

    save_stage_result("p-1", 7, 0, 0, 3, 100.0, 0.0, false);
    EXPECT_EQ(
        last_request().body,
        R"({"playerId": "p-1", "stageId": 7, "scoreValue": 0, "correctHits": 0, )"
        R"("errorCount": 3, "accuracy": 100.0, "lettersPerMinute": 0.0, "targetAchieved": false})");
}

// Negative ties round like positive ones (-0.125 gives -0.12), and 99.999 carries into 100.0.
TEST(Rounding, TwoDecimalsWithExactHalvesToEven) {
    // 0.125 and 0.375 are exact halves in binary; 2.675 and 1.005 lie just below their halves.
    const std::vector<std::pair<double, double>> cases = {
        {200.0 / 3.0, 66.67}, {0.125, 0.12},   {0.375, 0.38},      {-0.125, -0.12}, {2.675, 2.67},
        {1.005, 1.0},         {99.999, 100.0}, {12.344999, 12.34}, {50.0, 50.0}};
    for (const auto& [value, rounded] : cases)
        EXPECT_EQ(_round_to_hundredths(value), rounded) << value;
}

TEST_F(Operations, StageResultStatuses) {
    // Saving a result maps 422 and 401 to request errors, and 404 or an empty body to no value.
    check_statuses(
        server,
        {{"updated", {200, "application/json", PLAYER_JSON}, Outcome::value, ""},
         {"empty answer", {200, "application/json", ""}, Outcome::absent, ""},
         {"unknown player", problem(404, "Jogador nao encontrado"), Outcome::absent, ""},
         {"session ended", problem(401, "Sessao expirada"), Outcome::request_error,
          "Sessao expirada"},
         {"implausible", problem(422, "Resultado invalido"), Outcome::request_error,
          "Resultado invalido"},
         {"unavailable", problem(503, "Fora do ar"), Outcome::config_error, "Fora do ar"}},
        [] { return save_stage_result("p-1", 1, 10, 1, 0, 100.0, 1.0, false).has_value(); });
}

TEST_F(Operations, RankingQueryHoldsTheLimitAndLeavesOutAbsentMembers) {
    server.answer_always({200, "application/json", "[]"});
    // A limit below 1 becomes 10 and one above 50 becomes 50. stageId appears only when given,
    // including 0, and orderBy is left out when empty. Parameters always come in the order limit,
    // stageId, orderBy.
    const std::vector<std::tuple<int, std::optional<int>, std::string, std::string>> cases = {
        {0, std::nullopt, "score", "/api/highscores?limit=10&orderBy=score"},
        {-5, std::nullopt, "score", "/api/highscores?limit=10&orderBy=score"},
        {1, std::nullopt, "score", "/api/highscores?limit=1&orderBy=score"},
        {50, 3, "lpm", "/api/highscores?limit=50&stageId=3&orderBy=lpm"},
        {51, 0, "accuracy", "/api/highscores?limit=50&stageId=0&orderBy=accuracy"},
        {1000, std::nullopt, "", "/api/highscores?limit=50"},
        {10, std::nullopt, "", "/api/highscores?limit=10"},
    };
    for (const auto& [limit, stage, order_by, target] : cases) {
        get_high_scores(limit, stage, order_by);
        EXPECT_EQ(last_request().target, target);
        EXPECT_EQ(last_request().method, "GET");
    }
    get_high_scores();
    // With no arguments the query uses limit 10 and orderBy score.
    EXPECT_EQ(last_request().target, "/api/highscores?limit=10&orderBy=score");
}

TEST_F(Operations, RankingKeepsTheServicesOrderAndSkipsElementsThatAreNotObjects) {
    // Elements 7, "x" and null are dropped and {} stays as a default HighScoreEntry. The service's
    // order is kept, so B with 10 points precedes A with 20.
    server.answer_always({200, "application/json",
                          R"([{"playerName": "B", "scoreValue": 10}, 7, "x", null, )"
                          R"({"playerName": "A", "scoreValue": 20}, {}])"});
    const auto entries = get_high_scores(50);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].player_name, "B");
    EXPECT_EQ(entries[1].player_name, "A");
    EXPECT_EQ(entries[2], HighScoreEntry{});

    check_statuses(
        server,
        {{"object", {200, "application/json", R"({"items": []})"}, Outcome::absent, ""},
         {"empty", {200, "application/json", ""}, Outcome::absent, ""},
         {"not found", problem(404, "Sem ranking"), Outcome::request_error, "Sem ranking"},
         {"unavailable", problem(500, "Erro interno"), Outcome::config_error, "Erro interno"}},
        [] { return !get_high_scores().empty(); });
}

TEST_F(Operations, StagesAreReadInTheServicesOrder) {
    // The true element is dropped, and stages keep the answer's order even though stageOrder would
    // sort them the other way.
    server.answer_always({200, "application/json",
                          R"([{"stageId": 2, "stageName": "Dois", "stageOrder": 2}, true, )"
                          R"({"stageId": 1, "stageName": "Um", "stageOrder": 1}])"});
    const auto stages = get_stages();
    EXPECT_EQ(last_request().target, "/api/stages");
    ASSERT_EQ(stages.size(), 2u);
    EXPECT_EQ(stages[0], (StageInfo{2, "Dois", 2}));
    EXPECT_EQ(stages[1], (StageInfo{1, "Um", 1}));

    check_statuses(
        server,
        {{"object", {200, "application/json", R"({"stageId": 1})"}, Outcome::absent, ""},
         {"not found", problem(404, "Nada"), Outcome::request_error, "Nada"},
         {"unavailable", problem(503, "Fora do ar"), Outcome::config_error, "Fora do ar"}},
        [] { return !get_stages().empty(); });
}

TEST_F(Operations, AnUnreachableServiceIsAConfigErrorForEveryOperation) {
    // Connecting to a loopback port from unused_loopback_port is expected to fail. Every operation
    // must report that failure as DatabaseConfigError.
    environment.set("ZV_API_BASE_URL",
                    "http://127.0.0.1:" + std::to_string(testing_support::unused_loopback_port()));
    const std::vector<std::function<void()>> calls = {
        [] { find_player_by_id("p"); },
        [] { register_player("a", "b"); },
        [] { authenticate_player("a", "b"); },
        [] { save_stage_result("p", 1, 0, 0, 0, 0.0, 0.0, false); },
        [] { get_high_scores(); },
        [] { get_stages(); },
    };
    for (const auto& call : calls) EXPECT_THROW(call(), DatabaseConfigError);
}

}  // namespace
}  // namespace zv
