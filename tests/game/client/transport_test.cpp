/*
 * Checks the HTTP layer behind the database client. The tests cover how the API base address is
 * resolved from the environment and two .env files and then tidied, how URL parts and query
 * members are encoded, and how answer bodies are decoded by content type. They also cover how
 * error bodies become a message and how statuses map to exception kinds. The Transport fixture
 * points ZV_API_BASE_URL at a ScriptedHttpServer, so _request_json reaches a local server. That
 * server replays canned answers and records each request, which lets the tests check headers,
 * bodies, size limits, timeouts and connection failures. Tests that change settings do so through
 * the ClientTest environment helper.
 */
#include <chrono>
#include <cstdlib>
#include <variant>

#include <gtest/gtest.h>

#include "ClientTestEnvironment.h"
#include "Database.h"
#include "ScriptedHttpServer.h"

namespace zv {
namespace {

using database_detail::_build_url;
using database_detail::_decode_response_body;
using database_detail::_encode_form_component;
using database_detail::_encode_path_segment;
using database_detail::_load_api_base_url;
using database_detail::_normalize_api_base_url;
using database_detail::_raise_api_error;
using database_detail::_read_error_detail;
using database_detail::_request_json;
using database_detail::ApiRequestError;
using database_detail::Query;
using database_detail::QueryValue;
using nlohmann::ordered_json;
using testing_support::ClientTest;
using testing_support::ScriptedAnswer;
using testing_support::ScriptedHttpServer;
using Behaviour = testing_support::ScriptedAnswer::Behaviour;

// This is the expected result whenever nothing usable is configured, and it is built from the
// client's own constant.
const std::string DEFAULT_URL(DEFAULT_API_BASE_URL);
// This is the message given when an error body offers neither a usable detail nor a title.
constexpr std::string_view FALLBACK_DETAIL = "Falha ao comunicar com a API.";

// Builds the exact DatabaseConfigError text for an address that cannot be reached. The url passed
// must already be normalised, without a trailing slash.
std::string connection_message(const std::string& url) {
    return "Nao foi possivel conectar com a API do jogo. URL atual: " + url +
           ". Defina ZV_API_BASE_URL no .env se necessario.";
}

TEST(AddressNormaliser, TidiesConfiguredAddresses) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", DEFAULT_URL},
        {"   \t ", DEFAULT_URL},
        {"\"\"", DEFAULT_URL},
        {"`'\"\"'`", "https://\"\""},
        {"example.com", "https://example.com"},
        {"http://example.com/", "http://example.com"},
        {"https://example.com", "https://example.com"},
        {"HTTP://example.com", "https://HTTP://example.com"},
        {"Https://example.com", "https://Https://example.com"},
        {"https://example.com/base///", "https://example.com/base"},
        {"https://example.com:8443/api/v1/", "https://example.com:8443/api/v1"},
        {"  `https://a.example`  ", "https://a.example"},
        {"\"https://a.example\"", "https://a.example"},
        {"'https://a.example'", "https://a.example"},
        {" \" https://a.example/ \" ", "https://a.example"},
        // Backquotes go first, then double quotes, then single quotes: an inner quote survives
        // when its own step has already run.
        {"'\"https://a.example\"'", "https://\"https://a.example\""},
        {"\"'https://a.example'\"", "https://a.example"},
        {"`\"https://a.example\"`", "https://a.example"},
        {"\"`https://a.example`\"", "https://`https://a.example`"},
        {"'`https://a.example`'", "https://`https://a.example`"},
        {"``\"\"''a.example''\"\"``", "https://a.example"},
    };
    for (const auto& [configured, expected] : cases) {
        EXPECT_EQ(_normalize_api_base_url(configured), expected) << "[" << configured << "]";
    }
}

class AddressResolution : public ClientTest {
protected:
    // A case field left empty means that source is absent: the key stays unset or that .env file
    // is not written.
    struct Case {
        std::string name;
        std::optional<std::string> env_base;
        std::optional<std::string> env_url;
        std::optional<std::string> executable_root_file;
        std::optional<std::string> runtime_root_file;
        std::string expected;
    };

