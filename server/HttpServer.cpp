/*
 * Serves HTTP/1.1 over plain TCP or TLS with Boost.Beast. `Impl` binds an acceptor, runs the
 * io_context on a set of threads and wraps each accepted socket in a `Session` on its own strand.
 * A session reads one request within the size and time limits and hands it to the credential or
 * general `WorkerPool`, chosen by the lane `Api` names. The worker posts the answer back to the
 * strand to be written, and the session then reads the next request or ends the connection. All
 * sessions share one `ServerShared`, whose registry of idle closers lets `stop` close idle
 * connections, wait for busy ones up to the drain timeout, then stop the pools and join the
 * threads.
 */
#include "HttpServer.h"

#include "WorkerPool.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace zv::server {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;
using SteadyTime = std::chrono::steady_clock::time_point;

namespace {

// One line per request on stderr: method, path without its query, status, milliseconds. The query
// is left out so no parameter ever reaches the log; bodies and headers never do.
void _log_request(const std::string& method, const std::string& target, int status, SteadyTime started) {
    // Everything from the first '?' on is cut, and a target with no '?' is kept whole because find
    // returns npos; for example "/ranking?stage=3" is logged as "/ranking".
    const auto path = target.substr(0, target.find('?'));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    std::string line = method + " ";
    // Control bytes and DEL become '?', so a target cannot break the one-line-per-request shape of
    // the log.
    for (char c : path) line.push_back((static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c);
    char tail[64];
    // snprintf truncates rather than overflows if the status and milliseconds ever needed more
    // than the 64 bytes.
    std::snprintf(tail, sizeof tail, " %d %.2fms\n", status, ms);
    line += tail;
    // The line is written with a single stdio call, which locks the stream for its whole duration,
    // so lines from concurrent sessions do not interleave.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// These are the answers for failures found before the `Api` sees the request: the size limits, a
// full worker queue, and every other parse failure, which falls to 400.
ApiResponse _transport_problem(int status) {
    switch (status) {
        case 413: return problem(413, "A requisição passa do limite de 16 KiB.");
        case 431: return problem(431, "Os cabeçalhos da requisição são grandes demais.");
        case 503: {
            auto response = problem(503, "O serviço está ocupado. Tente novamente em instantes.");
            // One second of Retry-After tells the client when a full queue is worth trying again.
            response.headers.emplace_back("Retry-After", "1");
            return response;
        }
        default: return problem(400, "A requisição HTTP está malformada.");
    }
}

}  // namespace

// Password hashing yields the processor to everything else: a flood of sign-ins must not slow
// the ranking or the score posts.
constexpr int CREDENTIAL_NICENESS = 19;

// What every connection shares: the API, the pools, the limits and the registry used to drain.
struct ServerShared {
    // Held by reference, so the Api must outlive the server.
    Api& api;
    HttpSettings settings;
    // Requests in the credentials lane go to credential_pool and all others go to general_pool.
    // Each pool has its own workers and queue bound, so a full credential queue answers 503
    // without taking room in the general one.
    WorkerPool general_pool;
    WorkerPool credential_pool;
    // Set once by `stop`. Sessions read it before each new request and when choosing keep-alive,
    // so every connection ends after its current answer.
    std::atomic<bool> draining{false};

    std::mutex sessions_mutex;
    std::condition_variable sessions_gone;
    // Holds one entry per live session, keyed by its address; it is filled in `start` and emptied
    // in the destructor, both under sessions_mutex. `stop` waits for it to become empty, and
    // sessions_gone is signalled when the last entry goes.
    std::unordered_map<void*, std::function<void()>> idle_closers;

    // The pools are built from the `settings` member, which is declared, and so initialised,
    // before them.
    ServerShared(Api& api_, HttpSettings settings_)
        : api(api_),
          settings(std::move(settings_)),
          general_pool(settings.general_workers, settings.general_queue),
          credential_pool(settings.credential_workers, settings.credential_queue, CREDENTIAL_NICENESS) {}
};

// One connection, plain or TLS: reads requests one after another, answers each in order.
template <class Stream>
class Session : public std::enable_shared_from_this<Session<Stream>> {
public:
    Session(Stream stream, ServerShared& shared, std::string client_address)
        : _stream(std::move(stream)), _shared(shared), _client_address(std::move(client_address)) {}

    // Runs when the last shared_ptr goes, that is, after every pending handler of the session has
    // finished. Removing the entry here is what lets a waiting `stop` return early.
    ~Session() {
        std::lock_guard lock(_shared.sessions_mutex);
        _shared.idle_closers.erase(this);
        if (_shared.idle_closers.empty()) _shared.sessions_gone.notify_all();
    }

    // Registers the session for draining and starts it on its own strand.
    void start() {
        {
            std::lock_guard lock(_shared.sessions_mutex);
            // The closer holds only a weak_ptr, so the registry never keeps a session alive; once
            // the session is gone, lock fails and the closer does nothing.
            std::weak_ptr<Session> weak = this->shared_from_this();
            _shared.idle_closers[this] = [weak] {
                // The idle check is posted to the session's strand because _busy and the socket
                // are touched only there.
                if (auto self = weak.lock()) net::post(self->_executor(), [self] { self->_close_if_idle(); });
            };
        }
        // The captured shared_ptr keeps the session alive until _begin runs on the strand; from
        // then on each pending handler holds its own reference.
        net::dispatch(_executor(), [self = this->shared_from_this()] { self->_begin(); });
    }

private:
    // The socket was accepted on a strand of its own, so this executor is the session's strand,
    // and completion handlers without an executor of their own run on it.
    auto _executor() { return beast::get_lowest_layer(_stream).get_executor(); }

    void _begin() {
        if constexpr (std::is_same_v<Stream, beast::ssl_stream<beast::tcp_stream>>) {
            // The handshake gets the read timeout, so a client that connects and never completes
            // TLS is dropped.
            beast::get_lowest_layer(_stream).expires_after(_shared.settings.read_timeout);
            _stream.async_handshake(ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code ec) {
                                        // A failed handshake closes without an answer, since no
                                        // HTTP can be written over a stream whose handshake
                                        // failed.
                                        if (ec) return self->_close();
                                        self->_read();
                                    });
        } else {
            _read();
        }
    }

    void _read() {
        // A drain that began while the previous answer was being written ends the connection here
        // instead of waiting for another request.
        if (_shared.draining) return _close();
        // Each request gets a fresh parser, because a request_parser handles one message and its
        // limits must be set before reading starts. _buffer keeps any bytes already read past the
        // previous request.
        _parser.emplace();
        _parser->body_limit(_shared.settings.max_body_bytes);
        _parser->header_limit(static_cast<std::uint32_t>(_shared.settings.max_header_bytes));
        // The session is not busy while it waits for the next request, so a stop may close it now.
        _busy = false;
        // One deadline covers the whole request, header and body, plus the idle keep-alive time
        // before it.
        beast::get_lowest_layer(_stream).expires_after(_shared.settings.read_timeout);
        http::async_read(_stream, _buffer, *_parser,
                         [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->_on_read(ec); });
    }

    void _on_read(beast::error_code ec) {
        // Taken on every outcome, so the logged time covers the work and the write, not the wait
        // for the request to arrive.
        _started = std::chrono::steady_clock::now();
        if (ec == http::error::body_limit) return _answer_and_close(413);
        if (ec == http::error::header_limit) return _answer_and_close(431);
        // Closes by the peer, timeouts, and aborts caused by `_close` end the connection silently,
        // because nothing can usefully be answered.
        if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == net::error::operation_aborted ||
            ec == net::error::connection_reset || ec == net::error::eof || ec == ssl::error::stream_truncated)
            return _close();
        // Any other parse error gets a 400 and the connection ends, so no further request is
        // parsed from that stream.
        if (ec) return _answer_and_close(400);
        // From here until the answer is written, a stop leaves this session alone and waits for it
        // instead.
        _busy = true;
        auto& message = _parser->get();
        _keep_alive = message.keep_alive();
        _version = message.version();
        ApiRequest request;
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        // message[...] yields an empty view for an absent header, so to the Api an absent header
        // and an empty one look the same.
        request.authorization = std::string(message[http::field::authorization]);
        request.content_type = std::string(message[http::field::content_type]);
        request.body = std::move(message.body());
        request.client_address = _client_address;
        // Method and target are kept here for the log line, because the request itself moves on to
        // the worker.
        _method = request.method;
        _target = request.target;
        _dispatch(std::move(request));
    }

