#pragma once
#include <functional>
#include <string_view>

namespace quorvel::framework {

// The exit code of every fatal ending.
inline constexpr int kFatalExitCode = 101;

// Work that must be done however the process ends, a fatal ending included
// (stopping a child the process started). Set once, before other threads
// exist; it runs at most once, and a fault inside it is swallowed.
void set_last_words(std::function<void()> work);
void say_last_words();

// Writes the message to standard error (never a dialog), says the last words
// and ends the process with the fatal exit code.
[[noreturn]] void fatal_exit(std::string_view message);

}  // namespace quorvel::framework
