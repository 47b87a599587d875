#include "platform/ProgramExit.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/Media.h"

namespace zv {

namespace {

void _shut_down_and_exit(int status) {
    stop_media();
    std::fflush(nullptr);
    std::exit(status);
}

ExitHandler& _exit_handler() {
    static ExitHandler handler = _shut_down_and_exit;
    return handler;
}

}  // namespace

void end_program(int status) {
    _exit_handler()(status);
    // A handler that returns would let a screen go on after the player closed it.
    std::abort();
}

ExitHandler set_exit_handler(ExitHandler handler) { return std::exchange(_exit_handler(), std::move(handler)); }

}  // namespace zv
