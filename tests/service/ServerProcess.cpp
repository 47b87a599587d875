/*
 * Runs the server binary as a forked child whose stdout is a pipe, reads the first line the child
 * writes to learn its port, and later signals and reaps it. stop_with marks the child as gone, so
 * the destructor kills only a child that has not been stopped already.
 */
#include "ServerProcess.h"

#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace zv::server::testing {

ServerProcess::ServerProcess(const std::vector<std::string>& arguments, const std::string& log_file) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    _pid = fork();
    if (_pid < 0) throw std::runtime_error("fork failed");
    if (_pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        if (!log_file.empty()) {
            const int log = open(log_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (log >= 0) dup2(log, STDERR_FILENO);
        }
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv;
        // Static so that data() gives the non-const char* that argv needs.
        static std::string program = ZV_SERVER_BINARY;
        argv.push_back(program.data());
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails; _exit skips the parent's cleanup copied into the child.
        _exit(127);
    }
    // Closing the write end lets fgets see end of file if the child exits without writing a line.
    close(out[1]);
    FILE* from_child = fdopen(out[0], "r");
    char line[256] = {};
    const bool got_line = std::fgets(line, sizeof line, from_child) != nullptr;
    std::fclose(from_child);
    const std::string text = got_line ? line : "";
    // The last colon, so a bracketed IPv6 host still splits off the port.
    const auto colon = text.rfind(':');
    if (text.rfind("listening on ", 0) != 0 || colon == std::string::npos) {
        // The constructor throws, so the destructor will not run; the child is killed and reaped
        // here.
        stop_with(SIGKILL);
        throw std::runtime_error("the server did not start: '" + text + "'");
    }
    _port = static_cast<unsigned short>(std::stoi(text.substr(colon + 1)));
}

ServerProcess::~ServerProcess() {
    if (_pid > 0) stop_with(SIGKILL);
}

int ServerProcess::stop_with(int signal_number) {
    if (_pid <= 0) return -1;
    kill(_pid, signal_number);
    int status = 0;
    waitpid(_pid, &status, 0);
    _pid = -1;
    return status;
}

}  // namespace zv::server::testing
