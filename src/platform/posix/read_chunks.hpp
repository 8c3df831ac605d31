#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::platform::posix {

// Reads a file from start to end, handing each chunk to `take`. Answers the
// system's error text when the file cannot be opened or read.
std::optional<std::string> read_file_chunks(const std::filesystem::path& file,
                                            const std::function<void(std::string_view)>& take);

}  // namespace quorvel::platform::posix
