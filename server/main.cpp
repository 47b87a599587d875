// zoviriva-server: reads its options, opens the storage, serves until SIGTERM or SIGINT.
#include "Api.h"
#include "Clock.h"
#include "HttpServer.h"
#include "ServerOptions.h"
#include "storage/Storage.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    using namespace zv::server;
    ServerOptions options;
    try {
        options = parse_server_options(std::vector<std::string>(argv + 1, argv + argc), read_process_environment,
                                       "sqlite:zoviriva-server.db");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zoviriva-server: %s\n", error.what());
        // Status 2 marks a bad command line; failures after start exit with 1.
        return 2;
    }
    if (options.show_help) {
        std::cout << server_usage();
        return 0;
    }

    // Signals are waited for on this thread; every other thread starts with them blocked.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    // The signals are blocked here, before the server starts its threads, so those threads inherit
    // the mask and SIGTERM and SIGINT reach only the sigwait below.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    // Ignoring SIGPIPE turns a write to a closed peer into an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    try {
        SystemClock clock;
        // Storage, Api and server are built in that order, each using the one before, and are
        // destroyed in reverse.
        auto storage = open_storage(options.database_url);
        Api api(*storage, clock, options.api);
        HttpServer server(api, options.http);
        server.start();
        std::cout << "listening on " << server.bound_address() << std::endl;
        int received = 0;
        sigwait(&stop_signals, &received);
        std::fprintf(stderr, "zoviriva-server: stopping (signal %d)\n", received);
        server.stop();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zoviriva-server: %s\n", error.what());
        return 1;
    }
    return 0;
}
