/*
 * Takes the parent of the running module's path, or nullopt when the path is empty or has no
 * distinct parent.
 */
#include "platform/executable_folder.hpp"

#include "platform/win32/win32_util.hpp"

namespace quorvel::platform {

std::optional<std::filesystem::path> executable_folder() {
    const std::filesystem::path path(win32::module_file_name());
    if (path.empty() || !path.has_parent_path() || path.parent_path() == path) return std::nullopt;
    return path.parent_path();
}

}  // namespace quorvel::platform
