/*
 * Lists process ids from /proc and reads its files whole, using plain system calls. Processes come
 * and go during a scan, so an id passed to the visitor may already be gone when its files are
 * read, which then gives none.
 */
#include "platform/posix/proc_scan.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace quorvel::platform::posix {

void for_each_pid(const std::function<void(std::uint32_t)>& visit) {
    DIR* proc = ::opendir("/proc");
    // Without /proc the visitor is simply not called.
    if (proc == nullptr) return;
    while (const dirent* entry = ::readdir(proc)) {
        std::uint32_t pid = 0;
        const char* end = entry->d_name + std::strlen(entry->d_name);
        const auto [stop, error] = std::from_chars(entry->d_name, end, pid);
        // The whole name must be a number, which leaves out entries such as `self`.
        if (error == std::errc() && stop == end && pid > 0) visit(pid);
    }
    ::closedir(proc);
}

std::optional<std::string> read_proc_file(const std::string& path) {
    // /proc files report size 0; read until the end instead.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before any data came; try again.
        if (got < 0 && errno == EINTR) continue;
        // Text read so far is dropped, so a caller never gets a part as if it were the whole.
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

}  // namespace quorvel::platform::posix
