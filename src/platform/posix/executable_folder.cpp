/*
 * Finds the running program's folder through its /proc link, read anew at each call.
 */
#include "platform/executable_folder.hpp"

#include <system_error>

namespace quorvel::platform {

std::optional<std::filesystem::path> executable_folder() {
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    // A deleted-file mark affects only the last component, not the parent.
    if (error || !path.has_parent_path()) return std::nullopt;
    return path.parent_path();
}

}  // namespace quorvel::platform
