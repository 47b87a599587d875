#pragma once

#include <functional>

namespace zv {

// Ends the program: shuts the media down and exits with `status`. Every screen ends the process
// through this one function (window close, "EXIT", a missing picture), so a test can put its
// own handler in place and see the status instead of the process ending.
[[noreturn]] void end_program(int status);

// Replaces what end_program does (the handler must not return: throw or exit). Returns the
// previous handler, so a test can put it back.
using ExitHandler = std::function<void(int status)>;
ExitHandler set_exit_handler(ExitHandler handler);

}  // namespace zv
