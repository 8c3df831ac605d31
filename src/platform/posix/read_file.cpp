#include "platform/read_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/read_chunks.hpp"
#include "platform/system_error.hpp"

namespace quorvel::platform {

std::variant<std::string, std::string> read_whole_file(const std::filesystem::path& file) {
    std::string bytes;
    if (auto error = posix::read_file_chunks(file, [&](std::string_view chunk) { bytes.append(chunk); })) {
        return std::variant<std::string, std::string>(std::in_place_index<kFileError>, *error);
    }
    return std::variant<std::string, std::string>(std::in_place_index<kFileBytes>, std::move(bytes));
}

std::optional<std::string> write_whole_file(const std::filesystem::path& file, const std::string& bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return last_system_error_text();
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const std::string error = last_system_error_text();
            ::close(fd);
            return error;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) return last_system_error_text();
    return std::nullopt;
}

}  // namespace quorvel::platform