    // Both keys and both files are cleared first, because all the cases of one test share the
    // process environment and the two directories.
    void run(const Case& c) {
        environment.unset("ZV_API_BASE_URL");
        environment.unset("ZV_API_URL");
        std::filesystem::remove(executable_root() / ".env");
        std::filesystem::remove(runtime_root / ".env");
        if (c.env_base) environment.set("ZV_API_BASE_URL", *c.env_base);
        if (c.env_url) environment.set("ZV_API_URL", *c.env_url);
        if (c.executable_root_file) write_file(executable_root() / ".env", *c.executable_root_file);
        if (c.runtime_root_file) write_file(runtime_root / ".env", *c.runtime_root_file);
        EXPECT_EQ(_load_api_base_url(), c.expected) << c.name;
    }
};

// The cases fit this order: both .env files are merged into the environment without replacing keys
// that are already set, the executable root's file first, and then ZV_API_BASE_URL is tried before
// ZV_API_URL. So a first key from any file beats a second key in the environment. A blank first
// key is skipped, but a first key made only of quotes is taken and normalises to the default.
TEST_F(AddressResolution, EnvironmentBeatsTheExecutableRootsFileWhichBeatsTheRuntimeRoots) {
    const std::vector<Case> cases = {
        {"nothing set", {}, {}, {}, {}, DEFAULT_URL},
        {"second key", {}, "b.example", {}, {}, "https://b.example"},
        {"first key wins", "a.example", "b.example", {}, {}, "https://a.example"},
        {"blank first key is skipped", "  \t", "b.example", {}, {}, "https://b.example"},
        {"quotes only: default, second key unread", "\"\"", "b.example", {}, {}, DEFAULT_URL},
        {"executable root's file",
         {},
         {},
         "ZV_API_BASE_URL=exe.example\n",
         {},
         "https://exe.example"},
        {"runtime root's file", {}, {}, {}, "ZV_API_BASE_URL=run.example\n", "https://run.example"},
        {"executable root's file over runtime root's",
         {},
         {},
         "ZV_API_BASE_URL=exe.example\n",
         "ZV_API_BASE_URL=run.example\n",
         "https://exe.example"},
        {"environment over both files",
         "env.example",
         {},
         "ZV_API_BASE_URL=exe.example\n",
         "ZV_API_BASE_URL=run.example\n",
         "https://env.example"},
        {"key order over file order",
         {},
         {},
         "ZV_API_URL=exe-url.example\n",
         "ZV_API_BASE_URL=run-base.example\n",
         "https://run-base.example"},
        {"second key in the environment, first in a file",
         {},
         "env-url.example",
         "ZV_API_BASE_URL=exe.example\n",
         {},
         "https://exe.example"},
        {"quoted value in a file",
         {},
         {},
         "ZV_API_BASE_URL=\"http://q.example/\"\n",
         {},
         "http://q.example"},
    };
    for (const auto& c : cases) run(c);
}

// With ZOVIRIVA_DATA_DIR unset, the single .env in the executable root must still supply the
// address.
TEST_F(AddressResolution, ARuntimeRootThatIsTheExecutableRootIsReadOnce) {
    environment.unset("ZOVIRIVA_DATA_DIR");
    write_file(executable_root() / ".env", "ZV_API_URL=same.example\n");
    EXPECT_EQ(_load_api_base_url(), "https://same.example");
}

TEST_F(AddressResolution, EveryKeyOfTheFileEntersTheEnvironmentAndTheFirstValueStays) {
    environment.remember("ZV_TEST_OTHER_KEY");
    write_file(executable_root() / ".env", "ZV_API_URL=first.example\nZV_TEST_OTHER_KEY=kept\n");
    EXPECT_EQ(_load_api_base_url(), "https://first.example");
    // Keys other than the two address keys are loaded into the environment too.
    EXPECT_STREQ(std::getenv("ZV_TEST_OTHER_KEY"), "kept");
    // Rewriting the file leaves the result unchanged, because ZV_API_URL was already set by the
    // first load and loading never replaces a key that is set.
    write_file(executable_root() / ".env", "ZV_API_URL=second.example\n");
    EXPECT_EQ(_load_api_base_url(), "https://first.example");
}

