#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace quorvel::platform {

// The whole file as bytes, or the system's error text.
std::variant<std::string, std::string> read_whole_file(const std::filesystem::path& file);
enum ReadFileIndex { kFileBytes = 0, kFileError = 1 };

// Writes the bytes as the whole file (created or replaced), exactly as given.
// Answers the system's error text on failure.
std::optional<std::string> write_whole_file(const std::filesystem::path& file, const std::string& bytes);

}  // namespace quorvel::platform
