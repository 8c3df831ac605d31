#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::platform::posix {

// Reads a regular file from start to end, handing each chunk to `take`.
// Answers the error text when the file cannot be opened or read, or is no
// regular file (see files.hpp).
std::optional<std::string> read_file_chunks(const std::filesystem::path& file,
                                            const std::function<void(std::string_view)>& take);

}  // namespace quorvel::platform::posix
