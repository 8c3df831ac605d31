#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace quorvel::platform {

// Runs `work` on a new thread with the given stack size and name and waits
// for it to end. Answers the system's error text when the thread cannot be
// started; `work` itself must not throw.
std::optional<std::string> run_on_thread_with_stack(std::size_t stack_bytes, const std::string& name,
                                                    const std::function<void()>& work);

}  // namespace quorvel::platform
