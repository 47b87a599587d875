/*
 * One background thread accepts loopback connections one at a time. For each, it reads the request
 * head up to the blank line, then Content-Length bytes of body, records the request, runs the
 * optional hook, and replies with the next scripted answer. mutex_ guards answers_, answered_,
 * requests_ and hook_, because tests script and inspect them from their own thread. A pipe is the
 * stop signal: the destructor writes one byte, which wakes whichever poll the thread is blocked
 * in, even while a connection is held open in silence, so join can return. The constructor queues
 * a default answer (200, JSON content type, empty body), so requests made before any script()
 * still get a reply.
 */
#include "ScriptedHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace zv::testing_support {

namespace {

constexpr std::string_view HEAD_END = "\r\n\r\n";

// Compares byte by byte after tolower. Texts of different lengths are never equal.
bool _equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Strips only spaces and tabs, so "  Bearer x \t" becomes "Bearer x". A value made only of blanks
// becomes empty.
std::string_view _trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// send may write only part of the buffer, so the loop sends the rest. MSG_NOSIGNAL turns a write
// to a closed peer into an error instead of SIGPIPE, and on any error the rest is dropped.
void _send_all(int connection, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

// Parses the request head (request line and header lines) into `request`.
void _parse_head(std::string_view head, RecordedRequest& request) {
    const auto line_end = head.find("\r\n");
    const std::string_view request_line = head.substr(0, line_end);
    const auto first_space = request_line.find(' ');
    const auto second_space = request_line.find(' ', first_space + 1);
    request.method = std::string(request_line.substr(0, first_space));
    // The target is the text between the first two spaces: "GET /api/players/p-1 HTTP/1.1" gives
    // "/api/players/p-1".
    request.target =
        std::string(request_line.substr(first_space + 1, second_space - first_space - 1));
    std::string_view rest =
        line_end == std::string_view::npos ? std::string_view{} : head.substr(line_end + 2);
    while (!rest.empty()) {
        const auto end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
        const auto colon = line.find(':');
        // A header line without a colon is skipped.
        if (colon == std::string_view::npos) continue;
        request.headers.emplace_back(std::string(line.substr(0, colon)),
                                     std::string(_trim(line.substr(colon + 1))));
    }
}

// Only 2xx statuses get "OK". The client goes by the status number either way.
std::string _reason_phrase(int status) { return status >= 200 && status < 300 ? "OK" : "Scripted"; }

}  // namespace

// Returns the first match, so a repeated header gives its first value.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (_equal_ignoring_case(key, name)) return value;
    }
    return std::nullopt;
}

ScriptedHttpServer::ScriptedHttpServer() {
    // The CLOEXEC flags keep these descriptors out of any child process that execs.
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0 || ::pipe2(wake_pipe_, O_CLOEXEC) != 0) throw std::runtime_error("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose; getsockname below reads back the chosen port.
    address.sin_port = 0;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_fd_, 16) != 0) {
        throw std::runtime_error("bind/listen");
    }
    socklen_t length = sizeof address;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Makes answers_ non-empty from the start, which the size() - 1 in _next_answer depends on.
    answers_.push_back(ScriptedAnswer{});
    // The thread starts last, after every member it reads has been set.
    thread_ = std::thread([this] { _serve(); });
}

ScriptedHttpServer::~ScriptedHttpServer() {
    const char stop = 's';
    (void)::write(wake_pipe_[1], &stop, 1);
    // Joins before closing the descriptors, so the thread never polls a closed one.
    thread_.join();
    ::close(listen_fd_);
    ::close(wake_pipe_[0]);
    ::close(wake_pipe_[1]);
}

std::string ScriptedHttpServer::base_url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

// Resets answered_, so the new script starts from its first answer.
void ScriptedHttpServer::script(std::vector<ScriptedAnswer> answers) {
    const std::lock_guard lock(mutex_);
    answers_ = std::move(answers);
    answered_ = 0;
}

