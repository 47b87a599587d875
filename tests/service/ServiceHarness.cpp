#include "ServiceHarness.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <cstdlib>
#include <stdexcept>

namespace zv::server::testing {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;

HttpAnswer http_request(unsigned short port, const std::string& method, const std::string& target,
                        const std::string& body, const Headers& headers) {
    net::io_context io;
    beast::tcp_stream stream(io);
    stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
    // The 30-second deadline is set after connecting, so it bounds the write and the read.
    stream.expires_after(std::chrono::seconds(30));
    http::request<http::string_body> request(http::string_to_verb(method), target, 11);
    request.set(http::field::host, "127.0.0.1");
    request.set(http::field::accept, "application/json");
    request.set(http::field::content_type, "application/json");
    for (const auto& [name, value] : headers) request.set(name, value);
    // A POST always has its body set, even when empty; other methods only when one is given.
    if (!body.empty() || method == "POST") request.body() = body;
    request.prepare_payload();
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(16 * 1024 * 1024);
    http::read(stream, buffer, parser);
    const auto& response = parser.get();
    HttpAnswer answer;
    answer.status = static_cast<int>(response.result_int());
    for (const auto& field : response) {
        std::string name(field.name_string());
        // Names are lowercased so lookups need not care about case; of repeated headers the last
        // one wins.
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        answer.headers[name] = std::string(field.value());
    }
    answer.body = response.body();
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    return answer;
}

nlohmann::ordered_json result_body(const std::string& player_id, int stage, std::int64_t hits, std::int64_t errors) {
    const std::int64_t judged = hits + errors;
    // Accuracy is a percentage with two decimals: 3 hits and 1 error give 3/4 × 10000 = 7500,
    // rounded, over 100 = 75.0; with nothing judged it is 0 instead of a division by zero.
    const double accuracy = judged == 0 ? 0.0 : std::round(static_cast<double>(hits) / judged * 10000.0) / 100.0;
    nlohmann::ordered_json body;
    body["playerId"] = player_id;
    body["stageId"] = stage;
    body["scoreValue"] = hits * 10;
    body["correctHits"] = hits;
    body["errorCount"] = errors;
    body["accuracy"] = accuracy;
    body["lettersPerMinute"] = std::round(static_cast<double>(hits) / 120.016 * 60.0 * 100.0) / 100.0;
    // The target is 100 hits up to stage 3 and 150 after.
    body["targetAchieved"] = hits >= (stage <= 3 ? 100 : 150);
    return body;
}

TestService::TestService(const std::string& database_url, ApiSettings settings, HttpSettings http)
    : _clock(1765800000) {
    _storage = open_storage(database_url);
    _api = std::make_unique<Api>(*_storage, _clock, settings);
    _server = std::make_unique<HttpServer>(*_api, http);
    _server->start();
}

// Stops the server before the members it uses are destroyed.
TestService::~TestService() { _server->stop(); }

ApiSettings TestService::cheap_settings() {
    ApiSettings settings;
    // Only the hash cost changes; every other setting keeps its default.
    settings.hash_cost = HashCost{64 * 1024, 1};
    return settings;
}

HttpSettings TestService::quiet_http() {
    HttpSettings http;
    http.port = 0;
    // Any value of the variable, even an empty one, turns logging on.
    http.log_requests = std::getenv("ZV_TEST_REQUEST_LOG") != nullptr;  // quiet unless asked
    http.general_workers = 4;
    return http;
}

HttpAnswer TestService::get(const std::string& target, const Headers& headers) const {
    return http_request(port(), "GET", target, {}, headers);
}

HttpAnswer TestService::post(const std::string& target, const std::string& body, const Headers& headers) const {
    return http_request(port(), "POST", target, body, headers);
}

HttpAnswer TestService::post(const std::string& target, const nlohmann::ordered_json& body, const Headers& headers) const {
    return post(target, body.dump(), headers);
}

TestPlayer TestService::register_player(const std::string& name) {
    nlohmann::ordered_json body{{"playerName", name}, {"password", "senha-" + name}, {"email", ""}};
    const auto answer = post("/api/auth/register", body);
    if (answer.status != 201) throw std::runtime_error("registration failed: " + answer.body);
    const auto record = answer.json();
    return TestPlayer{record.at("playerId").get<std::string>(), name, record.at("sessionToken").get<std::string>()};
}

// Posts 160 hits for each stage below `stage`, which meets the target of both groups; a stage of 1
// or less posts nothing.
void TestService::unlock_until(const TestPlayer& player, int stage) {
    for (int current = 1; current < stage; ++current) {
        const auto answer = post("/api/scores", result_body(player.id, current, 160), player.auth());
        if (answer.status != 200) throw std::runtime_error("could not pass stage: " + answer.body);
    }
}

}  // namespace zv::server::testing
