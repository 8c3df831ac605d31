#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/system_error.hpp"

namespace quorvel::platform {
namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closing can report a late write error; the caller wants to know.
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

bool append_to_file(const std::filesystem::path& file, std::string_view bytes) {
    Fd fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (fd.get() < 0) return false;
    if (!write_all(fd.get(), bytes)) return false;
    return fd.close() == 0;
}

std::optional<std::string> copy_file_keeping_time(const std::filesystem::path& from,
                                                  const std::filesystem::path& to) {
    Fd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (source.get() < 0) return last_system_error_text();
    struct stat info {};
    if (::fstat(source.get(), &info) != 0) return last_system_error_text();
    Fd target(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, info.st_mode & 07777));
    if (target.get() < 0) return last_system_error_text();
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(source.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return last_system_error_text();
        if (got == 0) break;
        if (!write_all(target.get(), std::string_view(buffer, static_cast<std::size_t>(got)))) {
            return last_system_error_text();
        }
    }
    // An existing target keeps its old mode through O_CREAT; take the source's.
    if (::fchmod(target.get(), info.st_mode & 07777) != 0) return last_system_error_text();
    const timespec times[2] = {info.st_atim, info.st_mtim};
    if (::futimens(target.get(), times) != 0) return last_system_error_text();
    if (target.close() != 0) return last_system_error_text();
    return std::nullopt;
}

std::optional<std::string> replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return last_system_error_text();
    return std::nullopt;
}

}  // namespace quorvel::platform
