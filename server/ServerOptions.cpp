/*
 * Builds `ServerOptions` from the environment first and the command line second, so a flag wins
 * over its variable. Two tables drive both passes: value options parse or store a text, and
 * switches only turn a setting on or off. Numbers must be whole decimal numbers up to each
 * option's maximum. Bad or unknown input throws std::invalid_argument with a message naming the
 * option.
 */
#include "ServerOptions.h"

#include <charconv>
#include <cstdlib>
#include <stdexcept>

namespace zv::server {

namespace {

unsigned long _parse_number(const std::string& text, const std::string& option, unsigned long maximum) {
    unsigned long value = 0;
    // from_chars accepts no sign, spaces or '+', and it reports a value too large for unsigned
    // long as an error instead of wrapping.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check rejects trailing text: '80x' parses as 80 but stops before the 'x', so it is
    // refused.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value > maximum)
        throw std::invalid_argument(option + ": expected a whole number up to " + std::to_string(maximum) + ", got '" + text + "'");
    return value;
}

void _apply_listen(const std::string& value, HttpSettings& http) {
    // rfind takes the last colon, so IPv6 hosts keep their own colons: '[::1]:8080' gives host
    // '[::1]' and port '8080'.
    const auto colon = value.rfind(':');
    // A leading colon means an empty host and is refused here; a trailing colon leaves an empty
    // port, which _parse_number refuses.
    if (colon == std::string::npos || colon == 0) throw std::invalid_argument("--listen: expected HOST:PORT, got '" + value + "'");
    std::string host = value.substr(0, colon);
    // The brackets are stripped, so '[::1]' is stored as '::1', the form make_address takes.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    http.host = host;
    // The cast cannot lose bits because 65535 is the largest value accepted.
    http.port = static_cast<unsigned short>(_parse_number(value.substr(colon + 1), "--listen", 65535));
}

// Only these exact lowercase words count; anything else, 'TRUE' included, leaves the switch off.
bool _is_true(const std::string& value) { return value == "1" || value == "true" || value == "yes" || value == "on"; }

// One option that takes a value: its flag, its environment variable and what it sets.
struct ValueOption {
    const char* flag;
    const char* variable;
    std::function<void(const std::string&, ServerOptions&)> apply;
};

std::vector<ValueOption> _value_options() {
    return {
        {"--listen", "ZV_SERVER_LISTEN", [](const std::string& v, ServerOptions& o) { _apply_listen(v, o.http); }},
        {"--database", "ZV_SERVER_DATABASE", [](const std::string& v, ServerOptions& o) { o.database_url = v; }},
        {"--tls-cert", "ZV_SERVER_TLS_CERT", [](const std::string& v, ServerOptions& o) { o.http.tls_certificate_file = v; }},
        {"--tls-key", "ZV_SERVER_TLS_KEY", [](const std::string& v, ServerOptions& o) { o.http.tls_key_file = v; }},
        {"--io-threads", "ZV_SERVER_IO_THREADS",
         [](const std::string& v, ServerOptions& o) { o.http.io_threads = _parse_number(v, "--io-threads", 256); }},
        {"--workers", "ZV_SERVER_WORKERS",
         [](const std::string& v, ServerOptions& o) { o.http.general_workers = _parse_number(v, "--workers", 1024); }},
        {"--hash-workers", "ZV_SERVER_HASH_WORKERS",
         [](const std::string& v, ServerOptions& o) { o.http.credential_workers = _parse_number(v, "--hash-workers", 256); }},
    };
}

// One switch: its flag, its environment variable and what it turns on.
struct SwitchOption {
    const char* flag;
    const char* variable;
    std::function<void(ServerOptions&)> apply;
};

std::vector<SwitchOption> _switch_options() {
    return {
        {"--disable-rate-limits", "ZV_SERVER_DISABLE_RATE_LIMITS", [](ServerOptions& o) { o.api.rate_limits_enabled = false; }},
        {"--no-request-log", "ZV_SERVER_NO_REQUEST_LOG", [](ServerOptions& o) { o.http.log_requests = false; }},
        {"--help", nullptr, [](ServerOptions& o) { o.show_help = true; }},
    };
}

}  // namespace

// An empty variable counts as unset, so ZV_SERVER_LISTEN= keeps the default instead of failing to
// parse.
std::optional<std::string> read_process_environment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

ServerOptions parse_server_options(const std::vector<std::string>& arguments, const EnvironmentReader& environment,
                                   const std::string& default_database_url) {
    ServerOptions options;
    // Set before both passes, so the database variable or flag replaces it.
    options.database_url = default_database_url;
    const auto values = _value_options();
    const auto switches = _switch_options();
    // The environment pass comes first, and the flag pass below overwrites whatever it set.
    for (const auto& option : values)
        if (const auto value = environment(option.variable)) option.apply(*value, options);
    for (const auto& option : switches)
        if (option.variable)
            if (const auto value = environment(option.variable); value && _is_true(*value)) option.apply(options);

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Both '--listen=HOST:PORT' and '--listen HOST:PORT' work; without '=', substr(0, npos)
        // takes the whole argument as the flag.
        const auto eq = argument.find('=');
        const std::string flag = argument.substr(0, eq);
        bool known = false;
        for (const auto& option : values) {
            if (flag != option.flag) continue;
            known = true;
            if (eq != std::string::npos) {
                option.apply(argument.substr(eq + 1), options);
            } else {
                if (i + 1 >= arguments.size()) throw std::invalid_argument(flag + ": missing value");
                // The next argument is taken as the value whatever it looks like, so '--workers
                // --help' fails while parsing the number.
                option.apply(arguments[++i], options);
            }
        }
        for (const auto& option : switches) {
            // Switches are matched against the whole argument, so '--help=1' matches nothing and
            // is reported as unknown.
            if (argument != option.flag) continue;
            known = true;
            option.apply(options);
        }
        // '-h' is accepted as --help without being listed in the switch table.
        if (argument == "-h") known = true, options.show_help = true;
        // Parsing stops at the first unknown argument, which the message names; later arguments
        // are never looked at.
        if (!known) throw std::invalid_argument("unknown option '" + argument + "' (see --help)");
    }
    return options;
}

