#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zv {

// One HTTP exchange as the service client asks for it. The client keeps nothing between
// requests, so every request opens its own connection and closes it when the answer is read.
struct HttpRequest {
    std::string method = "GET";
    std::string url;
    // Header lines as name and value; sent in this order.
    std::vector<std::pair<std::string, std::string>> headers;
    // The body's bytes; absent: no body is sent.
    std::optional<std::string> body;
    // Limit for setting up the connection (TCP and TLS).
    std::chrono::seconds connect_timeout{8};
    // Longest silence allowed while waiting for data from the peer.
    std::chrono::seconds silence_timeout{8};
    // Longest answer body accepted; a longer one fails the request.
    std::size_t max_body_bytes = 1024 * 1024;
};

// The answer to an HttpRequest, whatever its status.
struct HttpResponse {
    long status = 0;
    // The Content-Type header's value, the empty text when the answer had none.
    std::string content_type;
    std::string body;
};

// Why an exchange produced no answer.
enum class HttpFailure {
    // The peer could not be reached: the name did not resolve, the connection was refused, the
    // secure connection could not be set up (certificate included).
    unreachable,
    // A time limit ran out: connecting, or a silence while waiting for data.
    timed_out,
    // The answer's body was longer than the request allowed.
    body_too_large,
    // Anything else: the connection broke after the request was sent, the answer was not HTTP.
    broken,
};

// An exchange that ended without an answer. Its message describes the transport's failure and
// holds no header or body of the request.
class HttpTransferError : public std::runtime_error {
public:
    HttpTransferError(HttpFailure failure, const std::string& message);
    // The kind of failure, so callers can tell an unreachable peer from a broken exchange.
    HttpFailure failure() const noexcept { return failure_; }

private:
    HttpFailure failure_;
};

// Sends `request` and waits for the whole answer. HTTPS certificates are verified against the
// system's trusted authorities; redirects are not followed (a 3xx is an answer like any other);
// only http and https addresses are accepted. Throws HttpTransferError when no answer arrives.
HttpResponse perform_http_request(const HttpRequest& request);

}  // namespace zv
