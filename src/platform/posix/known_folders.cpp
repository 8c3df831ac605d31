/*
 * Resolves the user's folders from environment variables, the account database and the desktop
 * settings file, and the program's own path from /proc. Environment settings win over defaults
 * built on the home folder. A missing or unusable setting leads to the next source, and an error
 * text is returned only when no home folder is found or the program link can't be read.
 */
#include "platform/known_folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string_view>
#include <system_error>

#include "platform/read_file.hpp"
#include "platform/system_error.hpp"

namespace quorvel::platform {
namespace {

// An empty HOME counts as unset. An empty path means that neither source knows the folder.
std::filesystem::path home_folder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) return entry->pw_dir;
    return {};
}

// Leaves `out` untouched when it returns false.
bool absolute_env(const char* name, std::filesystem::path& out) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return false;
    std::filesystem::path path(value);
    if (!path.is_absolute()) return false;  // the XDG rules ignore relative values
    out = path;
    return true;
}

// XDG_DESKTOP_DIR from user-dirs.dirs: a line `XDG_DESKTOP_DIR="$HOME/Desktop"`.
std::filesystem::path desktop_from_user_dirs(const std::filesystem::path& home) {
    std::filesystem::path config;
    if (!absolute_env("XDG_CONFIG_HOME", config)) config = home / ".config";
    // A few lines naming folders.
    constexpr std::size_t user_dirs_most = 64 * 1024;
    auto read = read_whole_file(config / "user-dirs.dirs", user_dirs_most);
    // Any outcome other than the bytes means no setting, so the caller falls back to its default.
    if (read.index() != kFileBytes) return {};
    std::istringstream in(std::get<kFileBytes>(read));
    std::string line;
    constexpr std::string_view key = "XDG_DESKTOP_DIR=\"";
    while (std::getline(in, line)) {
        // The size test demands a closing quote besides the opening one in `key`; without it, a
        // line equal to `key` would make the length below wrap around.
        if (!line.starts_with(key) || line.size() < key.size() + 1 || line.back() != '"') continue;
        // For `XDG_DESKTOP_DIR="$HOME/Desk"`, 28 characters with a 17-character key, this takes 10
        // characters: `$HOME/Desk`.
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        // The slash is skipped as well, because joining an absolute path would discard `home`.
        if (value.starts_with("$HOME")) return home / value.substr(value.size() > 5 && value[5] == '/' ? 6 : 5);
        // Other relative values are passed over and the search goes on.
        if (!value.empty() && value.front() == '/') return value;
    }
    return {};
}

}  // namespace

FolderResult roaming_app_data_folder() {
    std::filesystem::path data;
    // Checked before the home folder, so a missing home is no error when this is set.
    if (absolute_env("XDG_DATA_HOME", data)) return data;
    const auto home = home_folder();
    if (home.empty()) return std::string("the home folder is unknown");
    return home / ".local" / "share";
}

FolderResult desktop_folder() {
    const auto home = home_folder();
    if (home.empty()) return std::string("the home folder is unknown");
    if (auto desktop = desktop_from_user_dirs(home); !desktop.empty()) return desktop;
    return home / "Desktop";
}

// A failure at the first call is kept as well; later calls don't try again.
FolderResult executable_path() {
    // Once an update has replaced the program file, the link names a path
    // marked as deleted; the path read at the first use stays the program's.
    static const FolderResult resolved = []() -> FolderResult {
        std::error_code error;
        auto path = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error) return system_error_text(error.value());
        return path;
    }();
    return resolved;
}

}  // namespace quorvel::platform
