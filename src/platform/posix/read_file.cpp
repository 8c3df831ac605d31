/*
 * Reads at chosen offsets through a descriptor that ReadableFile keeps until it is destroyed, and
 * writes whole files in one call. Both open through the regular-file helpers and give failures
 * back as text.
 */
#include "platform/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/regular_file.hpp"
#include "platform/readable_file.hpp"
#include "platform/system_error.hpp"

namespace quorvel::platform {

std::variant<ReadableFile, std::string> ReadableFile::open(const std::filesystem::path& file) {
    auto opened = posix::open_regular_file(file, O_RDONLY);
    if (auto* error = std::get_if<std::string>(&opened)) return *error;
    return ReadableFile(std::get<int>(opened));
}

ReadableFile::~ReadableFile() {
    if (native_ != kNone) ::close(static_cast<int>(native_));
}

std::optional<std::string> ReadableFile::size(std::uint64_t& size) const {
    struct stat info {};
    if (::fstat(static_cast<int>(native_), &info) != 0) return last_system_error_text();
    size = static_cast<std::uint64_t>(info.st_size);
    return std::nullopt;
}

// pread leaves the descriptor's own position alone, so no call depends on an earlier one. Fewer
// than `most` bytes may come back; 0 for a nonzero `most` means the offset is at or past the end.
std::variant<std::size_t, std::string> ReadableFile::read_some(std::uint64_t offset, char* into, std::size_t most) const {
    for (;;) {
        const ssize_t n = ::pread(static_cast<int>(native_), into, most, static_cast<off_t>(offset));
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return last_system_error_text();
    }
}

std::optional<std::string> write_whole_file(const std::filesystem::path& file, const std::string& bytes) {
    auto opened = posix::open_own_file_for_writing(file);
    if (auto* error = std::get_if<std::string>(&opened)) return *error;
    posix::Fd fd(std::get<int>(opened));
    // The error text is built before the destructor of `fd` closes the descriptor, so closing
    // cannot change errno first.
    if (!posix::write_all(fd.get(), bytes)) return last_system_error_text();
    if (fd.close() != 0) return last_system_error_text();
    return std::nullopt;
}

}  // namespace quorvel::platform
