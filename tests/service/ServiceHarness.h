#pragma once

#include "Api.h"
#include "Clock.h"
#include "HttpServer.h"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zv::server::testing {

// One HTTP answer as a test reads it.
struct HttpAnswer {
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    nlohmann::json json() const { return nlohmann::json::parse(body); }
    std::string header(const std::string& name) const {
        const auto it = headers.find(name);
        return it == headers.end() ? std::string{} : it->second;
    }
};

using Headers = std::vector<std::pair<std::string, std::string>>;

// Sends one request over a fresh loopback connection, with the headers the game always sends
// (Accept and Content-Type: application/json) unless `headers` replaces them.
HttpAnswer http_request(unsigned short port, const std::string& method, const std::string& target,
                        const std::string& body = {}, const Headers& headers = {});

// A signed-in player as the tests hold it.
struct TestPlayer {
    std::string id;
    std::string name;
    std::string token;
    Headers auth() const { return {{"Authorization", "Bearer " + token}}; }
};

// A valid result body for `player` at `stage` with `hits` correct letters in a full phase.
nlohmann::ordered_json result_body(const std::string& player_id, int stage, std::int64_t hits, std::int64_t errors = 0);

// The service on a loopback port, on the storage named by `database_url`, with a clock the test
// moves. Password hashing is cheap here (tests are not about its cost).
class TestService {
public:
    explicit TestService(const std::string& database_url, ApiSettings settings = cheap_settings(),
                         HttpSettings http = quiet_http());
    ~TestService();

    static ApiSettings cheap_settings();
    static HttpSettings quiet_http();

    unsigned short port() const { return _server->bound_port(); }
    ManualClock& clock() { return _clock; }
    HttpAnswer get(const std::string& target, const Headers& headers = {}) const;
    HttpAnswer post(const std::string& target, const std::string& body, const Headers& headers = {}) const;
    HttpAnswer post(const std::string& target, const nlohmann::ordered_json& body, const Headers& headers = {}) const;

    // Registers a player (the password is the name's "senha-" form) and returns its token.
    TestPlayer register_player(const std::string& name);
    // Posts a passing result at every stage from 1 until the player stands at `stage`.
    void unlock_until(const TestPlayer& player, int stage);

private:
    ManualClock _clock;
    std::unique_ptr<Storage> _storage;
    std::unique_ptr<Api> _api;
    std::unique_ptr<HttpServer> _server;
};

}  // namespace zv::server::testing