// Both encoders keep unreserved characters and percent-encode the rest of the UTF-8 bytes in
// uppercase hex. They differ only for the space, which is + in a form component and %20 in a path
// segment. Dots get no special handling, so ".." passes through.
TEST(UrlEncoding, FormComponentsAndPathSegments) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        // text, form encoding, path segment encoding
        {"AZaz09-._~", "AZaz09-._~", "AZaz09-._~"},
        {"a b", "a+b", "a%20b"},
        {"a/b", "a%2Fb", "a%2Fb"},
        {"a?b#c", "a%3Fb%23c", "a%3Fb%23c"},
        {"k=v&w", "k%3Dv%26w", "k%3Dv%26w"},
        {"+%", "%2B%25", "%2B%25"},
        {"\u00e7\u00e9", "%C3%A7%C3%A9", "%C3%A7%C3%A9"},
        {"..", "..", ".."},
        {"", "", ""},
    };
    for (const auto& [text, form, segment] : cases) {
        EXPECT_EQ(_encode_form_component(text), form) << text;
        EXPECT_EQ(_encode_path_segment(text), segment) << text;
    }
}

class UrlBuilding : public ClientTest {};

// Joining drops trailing slashes from the base and leading slashes from the path, then puts a
// single slash between them. Query members that are absent (an empty QueryValue) or empty text are
// dropped, while 0 and -5 are kept. The members that remain keep their given order, and a query
// where every member was dropped adds no "?".
TEST_F(UrlBuilding, JoinsBaseAndPathAndDropsAbsentOrEmptyQueryMembers) {
    // Called before this test sets an address, so the default base is expected.
    EXPECT_EQ(_build_url("/api/stages"), DEFAULT_URL + "/api/stages");
    environment.set("ZV_API_BASE_URL", "http://h.example:81/base///");
    const std::string base = "http://h.example:81/base/";
    const std::vector<std::tuple<std::string, std::optional<Query>, std::string>> cases = {
        {"/api/stages", std::nullopt, base + "api/stages"},
        {"///api/stages", std::nullopt, base + "api/stages"},
        {"api/stages", Query{}, base + "api/stages"},
        {"/api/highscores",
         Query{{"limit", 10LL}, {"stageId", QueryValue{}}, {"orderBy", std::string("score")}},
         base + "api/highscores?limit=10&orderBy=score"},
        {"/api/highscores",
         Query{{"limit", 50LL}, {"stageId", 3LL}, {"orderBy", std::string("lpm")}},
         base + "api/highscores?limit=50&stageId=3&orderBy=lpm"},
        {"/api/highscores", Query{{"limit", 0LL}, {"orderBy", std::string()}},
         base + "api/highscores?limit=0"},
        {"/api/highscores", Query{{"stageId", QueryValue{}}, {"orderBy", std::string()}},
         base + "api/highscores"},
        {"/x", Query{{"k y", std::string("a b&c=d/\u00e9")}, {"n", -5LL}},
         base + "x?k+y=a+b%26c%3Dd%2F%C3%A9&n=-5"},
    };
    for (const auto& [path, query, expected] : cases) EXPECT_EQ(_build_url(path, query), expected);
}

// Empty bodies and JSON null give nullopt under any type. A type containing json, in any letter
// case and with parameters, is parsed with member order kept, and so is JSON text under no type or
// under text/plain (42 stays a number). Text that is not JSON becomes a JSON string, and blank
// text is not treated as empty.
TEST(AnswerDecoding, DecodesByContentType) {
    struct Case {
        std::string body;
        std::string content_type;
        std::optional<ordered_json> expected;
    };
    const std::vector<Case> cases = {
        {"", "application/json", std::nullopt},
        {"", "", std::nullopt},
        {"null", "application/json", std::nullopt},
        {"null", "text/plain", std::nullopt},
        {R"({"b": 1, "a": 2})", "application/json; charset=utf-8",
         ordered_json{{"b", 1}, {"a", 2}}},
        {R"({"a": 1})", "", ordered_json{{"a", 1}}},
        {"[1, 2]", "APPLICATION/PROBLEM+JSON", ordered_json{1, 2}},
        {"42", "text/plain", ordered_json(42)},
        {"\"quoted\"", "application/json", ordered_json("quoted")},
        {"plain text", "text/plain", ordered_json("plain text")},
        {"plain text", "", ordered_json("plain text")},
        {"  ", "text/plain", ordered_json("  ")},
        {"caf\xc3\xa9", "text/plain", ordered_json("caf\xc3\xa9")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_decode_response_body(c.body, c.content_type), c.expected) << c.body;
    }
}

