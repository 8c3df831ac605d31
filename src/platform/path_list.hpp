#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::platform {

// The `PATH` list of this platform. Splitting keeps empty entries (an empty
// value is one empty entry); joining answers none when an entry cannot be
// written in the list at all.
std::vector<std::string> split_path_list(std::string_view value);
std::optional<std::string> join_path_list(const std::vector<std::string>& entries);

// Windows form: ";" separates entries outside double quotes, and the quotes
// are dropped. Joining quotes an entry that contains ";" and fails on an
// entry that contains a double quote, which no quoting can carry.
std::vector<std::string> split_windows_path_list(std::string_view value);
std::optional<std::string> join_windows_path_list(const std::vector<std::string>& entries);

// POSIX form: ":" separates entries and nothing quotes one, so an entry that
// contains ":" is left out when joining.
std::vector<std::string> split_posix_path_list(std::string_view value);
std::string join_posix_path_list(const std::vector<std::string>& entries);

}  // namespace quorvel::platform
