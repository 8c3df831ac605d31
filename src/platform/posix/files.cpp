/*
 * Appends to, copies and renames files through POSIX calls. The append and the copy work on
 * descriptors opened by the regular-file helpers, and count as done only once the written
 * descriptor has closed without error. The copy and the rename return an error text, or none on
 * success.
 */
#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <variant>

#include "platform/posix/regular_file.hpp"
#include "platform/system_error.hpp"

namespace quorvel::platform {

using posix::Fd;
using posix::write_all;

bool append_to_file(const std::filesystem::path& file, std::string_view bytes) {
    auto opened = posix::open_regular_file(file, O_WRONLY | O_APPEND | O_CREAT);
    if (!std::holds_alternative<int>(opened)) return false;
    Fd fd(std::get<int>(opened));
    if (!write_all(fd.get(), bytes)) return false;
    // Some file systems report a failed write only at close, so its result counts.
    return fd.close() == 0;
}

// A failure midway leaves the target partly written; nothing here removes it.
std::optional<std::string> copy_file_keeping_time(const std::filesystem::path& from,
                                                  const std::filesystem::path& to) {
    auto opened = posix::open_regular_file(from, O_RDONLY);
    if (auto* error = std::get_if<std::string>(&opened)) return *error;
    Fd source(std::get<int>(opened));
    struct stat info {};
    if (::fstat(source.get(), &info) != 0) return last_system_error_text();
    auto made = posix::open_own_file_for_writing(to, info.st_mode & 07777);
    if (auto* error = std::get_if<std::string>(&made)) return *error;
    Fd target(std::get<int>(made));
    // As much as the source held when it was opened: one that grows
    // meanwhile is not followed without end.
    auto left = static_cast<std::uint64_t>(info.st_size);
    char buffer[64 * 1024];
    while (left > 0) {
        // Capped by what is left, so bytes added to the source after the size was taken are not
        // copied.
        const ssize_t got = ::read(source.get(), buffer, left < sizeof buffer ? left : sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return last_system_error_text();
        // The source became shorter meanwhile; the copy ends early and still counts as a success.
        if (got == 0) break;
        left -= static_cast<std::uint64_t>(got);
        if (!write_all(target.get(), std::string_view(buffer, static_cast<std::size_t>(got)))) {
            return last_system_error_text();
        }
    }
    // An existing target keeps its old mode through O_CREAT; take the source's.
    if (::fchmod(target.get(), info.st_mode & 07777) != 0) return last_system_error_text();
    // Set after the last write, since writing would move the modification time again.
    const timespec times[2] = {info.st_atim, info.st_mtim};
    if (::futimens(target.get(), times) != 0) return last_system_error_text();
    if (target.close() != 0) return last_system_error_text();
    return std::nullopt;
}

// An existing target is replaced in one step. Both paths must be on the same file system,
// otherwise the rename fails and the error is returned.
std::optional<std::string> replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return last_system_error_text();
    return std::nullopt;
}

}  // namespace quorvel::platform
