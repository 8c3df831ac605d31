#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>

namespace quorvel::platform {

// The free bytes of the volume holding `folder` that the calling user may
// use (Windows: GetDiskFreeSpaceExW; Linux: statvfs f_bavail). None when the
// system cannot tell.
std::optional<std::uint64_t> free_bytes_for_user(const std::filesystem::path& folder);

}  // namespace quorvel::platform
