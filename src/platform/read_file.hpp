#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace quorvel::platform {

// The whole file as bytes, or the error text. Only a regular file is read
// (see files.hpp), and only one that holds at most `most` bytes: what a
// file of its kind can hold, so a file grown out of all measure costs
// nothing.
std::variant<std::string, std::string> read_whole_file(const std::filesystem::path& file, std::size_t most);
enum ReadFileIndex { kFileBytes = 0, kFileError = 1 };

// The first `head` and the last `tail` bytes of a regular file, as it is
// when opened. A file of at most head + tail bytes comes whole in `start`.
struct FileEnds {
    std::string start;
    std::string end;
    std::uint64_t left_out = 0;  // the bytes between the two
};
std::variant<FileEnds, std::string> read_file_ends(const std::filesystem::path& file, std::size_t head,
                                                   std::size_t tail);

// Writes the bytes as the whole file (created or replaced), exactly as given.
// A link at the name is replaced by the file, never written through; any
// other kind of entry is refused. Answers the error text on failure.
std::optional<std::string> write_whole_file(const std::filesystem::path& file, const std::string& bytes);

}  // namespace quorvel::platform
