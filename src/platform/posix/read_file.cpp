#include "platform/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/posix/regular_file.hpp"
#include "platform/system_error.hpp"

namespace quorvel::platform {
namespace {

using posix::Fd;

// Up to `length` bytes from `offset` on; fewer only at the file's end.
std::optional<std::string> read_at(int fd, std::uint64_t offset, std::size_t length, std::string& out) {
    const std::size_t start = out.size();
    out.resize(start + length);
    std::size_t got = 0;
    while (got < length) {
        const ssize_t n = ::pread(fd, out.data() + start + got, length - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return last_system_error_text();
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(start + got);
    return std::nullopt;
}

std::optional<std::string> size_of(int fd, std::uint64_t& size) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return last_system_error_text();
    size = static_cast<std::uint64_t>(info.st_size);
    return std::nullopt;
}

}  // namespace

std::variant<std::string, std::string> read_whole_file(const std::filesystem::path& file, std::size_t most) {
    using Result = std::variant<std::string, std::string>;
    auto opened = posix::open_regular_file(file, O_RDONLY);
    if (auto* error = std::get_if<std::string>(&opened)) return Result(std::in_place_index<kFileError>, *error);
    Fd fd(std::get<int>(opened));
    std::uint64_t size = 0;
    if (auto error = size_of(fd.get(), size)) return Result(std::in_place_index<kFileError>, *error);
    const std::string too_large = "larger than " + std::to_string(most) + " bytes";
    if (size > most) return Result(std::in_place_index<kFileError>, too_large);
    // One byte past the bound tells a file that grew since.
    std::string bytes;
    if (auto error = read_at(fd.get(), 0, most + 1, bytes)) return Result(std::in_place_index<kFileError>, *error);
    if (bytes.size() > most) return Result(std::in_place_index<kFileError>, too_large);
    return Result(std::in_place_index<kFileBytes>, std::move(bytes));
}

std::variant<FileEnds, std::string> read_file_ends(const std::filesystem::path& file, std::size_t head,
                                                   std::size_t tail) {
    auto opened = posix::open_regular_file(file, O_RDONLY);
    if (auto* error = std::get_if<std::string>(&opened)) return *error;
    Fd fd(std::get<int>(opened));
    std::uint64_t size = 0;
    if (auto error = size_of(fd.get(), size)) return *error;
    FileEnds ends;
    if (size <= static_cast<std::uint64_t>(head) + tail) {
        if (auto error = read_at(fd.get(), 0, static_cast<std::size_t>(size), ends.start)) return *error;
        return ends;
    }
    if (auto error = read_at(fd.get(), 0, head, ends.start)) return *error;
    if (auto error = read_at(fd.get(), size - tail, tail, ends.end)) return *error;
    ends.left_out = size - head - tail;
    return ends;
}

std::optional<std::string> write_whole_file(const std::filesystem::path& file, const std::string& bytes) {
    auto opened = posix::open_own_file_for_writing(file);
    if (auto* error = std::get_if<std::string>(&opened)) return *error;
    Fd fd(std::get<int>(opened));
    if (!posix::write_all(fd.get(), bytes)) return last_system_error_text();
    if (fd.close() != 0) return last_system_error_text();
    return std::nullopt;
}

}  // namespace quorvel::platform