void ScriptedHttpServer::on_request(std::function<void(const RecordedRequest&)> hook) {
    const std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

// Returns a copy taken under the lock, so the caller can read it while the thread keeps recording.
std::vector<RecordedRequest> ScriptedHttpServer::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

ScriptedAnswer ScriptedHttpServer::_next_answer() {
    const std::lock_guard lock(mutex_);
    // Clamps to the last answer. With answers A and B, requests get A, B, B, B, and so on: at
    // answered_ 5, the index is min(5, 1) = 1.
    const std::size_t index = std::min(answered_, answers_.size() - 1);
    ++answered_;
    return answers_[index];
}

// Waits until `connection` has data or has closed; false when the server is stopping.
bool ScriptedHttpServer::_wait_readable(int connection) const {
    pollfd watched[2] = {{connection, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
    while (true) {
        const int ready = ::poll(watched, 2, -1);
        // A failed poll, for example one interrupted by a signal, is retried.
        if (ready < 0) continue;
        // Stop is checked first, so it wins over pending data. The wake byte is never read, so
        // every later poll also returns at once.
        if (watched[1].revents != 0) return false;
        // Hang-up and error events count too. The caller's recv then returns 0 or -1, and it gives
        // up on the connection.
        if (watched[0].revents != 0) return true;
    }
}

void ScriptedHttpServer::_serve() {
    while (true) {
        pollfd watched[2] = {{listen_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) continue;
        if (watched[1].revents != 0) return;
        const int connection = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        // Connections are served one after another. The next accept happens only after this one
        // closes.
        _handle_connection(connection);
        ::close(connection);
    }
}

void ScriptedHttpServer::_handle_connection(int connection) {
    std::string received;
    std::size_t head_end = std::string::npos;
    char buffer[16384];
    while (head_end == std::string::npos) {
        if (!_wait_readable(connection)) return;
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) return;
        received.append(buffer, static_cast<std::size_t>(got));
        // HTTP methods begin with an uppercase letter. A TLS handshake begins with a non-letter
        // byte, so it is refused before any header is searched.
        if (!std::isupper(static_cast<unsigned char>(received.front()))) {
            _send_all(connection, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        // The whole buffer is searched again after each read, so a blank line split across two
        // reads is still found.
        head_end = received.find(HEAD_END);
    }
    RecordedRequest request;
    _parse_head(std::string_view(received).substr(0, head_end), request);
    const auto length_header = request.header("Content-Length");
    // Without a Content-Length header, the request has no body.
    const std::size_t body_length = length_header ? std::stoul(*length_header) : 0;
    // Bytes that arrived after the blank line with the head become the start of the body.
    std::string body = received.substr(head_end + HEAD_END.size());
    while (body.size() < body_length) {
        if (!_wait_readable(connection)) return;
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) return;
        body.append(buffer, static_cast<std::size_t>(got));
    }
    request.body = std::move(body);

    // The hook is copied under the lock and called outside it, so the hook may call requests() or
    // script() without locking mutex_ twice.
    std::function<void(const RecordedRequest&)> hook;
    {
        const std::lock_guard lock(mutex_);
        // The request is recorded before any answer is chosen, so it shows up even when the answer
        // is never sent.
        requests_.push_back(request);
        hook = hook_;
    }
    if (hook) hook(request);

    // Takes the next answer for every request, including requests that end up closed or never
    // answered.
    const ScriptedAnswer answer = _next_answer();
    if (answer.behaviour == ScriptedAnswer::Behaviour::close_without_answer) return;
    if (answer.behaviour == ScriptedAnswer::Behaviour::never_answer) {
        // Hold the connection open in silence until the client gives up or the server stops.
        while (_wait_readable(connection)) {
            // Reads and discards anything the client sends, and stops when it closes.
            if (::recv(connection, buffer, sizeof buffer, 0) <= 0) return;
        }
        return;
    }
    // For example, status 404 with body "{}" gives "HTTP/1.1 404 Scripted", the Content-Type line,
    // "Content-Length: 2" and "Connection: close", then the body.
    std::string reply =
        "HTTP/1.1 " + std::to_string(answer.status) + " " + _reason_phrase(answer.status) + "\r\n";
    // An empty content_type leaves the header out.
    if (!answer.content_type.empty()) reply += "Content-Type: " + answer.content_type + "\r\n";
    reply +=
        "Content-Length: " + std::to_string(answer.body.size()) + "\r\nConnection: close\r\n\r\n";
    reply += answer.body;
    _send_all(connection, reply);
}

// Binds to port 0, reads which port the kernel chose, and closes the socket again. The port stays
// unused unless something else takes it in the meantime.
int unused_loopback_port() {
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

}  // namespace zv::testing_support
