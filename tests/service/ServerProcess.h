#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace zv::server::testing {

// The real zoviriva-server as a child process, for what only a process shows: a hard kill, a
// restart, the exit on SIGTERM.
class ServerProcess {
public:
    // Starts the program with `arguments` and waits for its "listening on" line; its stderr goes
    // to `log_file` when one is named.
    explicit ServerProcess(const std::vector<std::string>& arguments, const std::string& log_file = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    unsigned short port() const { return _port; }
    // Sends `signal_number` and waits for the exit; gives the wait status.
    int stop_with(int signal_number);

private:
    pid_t _pid = -1;
    unsigned short _port = 0;
};

}  // namespace zv::server::testing
