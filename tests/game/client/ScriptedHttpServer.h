#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace zv::testing_support {

// One answer the scripted server gives to one request.
struct ScriptedAnswer {
    // What the server does with the connection once it has read the request.
    enum class Behaviour { answer, never_answer, close_without_answer };

    int status = 200;
    // The Content-Type header; the empty text sends none.
    std::string content_type = "application/json";
    std::string body;
    Behaviour behaviour = Behaviour::answer;
};

// A request as it reached the server, bytes unchanged.
struct RecordedRequest {
    std::string method;
    std::string target;
    // Header names as sent, values without surrounding white space.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The value of the first header with this name (compared without letter case).
    std::optional<std::string> header(std::string_view name) const;
};

// A real HTTP/1.1 server on 127.0.0.1 and a free port, run by its own thread, that answers each
// request with the next scripted answer (the last one repeats) and records what it received.
// One connection at a time, closed after each answer. Bytes that are not an HTTP request (a TLS
// handshake) get a plain-text refusal and a closed connection.
class ScriptedHttpServer {
public:
    ScriptedHttpServer();
    ~ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    // The port the server listens on.
    int port() const { return port_; }
    // "http://127.0.0.1:PORT".
    std::string base_url() const;

    // The answers to the coming requests, in order; the last one repeats.
    void script(std::vector<ScriptedAnswer> answers);
    // Answers every coming request the same way.
    void answer_always(ScriptedAnswer answer) { script({std::move(answer)}); }
    // Runs on the server's thread after a request has been read and before it is answered.
    void on_request(std::function<void(const RecordedRequest&)> hook);

    // Every request received so far, oldest first.
    std::vector<RecordedRequest> requests() const;

private:
    void _serve();
    void _handle_connection(int connection);
    ScriptedAnswer _next_answer();
    bool _wait_readable(int connection) const;

    int listen_fd_ = -1;
    int wake_pipe_[2] = {-1, -1};
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<ScriptedAnswer> answers_;
    std::size_t answered_ = 0;
    std::vector<RecordedRequest> requests_;
    std::function<void(const RecordedRequest&)> hook_;
    std::thread thread_;
};

// A loopback port where nothing listens (it was free a moment ago).
int unused_loopback_port();

}  // namespace zv::testing_support