// Text that is not valid UTF-8 fails under any type. A declared JSON type makes malformed text
// fail instead of falling back to a string.
TEST(AnswerDecoding, BodiesThatAreNotUtf8OrDeclaredJsonButMalformedFail) {
    EXPECT_THROW(_decode_response_body("not json", "application/json"), DatabaseAnswerError);
    EXPECT_THROW(_decode_response_body("{\"a\":", "application/problem+json"), DatabaseAnswerError);
    EXPECT_THROW(_decode_response_body("caf\xe9", "text/plain"), DatabaseAnswerError);
    EXPECT_THROW(_decode_response_body("\xff\xfe{}", "application/json"), DatabaseAnswerError);
}

// A detail that is not empty wins. Null, false, 0 and [] fall through, while 42 is printed as its
// JSON text. Next comes a non-empty title, then FALLBACK_DETAIL. A body that decodes to a string
// is used after trimming, so the HTML keeps its inner text without the surrounding newlines.
// Arrays, numbers, null and blank text give the fallback.
TEST(ErrorExplanation, DetailThenTitleThenTheFixedText) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {R"({"detail": "D", "title": "T"})", "application/problem+json", "D"},
        {R"({"detail": "", "title": "T"})", "application/problem+json", "T"},
        {R"({"detail": null, "title": "T"})", "application/json", "T"},
        {R"({"detail": false, "title": "T"})", "application/json", "T"},
        {R"({"detail": 0, "title": "T"})", "application/json", "T"},
        {R"({"detail": [], "title": "T"})", "application/json", "T"},
        {R"({"detail": 42})", "application/json", "42"},
        {R"({"detail": "Nome j\u00e1 existe"})", "application/json", "Nome j\u00e1 existe"},
        {R"({"title": "", "detail": ""})", "application/json", std::string(FALLBACK_DETAIL)},
        {R"({"other": "x"})", "application/json", std::string(FALLBACK_DETAIL)},
        {"{}", "application/json", std::string(FALLBACK_DETAIL)},
        {"", "application/json", std::string(FALLBACK_DETAIL)},
        {"", "", std::string(FALLBACK_DETAIL)},
        {"[\"a\"]", "application/json", std::string(FALLBACK_DETAIL)},
        {"7", "text/plain", std::string(FALLBACK_DETAIL)},
        {"null", "application/json", std::string(FALLBACK_DETAIL)},
        {" \n\t ", "text/plain", std::string(FALLBACK_DETAIL)},
        {"\"  in quotes  \"", "application/json", "in quotes"},
        {"\n<html><body>502 Bad Gateway</body></html>\n", "text/html",
         "<html><body>502 Bad Gateway</body></html>"},
    };
    for (const auto& [body, content_type, expected] : cases) {
        EXPECT_EQ(_read_error_detail(body, content_type), expected) << body;
    }
    // Decoding failures are raised as they are instead of giving the fallback text.
    EXPECT_THROW(_read_error_detail("<html>", "application/json"), DatabaseAnswerError);
    EXPECT_THROW(_read_error_detail("\xc3(", "text/plain"), DatabaseAnswerError);
}

// 500 and 503 become DatabaseConfigError with the message kept. Every other status listed, 502
// included, becomes DatabaseRequestError, which keeps both the status and the message.
TEST(ErrorRaising, ServerFailuresAreConfigErrorsAndTheRestRuntimeFailures) {
    for (const int status : {500, 503}) {
        try {
            _raise_api_error(ApiRequestError(status, "servidor fora"));
        } catch (const DatabaseConfigError& error) {
            EXPECT_STREQ(error.what(), "servidor fora");
        }
    }
    for (const int status : {302, 400, 401, 403, 404, 409, 418, 429, 502}) {
        try {
            _raise_api_error(ApiRequestError(status, "explicado"));
        } catch (const DatabaseConfigError&) {
            ADD_FAILURE() << status;
        } catch (const DatabaseRequestError& error) {
            EXPECT_EQ(error.status_code(), status);
            EXPECT_STREQ(error.what(), "explicado");
        }
    }
}

// Each test gets a fresh scripted server, and SetUp points the address key at it, so every
// _request_json call below reaches this server.
class Transport : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        environment.set("ZV_API_BASE_URL", server.base_url());
    }

    ScriptedHttpServer server;
};

