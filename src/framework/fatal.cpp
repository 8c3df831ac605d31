#include "framework/fatal.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace quorvel::framework {
namespace {

std::function<void()>& last_words() {
    static std::function<void()> work;
    return work;
}

bool& said() {
    static bool flag = false;
    return flag;
}

}  // namespace

void set_last_words(std::function<void()> work) { last_words() = std::move(work); }

void say_last_words() {
    // Held until the process ends: a fatal ending on another thread waits
    // here for the words to be said; one inside the words goes straight on.
    static std::recursive_mutex saying;
    saying.lock();
    if (std::exchange(said(), true) || !last_words()) return;
    try {
        last_words()();
    } catch (...) {
        // Ending anyway.
    }
}

void fatal_exit(std::string_view message) {
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    say_last_words();
    std::_Exit(kFatalExitCode);
}

}  // namespace quorvel::framework