std::string server_usage() {
    return "Usage: zoviriva-server [options]\n"
           "\n"
           "The ZOViriva game service: accounts, stage results and rankings over HTTP/JSON.\n"
           "\n"
           "Options (each may also come from the environment variable in brackets; flags win):\n"
           "  --listen HOST:PORT      address to listen on; port 0 picks a free one\n"
           "                          [ZV_SERVER_LISTEN] (default 127.0.0.1:8765)\n"
           "  --database URL          sqlite:PATH, a bare path, or postgresql://USER@HOST/DB\n"
           "                          [ZV_SERVER_DATABASE] (default sqlite:zoviriva-server.db)\n"
           "  --tls-cert FILE         PEM certificate chain; serves HTTPS with --tls-key\n"
           "                          [ZV_SERVER_TLS_CERT]\n"
           "  --tls-key FILE          PEM private key [ZV_SERVER_TLS_KEY]\n"
           "  --io-threads N          threads moving bytes [ZV_SERVER_IO_THREADS] (default 2)\n"
           "  --workers N             threads answering requests [ZV_SERVER_WORKERS] (default 32)\n"
           "  --hash-workers N        threads hashing passwords [ZV_SERVER_HASH_WORKERS] (default 1)\n"
           "  --disable-rate-limits   no sign-in limits, for load tests only\n"
           "                          [ZV_SERVER_DISABLE_RATE_LIMITS=1]\n"
           "  --no-request-log        no line per request on stderr [ZV_SERVER_NO_REQUEST_LOG=1]\n"
           "  --help                  this text\n"
           "\n"
           "Once listening it prints one line, \"listening on HOST:PORT\", on stdout.\n"
           "SIGTERM or SIGINT: finishes the requests under way, then stops.\n";
}

}  // namespace zv::server
