// What the HTTP side tolerates from clients, the sign-in limits, and stopping while busy.
#include "ServiceHarness.h"
#include "TestDatabase.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

namespace zv::server::testing {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using nlohmann::ordered_json;

// Raw bytes to the service; gives what it answered before closing (or until `wait` ran out).
std::string raw_exchange(unsigned short port, const std::string& bytes, std::chrono::milliseconds wait) {
    net::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
    boost::system::error_code ec;
    net::write(socket, net::buffer(bytes), ec);
    std::string answer;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    socket.non_blocking(true);
    char chunk[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        const auto n = socket.read_some(net::buffer(chunk), ec);
        if (ec == net::error::would_block) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (ec) break;
        answer.append(chunk, n);
    }
    return answer;
}

class TransportTest : public ::testing::Test {
protected:
    static HttpSettings http() {
        auto settings = TestService::quiet_http();
        settings.read_timeout = std::chrono::seconds(1);
        return settings;
    }
    TestDatabase database_{Backend::sqlite};
    TestService service_{database_.url(), TestService::cheap_settings(), http()};
};

TEST_F(TransportTest, BodiesOverSixteenKibAre413) {
    const std::string padding(16 * 1024, ' ');
    const auto at_limit = service_.post("/api/auth/login", padding.substr(0, 16 * 1024 - 40) + R"({"playerName":"a","password":"b"})");
    EXPECT_EQ(at_limit.status, 401) << at_limit.body;
    const auto over = service_.post("/api/auth/login", padding + R"({"playerName":"a","password":"b"})");
    EXPECT_EQ(over.status, 413);
    EXPECT_EQ(over.header("content-type"), "application/problem+json");
}

TEST_F(TransportTest, OversizedHeadersAreCutOff) {
    const auto answer = service_.get("/healthz", {{"X-Filler", std::string(20000, 'x')}});
    EXPECT_EQ(answer.status, 431);
}

TEST_F(TransportTest, SlowClientsAreDisconnected) {
    // Half a request line, then silence: the connection is closed after the read timeout.
    const auto started = std::chrono::steady_clock::now();
    const auto answer = raw_exchange(service_.port(), "GET /healthz HTTP/1.1\r\nHost: x\r\n", std::chrono::seconds(5));
    EXPECT_EQ(answer, "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
}

TEST_F(TransportTest, GarbageIsAnswered400AndTheServiceStaysUp) {
    const auto answer = raw_exchange(service_.port(), "\x01\x02 nonsense\r\n\r\n", std::chrono::seconds(2));
    EXPECT_NE(answer.find("400"), std::string::npos);
    EXPECT_EQ(service_.get("/healthz").status, 200);
}

TEST_F(TransportTest, KeepAliveServesSeveralRequestsOnOneConnection) {
    const std::string request = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
    const auto answer = raw_exchange(service_.port(), request + request + request, std::chrono::milliseconds(500));
    std::size_t count = 0;
    for (auto at = answer.find("HTTP/1.1 200"); at != std::string::npos; at = answer.find("HTTP/1.1 200", at + 1)) ++count;
    EXPECT_EQ(count, 3u);
}

TEST(TlsTest, ServesHttpsWithTheGivenCertificate) {
    const TempFolder folder;
    const auto key = (folder.path() / "key.pem").string();
    const auto certificate = (folder.path() / "cert.pem").string();
    const std::string make_certificate = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -keyout " +
                                         key + " -out " + certificate + " >/dev/null 2>&1";
    if (std::system(make_certificate.c_str()) != 0) GTEST_SKIP() << "the openssl tool is not available";
    TestDatabase database(Backend::sqlite);
    auto http = TestService::quiet_http();
    http.tls_certificate_file = certificate;
    http.tls_key_file = key;
    TestService service(database.url(), TestService::cheap_settings(), http);

    namespace beast = boost::beast;
    namespace ssl = boost::asio::ssl;
    net::io_context io;
    ssl::context context(ssl::context::tls_client);
    context.load_verify_file(certificate);
    beast::ssl_stream<beast::tcp_stream> stream(io, context);
    stream.set_verify_mode(ssl::verify_peer);
    beast::get_lowest_layer(stream).connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), service.port()));
    stream.handshake(ssl::stream_base::client);
    beast::http::request<beast::http::empty_body> request(beast::http::verb::get, "/healthz", 11);
    request.set(beast::http::field::host, "localhost");
    beast::http::write(stream, request);
    beast::flat_buffer buffer;
    beast::http::response<beast::http::string_body> response;
    beast::http::read(stream, buffer, response);
    EXPECT_EQ(response.result_int(), 200u);
    EXPECT_EQ(response.body(), R"({"status":"ok"})");
    // A client speaking plain HTTP to the TLS port gets no answer.
    EXPECT_ANY_THROW(http_request(service.port(), "GET", "/healthz"));
}

