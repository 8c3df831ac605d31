#pragma once
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

namespace quorvel::platform::posix {

// A descriptor, closed when dropped.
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

// Writes all of `bytes`, going on after interruptions. False on a failure.
bool write_all(int fd, std::string_view bytes);

// Opens `file` with `flags` (and `mode` when it is created), links followed,
// without waiting: a FIFO with nobody at its other end, or a device, would
// hold the caller in `open` or hand it endless bytes. Only a regular file is
// taken; anything else is closed again and refused. The descriptor is
// close-on-exec and blocks as usual once open. Gives the descriptor or the
// error text, with errno set.
std::variant<int, std::string> open_regular_file(const std::filesystem::path& file, int flags, mode_t mode = 0644);

// Opens a file of the program's own for writing from its start, creating it
// when missing. A link at the name is an old entry, not the file: it is
// removed and a file made in its place, so nothing is written through it.
// Anything else but a regular file is refused, as above.
std::variant<int, std::string> open_own_file_for_writing(const std::filesystem::path& file, mode_t mode = 0644);

}  // namespace quorvel::platform::posix
