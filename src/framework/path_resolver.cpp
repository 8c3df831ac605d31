/*
 * Builds folders from platform lookups by joining or trimming the path, and passes a failed
 * lookup's error on unchanged.
 */
#include "framework/path_resolver.hpp"

namespace quorvel::framework {

platform::FolderResult PathResolver::app_data_dir() const {
    auto base = platform::roaming_app_data_folder();
    if (auto* folder = std::get_if<std::filesystem::path>(&base)) return *folder / identifier_;
    return base;
}

platform::FolderResult PathResolver::resource_dir() const {
    auto exe = platform::executable_path();
    // Drops the file name: /opt/app/shell gives /opt/app.
    if (auto* path = std::get_if<std::filesystem::path>(&exe)) return path->parent_path();
    return exe;
}

platform::FolderResult PathResolver::desktop_dir() const { return platform::desktop_folder(); }

}  // namespace quorvel::framework
