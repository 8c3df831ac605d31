/*
 * Streams a regular file through one reused 64 KiB stack buffer, so memory use does not grow with
 * the file's size.
 */
#include "platform/posix/read_chunks.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/regular_file.hpp"
#include "platform/system_error.hpp"

namespace quorvel::platform::posix {

std::optional<std::string> read_file_chunks(const std::filesystem::path& file,
                                            const std::function<void(std::string_view)>& take) {
    auto opened = open_regular_file(file, O_RDONLY);
    if (auto* error = std::get_if<std::string>(&opened)) return *error;
    const int fd = std::get<int>(opened);
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // The text is built before close, which may change errno.
            const std::string error = last_system_error_text();
            ::close(fd);
            return error;
        }
        if (n == 0) break;
        // The view points into the buffer that the next read overwrites, so `take` must copy what
        // it wants to keep.
        take(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    ::close(fd);
    return std::nullopt;
}

}  // namespace quorvel::platform::posix