    void _dispatch(ApiRequest request) {
        auto& pool = Api::lane_of(request) == Lane::credentials ? _shared.credential_pool : _shared.general_pool;
        // The request lives on the heap until the task ends, and the task runs on a pool thread,
        // off the strand.
        auto shared_request = std::make_shared<ApiRequest>(std::move(request));
        const bool queued = pool.try_submit([self = this->shared_from_this(), shared_request] {
            auto response = std::make_shared<ApiResponse>(self->_shared.api.handle(*shared_request));
            // The answer is posted back to the strand because the stream is written only from
            // there; self keeps the session alive while the task waits in the queue.
            net::post(self->_executor(), [self, response] { self->_write(*response); });
        });
        // A full queue is answered with 503 straight away on the strand, and the connection stays
        // open if the client asked for keep-alive.
        if (!queued) _write(_transport_problem(503));
    }

    // The request may be only half read, so the connection is not reused. HTTP/1.1 is assumed
    // because the version may never have been parsed.
    void _answer_and_close(int status) {
        _keep_alive = false;
        _version = 11;
        // '-' is logged as the method when none was read, for example when the header passed its
        // limit.
        if (_method.empty()) _method = "-";
        _busy = true;
        _write(_transport_problem(status));
    }

    void _write(const ApiResponse& answer) {
        // The response lives in _response until the write completes, because async_write keeps
        // reading it after this method returns.
        auto response = std::make_shared<http::response<http::string_body>>();
        response->version(_version);
        response->result(static_cast<unsigned>(answer.status));
        response->set(http::field::server, "zoviriva-server");
        response->set(http::field::content_type, answer.content_type);
        response->set(http::field::cache_control, "no-store");
        // Headers from the Api are set last, so they replace the defaults above, content type and
        // cache-control included.
        for (const auto& [name, value] : answer.headers) response->set(name, value);
        response->body() = answer.body;
        // A drain turns keep-alive off, so the last answer carries Connection: close.
        response->keep_alive(_keep_alive && !_shared.draining);
        // prepare_payload sets Content-Length from the body.
        response->prepare_payload();
        _response = response;
        _status = answer.status;
        // The write timeout drops a client that stops reading its answer.
        beast::get_lowest_layer(_stream).expires_after(_shared.settings.write_timeout);
        http::async_write(_stream, *_response,
                          [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->_on_write(ec); });
    }