TEST(ServerStopTest, RequestsUnderWayAreAnsweredBeforeTheServerStops) {
    TestDatabase database(Backend::sqlite);
    auto settings = TestService::cheap_settings();
    settings.hash_cost = HashCost{64u * 1024u * 1024u, 3};  // a slow registration, to stop in its middle
    auto http = TestService::quiet_http();
    http.drain_timeout = std::chrono::seconds(120);  // a loaded machine must not turn this into a cut-off
    auto service = std::make_unique<TestService>(database.url(), settings, http);
    const auto port = service->port();
    auto registration = std::async(std::launch::async, [port] {
        return http_request(port, "POST", "/api/auth/register",
                            R"({"playerName":"Lenta","password":"senha-lenta","email":""})");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    service.reset();  // stops: drains, then joins
    EXPECT_EQ(registration.get().status, 201);
    // Stopped: nothing listens any more.
    EXPECT_ANY_THROW(http_request(port, "GET", "/healthz"));
}

class RateLimitTest : public ::testing::Test {
protected:
    static ApiSettings limited() {
        auto settings = TestService::cheap_settings();
        settings.login_failures_per_name = {3, 600};
        settings.login_failures_per_address = {5, 600};
        settings.registrations_per_address = {4, 3600};
        return settings;
    }
    HttpAnswer login(const std::string& name, const std::string& password) {
        return service_.post("/api/auth/login", ordered_json{{"playerName", name}, {"password", password}});
    }
    TestDatabase database_{Backend::sqlite};
    TestService service_{database_.url(), limited()};
};

TEST_F(RateLimitTest, FailedLoginsPerNameAreThrottledUntilTheWindowCloses) {
    service_.register_player("Alvo");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(login("Alvo", "errada-" + std::to_string(i)).status, 401);
    const auto throttled = login("ALVO", "senha-Alvo");
    EXPECT_EQ(throttled.status, 429);
    EXPECT_EQ(throttled.header("retry-after"), "600");
    EXPECT_EQ(throttled.header("content-type"), "application/problem+json");
    service_.clock().advance(600);
    EXPECT_EQ(login("Alvo", "senha-Alvo").status, 200);
}

TEST_F(RateLimitTest, FailedLoginsPerAddressAreThrottledAcrossNames) {
    for (int i = 0; i < 5; ++i) EXPECT_EQ(login("nome" + std::to_string(i), "qualquer-senha").status, 401);
    EXPECT_EQ(login("mais-um", "qualquer-senha").status, 429);
}

TEST_F(RateLimitTest, RegistrationsPerAddressAreThrottled) {
    for (int i = 0; i < 4; ++i) service_.register_player("novo" + std::to_string(i));
    const auto answer = service_.post("/api/auth/register", ordered_json{{"playerName", "novo9"}, {"password", "senha-boa"}, {"email", ""}});
    EXPECT_EQ(answer.status, 429);
    EXPECT_FALSE(answer.header("retry-after").empty());
}

TEST(RateLimitSwitchTest, DisabledLimitsLetABenchmarkRegisterFreely) {
    TestDatabase database(Backend::sqlite);
    auto settings = TestService::cheap_settings();
    settings.registrations_per_address = {2, 3600};
    settings.rate_limits_enabled = false;
    TestService service(database.url(), settings);
    for (int i = 0; i < 6; ++i) EXPECT_NO_THROW(service.register_player("bench" + std::to_string(i)));
}

}  // namespace
}  // namespace zv::server::testing
