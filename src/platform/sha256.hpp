#pragma once
#include <filesystem>
#include <string>
#include <variant>

namespace quorvel::platform {

// The SHA-256 of a file's bytes in lower-case hex, or the system's error text.
std::variant<std::string, std::string> sha256_file_hex(const std::filesystem::path& file);
enum Sha256Index { kSha256Hex = 0, kSha256Error = 1 };

}  // namespace quorvel::platform