    void _on_write(beast::error_code ec) {
        // The line is logged whether or not the write succeeded, with the status that was meant to
        // be sent.
        if (_shared.settings.log_requests) _log_request(_method, _target, _status, _started);
        // keep must be read before _response is reset. It already reflects the drain, the client's
        // own choice, and the forced close of error answers.
        const bool keep = !ec && _response->keep_alive();
        _response.reset();
        _method.clear();
        _target.clear();
        if (ec) return _close();
        if (!keep) return _finish_sending();
        _read();
    }

    // Ends a connection whose last answer was written: stops sending, then reads and drops what
    // the client still sends until it closes. Closing at once with unread bytes (the rest of an
    // oversized body) would reset the connection and lose the answer on its way.
    void _finish_sending() {
        beast::error_code ignored;
        beast::get_lowest_layer(_stream).socket().shutdown(tcp::socket::shutdown_send, ignored);
        // The two-second deadline bounds the draining: when it expires, the pending read fails and
        // _drain_input closes the socket.
        beast::get_lowest_layer(_stream).expires_after(std::chrono::seconds(2));
        _drain_input();
    }

    void _drain_input() {
        beast::get_lowest_layer(_stream).async_read_some(
            net::buffer(_discard), [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                // Any error, including the client's own close (eof), ends the loop; the bytes read
                // are thrown away.
                if (ec) return self->_close();
                self->_drain_input();
            });
    }

