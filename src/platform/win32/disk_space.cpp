/*
 * Asks Windows how many bytes the calling user may still use, quotas included; a failed query
 * gives nullopt.
 */
#include "platform/disk_space.hpp"

#include "platform/win32/win32_util.hpp"

namespace quorvel::platform {

std::optional<std::uint64_t> free_bytes_for_user(const std::filesystem::path& folder) {
    ULARGE_INTEGER available{};
    if (!::GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) return std::nullopt;
    return available.QuadPart;
}

}  // namespace quorvel::platform
