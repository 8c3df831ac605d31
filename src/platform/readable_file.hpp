#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace quorvel::platform {

// A regular file opened for reading by the platform's own rule (see
// files.hpp: links followed, without waiting, nothing but a file on disk),
// closed when dropped. What read_file.hpp builds its bounded reads on.
class ReadableFile {
public:
    static std::variant<ReadableFile, std::string> open(const std::filesystem::path& file);
    ReadableFile(ReadableFile&& other) noexcept : native_(other.native_) { other.native_ = kNone; }
    ReadableFile& operator=(ReadableFile&&) = delete;
    ReadableFile(const ReadableFile&) = delete;
    ~ReadableFile();

    std::optional<std::string> size(std::uint64_t& size) const;
    // Up to `length` bytes from `offset` on, added to `out`; fewer only at
    // the file's end.
    std::optional<std::string> read_at(std::uint64_t offset, std::size_t length, std::string& out) const;

private:
    // One read of at most `most` bytes at `offset` into `into`: how many
    // came (none at the file's end), or the error text. Each platform's own.
    std::variant<std::size_t, std::string> read_some(std::uint64_t offset, char* into, std::size_t most) const;

    static constexpr std::intptr_t kNone = -1;
    explicit ReadableFile(std::intptr_t native) : native_(native) {}
    // The descriptor, or the handle.
    std::intptr_t native_;
};

}  // namespace quorvel::platform