// Every request carries Accept and Content-Type application/json, even a GET with no body. A body
// is sent only when a payload is passed. It escapes non-ASCII characters, writing the emoji as a
// surrogate pair, and keeps member order, and an empty object is still sent as {}. No Expect
// header means the body is not held back for a 100-continue reply.
TEST_F(Transport, SendsTheTwoHeadersOnEveryRequestAndTheBodyOnlyWithAPayload) {
    server.answer_always({200, "application/json", "{}"});
    ordered_json payload = ordered_json::object();
    payload["playerName"] = "Jo\u00e3o \U0001F600";
    payload["n"] = 3;
    _request_json("GET", "/api/stages");
    _request_json("POST", "/api/auth/login", payload);
    // The sixth argument is the session token, which is sent as a Bearer Authorization header.
    _request_json("POST", "/api/empty", ordered_json::object(), std::nullopt, false, "tok-123");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.header("Accept"), "application/json");
        EXPECT_EQ(request.header("Content-Type"), "application/json");
    }
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/api/stages");
    EXPECT_EQ(requests[0].body, "");
    // A GET may leave out Content-Length, but when the header is present it must be 0.
    EXPECT_EQ(requests[0].header("Content-Length").value_or("0"), "0");
    EXPECT_FALSE(requests[0].header("Authorization").has_value());
    EXPECT_FALSE(requests[0].header("Expect").has_value());
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].body, R"({"playerName": "Jo\u00e3o \ud83d\ude00", "n": 3})");
    EXPECT_EQ(requests[2].body, "{}");
    EXPECT_EQ(requests[2].header("Authorization"), "Bearer tok-123");
}

// A 2xx answer returns its decoded body, and an empty body, 204 or null gives nullopt. With
// allow_not_found, a 404 returns nullopt without decoding the body, so even a body that is not
// UTF-8 passes. Any other status, including a 302 that is not followed, throws ApiRequestError
// with the status, and with a detail and what() both taken from the error body as
// _read_error_detail reads it.
TEST_F(Transport, AnswersAreDecodedOrTurnedIntoErrorAnswers) {
    struct Case {
        std::string name;
        ScriptedAnswer answer;
        bool allow_not_found;
        std::optional<ordered_json> value;  // when the request succeeds
        int error_status;                   // when it raises an error answer
        std::string error_detail;
    };
    const std::vector<Case> cases = {
        {"json object",
         {200, "application/json", R"({"a": 1})"},
         false,
         ordered_json{{"a", 1}},
         0,
         ""},
        {"201 json", {201, "application/json", "[1]"}, false, ordered_json{1}, 0, ""},
        {"empty body", {200, "application/json", ""}, false, std::nullopt, 0, ""},
        {"204 no content", {204, "", ""}, false, std::nullopt, 0, ""},
        {"json null", {200, "application/json", "null"}, false, std::nullopt, 0, ""},
        {"plain text", {200, "text/plain", "pong"}, false, ordered_json("pong"), 0, ""},
        {"no content type", {200, "", R"({"a": 1})"}, false, ordered_json{{"a", 1}}, 0, ""},
        {"404 allowed", {404, "application/json", R"({"detail": "x"})"}, true, std::nullopt, 0, ""},
        {"404 allowed, body not even UTF-8",
         {404, "text/plain", "\xff"},
         true,
         std::nullopt,
         0,
         ""},
        {"404 not allowed",
         {404, "application/problem+json", R"({"detail": "Nao achei"})"},
         false,
         std::nullopt,
         404,
         "Nao achei"},
        {"409 title",
         {409, "application/problem+json", R"({"title": "Conflito", "detail": ""})"},
         false,
         std::nullopt,
         409,
         "Conflito"},
        {"500 empty", {500, "", ""}, false, std::nullopt, 500, std::string(FALLBACK_DETAIL)},
        {"502 html",
         {502, "text/html", "<html>Bad Gateway</html>\r\n"},
         false,
         std::nullopt,
         502,
         "<html>Bad Gateway</html>"},
        {"302 not followed", {302, "", ""}, false, std::nullopt, 302, std::string(FALLBACK_DETAIL)},
    };
    for (const auto& c : cases) {
        server.answer_always(c.answer);
        try {
            const auto value =
                _request_json("GET", "/api/x", std::nullopt, std::nullopt, c.allow_not_found);
            // Reaching this point in a case that expects an error answer fails that case.
            EXPECT_EQ(c.error_status, 0) << c.name << ": expected an error answer";
            EXPECT_EQ(value, c.value) << c.name;
        } catch (const ApiRequestError& error) {
            EXPECT_EQ(error.status_code(), c.error_status) << c.name;
            EXPECT_EQ(error.detail(), c.error_detail) << c.name;
            EXPECT_EQ(std::string(error.what()), c.error_detail) << c.name;
        }
    }
}

