#include "platform/posix/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/files.hpp"
#include "platform/removal.hpp"
#include "platform/system_error.hpp"

namespace quorvel::platform::posix {
namespace {

// Why `open` failed: a FIFO with nobody reading it (or a device without a
// driver) answers "no such device", which says less than what it is.
std::string open_failure() {
    if (errno == ENXIO) return std::string(kNotARegularFile);
    return last_system_error_text();
}

// The descriptor once it proved to be a regular file, blocking again.
std::variant<int, std::string> taken_if_regular(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        std::string error = last_system_error_text();
        ::close(fd);
        return error;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = EINVAL;  // for callers that report a number
        return std::string(kNotARegularFile);
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return fd;
}

// `taken` emptied once it proved regular: a device takes the truncating
// open itself as an order, so truncating waits until then.
std::variant<int, std::string> emptied(std::variant<int, std::string> taken) {
    if (std::holds_alternative<int>(taken) && ::ftruncate(std::get<int>(taken), 0) != 0) {
        std::string error = last_system_error_text();
        ::close(std::get<int>(taken));
        return error;
    }
    return taken;
}

}  // namespace

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::variant<int, std::string> open_regular_file(const std::filesystem::path& file, int flags, mode_t mode) {
    const int fd = ::open(file.c_str(), (flags & ~O_TRUNC) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) return open_failure();
    auto taken = taken_if_regular(fd);
    return (flags & O_TRUNC) != 0 ? emptied(std::move(taken)) : taken;
}

std::variant<int, std::string> open_own_file_for_writing(const std::filesystem::path& file, mode_t mode) {
    constexpr int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(file.c_str(), flags, mode);
    if (fd < 0 && errno == ELOOP) {
        if (!remove_own_entry(file)) return last_system_error_text();
        fd = ::open(file.c_str(), flags | O_EXCL, mode);
    }
    if (fd < 0) return open_failure();
    return emptied(taken_if_regular(fd));
}

}  // namespace quorvel::platform::posix