    // Runs on the strand, called by a closer from `stop`. A session in the middle of a request is
    // left to finish, and its answer then closes the connection because draining is set.
    void _close_if_idle() {
        if (!_busy) _close();
    }

    void _close() {
        // Guards against closing twice, for example when the read pending at a stop completes with
        // operation_aborted and calls `_close` again.
        if (_closed) return;
        _closed = true;
        beast::error_code ignored;
        auto& socket = beast::get_lowest_layer(_stream).socket();
        // Closing cancels pending reads and writes; their handlers run with operation_aborted and
        // release their references, letting the session be destroyed.
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
    }

    Stream _stream;
    ServerShared& _shared;
    std::string _client_address;
    beast::flat_buffer _buffer;
    // Scratch space for the bytes read and dropped after the last answer.
    std::array<char, 4096> _discard{};
    std::optional<http::request_parser<http::string_body>> _parser;
    std::shared_ptr<http::response<http::string_body>> _response;
    SteadyTime _started{};
    std::string _method;
    std::string _target;
    int _status = 0;
    unsigned _version = 11;
    bool _keep_alive = true;
    // True from a parsed request until its answer is written, and read and written only on the
    // strand.
    bool _busy = false;
    bool _closed = false;
};

// The listening socket, the I/O threads and the shared state behind `HttpServer`.
class HttpServer::Impl {
public:
    // io_threads is the io_context's concurrency hint. The acceptor has its own strand, so
    // accepting and the close posted by `stop` never run at the same time.
    Impl(Api& api, HttpSettings settings)
        : _shared(api, std::move(settings)), _io(static_cast<int>(_shared.settings.io_threads)), _acceptor(net::make_strand(_io)) {}

    void start() {
        // Either TLS file turns TLS on; _load_tls then requires both.
        if (_shared.settings.tls_certificate_file || _shared.settings.tls_key_file) _load_tls();
        // make_address accepts only an IP literal and throws on anything else, such as a host
        // name.
        const tcp::endpoint endpoint(net::ip::make_address(_shared.settings.host), _shared.settings.port);
        _acceptor.open(endpoint.protocol());
        // reuse_address lets a restarted server bind the port while old connections still linger.
        _acceptor.set_option(net::socket_base::reuse_address(true));
        _acceptor.bind(endpoint);
        _acceptor.listen(net::socket_base::max_listen_connections);
        // Read back so that a requested port of 0 reports the port the system chose.
        _bound = _acceptor.local_endpoint();
        _accept();
        // The guard is made before the threads start, so run() does not return while no operation
        // is pending.
        _keep_running.emplace(_io.get_executor());
        // At least one thread runs, even when io_threads is 0.
        const std::size_t threads = std::max<std::size_t>(1, _shared.settings.io_threads);
        for (std::size_t i = 0; i < threads; ++i) _threads.emplace_back([this] { _io.run(); });
    }

    std::string bound_address() const {
        const auto address = _bound.address();
        const std::string host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
        return host + ":" + std::to_string(_bound.port());
    }
    unsigned short bound_port() const { return _bound.port(); }

