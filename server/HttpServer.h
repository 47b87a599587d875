#pragma once

#include "Api.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace zv::server {

// How the HTTP side listens, how many threads it uses and what it tolerates from clients.
struct HttpSettings {
    std::string host = "127.0.0.1";
    unsigned short port = 8765;  // 0 picks a free port
    std::size_t io_threads = 2;
    // Threads that wait on the database: enough for concurrent score posts to meet in one commit.
    std::size_t general_workers = 32;
    std::size_t general_queue = 4096;
    // Threads that hash passwords; a small number keeps sign-in floods from starving the rest.
    std::size_t credential_workers = 1;
    std::size_t credential_queue = 64;
    std::size_t max_body_bytes = 16 * 1024;
    std::size_t max_header_bytes = 8 * 1024;
    // Time a client has to send one whole request, idle keep-alive time included.
    std::chrono::seconds read_timeout{15};
    std::chrono::seconds write_timeout{15};
    // How long a stop waits for requests under way before closing everything.
    std::chrono::seconds drain_timeout{10};
    std::optional<std::string> tls_certificate_file;
    std::optional<std::string> tls_key_file;
    bool log_requests = true;
};

// The HTTP/1.1 front of the service (Boost.Beast over Asio): accepts connections on a fixed pool
// of I/O threads, reads each request within the limits, hands it to a worker pool to answer with
// the `Api`, writes the answer back and logs one line. Keep-alive, optional TLS, graceful stop.
class HttpServer {
public:
    HttpServer(Api& api, HttpSettings settings);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds, listens and starts the threads; throws when the address cannot be bound or the TLS
    // files cannot be loaded.
    void start();
    // "HOST:PORT" as actually bound (the real port when 0 was asked for).
    std::string bound_address() const;
    unsigned short bound_port() const;
    // Stops accepting, lets the requests under way finish and be answered, closes idle
    // connections, then joins every thread. Safe to call twice.
    void stop();

private:
    class Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace zv::server
