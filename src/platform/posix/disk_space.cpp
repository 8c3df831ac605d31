/*
 * Asks the file system holding the folder for its free space, answering none when the query fails.
 */
#include "platform/disk_space.hpp"

#include <sys/statvfs.h>

namespace quorvel::platform {

std::optional<std::uint64_t> free_bytes_for_user(const std::filesystem::path& folder) {
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) return std::nullopt;
    // Widened before multiplying, so large volumes don't overflow.
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

}  // namespace quorvel::platform