// Undecodable bodies on success or error statuses, a connection closed without an answer, and a
// body one byte over MAX_ANSWER_BODY_BYTES all throw DatabaseAnswerError. Any other exception type
// fails the case.
TEST_F(Transport, UnusableBodiesAreGeneralFailures) {
    const std::vector<std::pair<std::string, ScriptedAnswer>> cases = {
        {"success not UTF-8", {200, "text/plain", "caf\xe9"}},
        {"success declared JSON, malformed", {200, "application/json", "<html>"}},
        {"error not UTF-8", {400, "application/json", "\xff\xff"}},
        {"error declared JSON, malformed", {503, "application/problem+json", "{oops"}},
        {"closed without an answer", {200, "", "", Behaviour::close_without_answer}},
        {"body over the limit", {200, "text/plain", std::string(MAX_ANSWER_BODY_BYTES + 1, 'x')}},
    };
    for (const auto& [name, answer] : cases) {
        server.answer_always(answer);
        try {
            _request_json("GET", "/api/x");
            ADD_FAILURE() << name << ": no failure";
        } catch (const DatabaseAnswerError&) {
        } catch (const std::exception& error) {
            ADD_FAILURE() << name << ": " << typeid(error).name() << " " << error.what();
        }
    }
}

// Two quote marks plus MAX_ANSWER_BODY_BYTES - 2 letters make a body of exactly the limit, which
// must be read, so the limit is inclusive.
TEST_F(Transport, ABodyOfExactlyTheLimitIsRead) {
    const std::string text(MAX_ANSWER_BODY_BYTES - 2, 'x');
    server.answer_always({200, "application/json", "\"" + text + "\""});
    EXPECT_EQ(_request_json("GET", "/api/x"), ordered_json(text));
}

// A refused connection raises DatabaseConfigError naming the normalised address, so the trailing
// slash in the setting does not appear in the message.
TEST_F(Transport, APortWhereNothingListensIsAConfigErrorNamingTheAddress) {
    const std::string url =
        "http://127.0.0.1:" + std::to_string(testing_support::unused_loopback_port());
    environment.set("ZV_API_BASE_URL", url + "/");
    try {
        _request_json("GET", "/api/stages");
        FAIL() << "no failure";
    } catch (const DatabaseConfigError& error) {
        EXPECT_EQ(error.what(), connection_message(url));
    }
}

// A failed TLS setup gets the same connection message as a refused connection, naming the address
// with its added prefix.
TEST_F(Transport, ASecureConnectionThatCannotBeSetUpIsAConfigError) {
    // No scheme: "https://" is put in front, and the plain HTTP server cannot speak TLS.
    environment.set("ZV_API_BASE_URL", "127.0.0.1:" + std::to_string(server.port()));
    try {
        _request_json("GET", "/api/stages");
        FAIL() << "no failure";
    } catch (const DatabaseConfigError& error) {
        EXPECT_EQ(error.what(),
                  connection_message("https://127.0.0.1:" + std::to_string(server.port())));
    }
}

// A server that never answers forces the request timeout, and one recorded request shows that the
// request was not sent again.
TEST_F(Transport, AServerThatNeverAnswersTimesOutAndTheMessageNamesTheAddressResolvedThen) {
    server.answer_always({200, "", "", Behaviour::never_answer});
    // The address changes while the request waits: the message names the one in force when the
    // failure is reported.
    server.on_request([](const auto&) { ::setenv("ZV_API_BASE_URL", "changed.example/", 1); });
    const auto started = std::chrono::steady_clock::now();
    try {
        _request_json("POST", "/api/scores", ordered_json::object());
        FAIL() << "no failure";
    } catch (const DatabaseConfigError& error) {
        EXPECT_EQ(error.what(), connection_message("https://changed.example"));
    }
    const auto waited = std::chrono::steady_clock::now() - started;
    // The wait must be at least one second shorter than the configured timeout.
    EXPECT_GE(waited, std::chrono::seconds(REQUEST_TIMEOUT_SECONDS - 1));
    EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
}  // namespace zv