    void stop() {
        // exchange lets only the first call stop the server; the destructor calls stop again after
        // any explicit call.
        if (_stopped.exchange(true)) return;
        _shared.draining = true;
        // The acceptor is closed on its own strand; the pending accept then ends with
        // operation_aborted, which stops the _accept loop.
        net::post(_acceptor.get_executor(), [this] {
            beast::error_code ignored;
            _acceptor.close(ignored);
        });
        std::vector<std::function<void()>> closers;
        {
            std::lock_guard lock(_shared.sessions_mutex);
            for (auto& [session, close_if_idle] : _shared.idle_closers) closers.push_back(close_if_idle);
        }
        // Called without the lock: a closer may drop the last reference to its session, whose
        // destructor takes the lock itself.
        for (auto& close_if_idle : closers) close_if_idle();
        std::unique_lock lock(_shared.sessions_mutex);
        // Waits until every session is destroyed or drain_timeout passes, whichever comes first;
        // sessions still alive after that are no longer served once the threads stop.
        _shared.sessions_gone.wait_for(lock, _shared.settings.drain_timeout,
                                       [this] { return _shared.idle_closers.empty(); });
        lock.unlock();
        // The pools are stopped only after the wait, so their workers are still there for the
        // requests under way during it.
        _shared.general_pool.stop();
        _shared.credential_pool.stop();
        // Dropping the guard and stopping the io_context lets run() return on every thread, which
        // the joins below wait for.
        _keep_running.reset();
        _io.stop();
        for (auto& thread : _threads)
            if (thread.joinable()) thread.join();
        _threads.clear();
    }

private:
    void _load_tls() {
        if (!_shared.settings.tls_certificate_file || !_shared.settings.tls_key_file)
            throw std::invalid_argument("TLS needs both a certificate and a key");
        _tls.emplace(ssl::context::tls_server);
        // Only TLS 1.2 and later are allowed: SSLv2, SSLv3, TLS 1.0 and 1.1 are turned off.
        _tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                          ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
        beast::error_code ec;
        // The error_code overloads let each thrown message name the file that failed.
        _tls->use_certificate_chain_file(*_shared.settings.tls_certificate_file, ec);
        if (ec) throw std::runtime_error("cannot load the TLS certificate chain from " + *_shared.settings.tls_certificate_file);
        _tls->use_private_key_file(*_shared.settings.tls_key_file, ssl::context::pem, ec);
        if (ec) throw std::runtime_error("cannot load the TLS private key from " + *_shared.settings.tls_key_file +
                                         " (PEM, matching the certificate)");
    }

    void _accept() {
        // Each accepted socket gets a new strand, which becomes its session's strand.
        _acceptor.async_accept(net::make_strand(_io), [this](beast::error_code ec, tcp::socket socket) {
            // A closed acceptor ends the loop; checking is_open as well covers a close that lands
            // just after a successful accept. Any other error drops only that one connection.
            if (ec == net::error::operation_aborted || !_acceptor.is_open()) return;
            if (!ec) _start_session(std::move(socket));
            _accept();
        });
    }

    void _start_session(tcp::socket socket) {
        beast::error_code ec;
        // A peer that has already gone makes remote_endpoint fail, and the socket is then dropped
        // without an answer.
        const auto peer = socket.remote_endpoint(ec);
        if (ec) return;
        // no_delay sends small answers at once; a failure to set it is ignored.
        socket.set_option(tcp::no_delay(true), ec);
        std::string address = peer.address().to_string();
        if (_tls) {
            using TlsStream = beast::ssl_stream<beast::tcp_stream>;
            // Nothing but the shared_ptrs captured by the session's own handlers keeps it alive
            // after start.
            std::make_shared<Session<TlsStream>>(TlsStream(beast::tcp_stream(std::move(socket)), *_tls), _shared,
                                                 std::move(address))
                ->start();
        } else {
            std::make_shared<Session<beast::tcp_stream>>(beast::tcp_stream(std::move(socket)), _shared, std::move(address))
                ->start();
        }
    }

    ServerShared _shared;
    net::io_context _io;
    tcp::acceptor _acceptor;
    std::optional<ssl::context> _tls;
    tcp::endpoint _bound;
    // Keeps the I/O threads running while no socket operation is pending (a request waiting for
    // its worker, for instance), until the stop has drained every session.
    std::optional<net::executor_work_guard<net::io_context::executor_type>> _keep_running;
    std::vector<std::thread> _threads;
    std::atomic<bool> _stopped{false};
};

HttpServer::HttpServer(Api& api, HttpSettings settings) : _impl(std::make_unique<Impl>(api, std::move(settings))) {}
// Destroying the server stops it first, which joins every thread before Impl goes away.
HttpServer::~HttpServer() { stop(); }
void HttpServer::start() { _impl->start(); }
std::string HttpServer::bound_address() const { return _impl->bound_address(); }
unsigned short HttpServer::bound_port() const { return _impl->bound_port(); }
void HttpServer::stop() { _impl->stop(); }

}  // namespace zv::server
