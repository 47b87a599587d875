#pragma once

#include "Api.h"
#include "HttpServer.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zv::server {

// Everything the program is told at start: where to listen, which database, TLS, limits.
struct ServerOptions {
    HttpSettings http;
    ApiSettings api;
    std::string database_url;
    bool show_help = false;
};

// Reads an environment variable; absent when unset. Injected so tests need not touch the
// process environment.
using EnvironmentReader = std::function<std::optional<std::string>(const std::string&)>;

// The process environment.
std::optional<std::string> read_process_environment(const std::string& name);

// Reads the command line over the environment (flags win); throws std::invalid_argument with a
// message for the operator when an option is unknown or its value is bad.
ServerOptions parse_server_options(const std::vector<std::string>& arguments, const EnvironmentReader& environment,
                                   const std::string& default_database_url);

// The text of --help.
std::string server_usage();

}  // namespace zv::server
