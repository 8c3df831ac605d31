#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quorvel::platform::posix {

// Calls `visit` with every numeric entry (a process id) of /proc.
void for_each_pid(const std::function<void(std::uint32_t)>& visit);

// The whole text of a small /proc file, or none.
std::optional<std::string> read_proc_file(const std::string& path);

}  // namespace quorvel::platform::posix
