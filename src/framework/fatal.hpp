#pragma once
#include <string_view>

namespace quorvel::framework {

// The exit code of every fatal ending.
inline constexpr int kFatalExitCode = 101;

// Writes the message to standard error (never a dialog) and ends the process
// with the fatal exit code.
[[noreturn]] void fatal_exit(std::string_view message);

}  // namespace quorvel::framework
