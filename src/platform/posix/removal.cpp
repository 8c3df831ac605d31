#include "platform/removal.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace quorvel::platform {
namespace {

// The names in an open folder, "." and ".." left out. The listing works on
// a copy of the descriptor, which closedir closes.
std::vector<std::string> names_in(int folder) {
    std::vector<std::string> names;
    const int copy = ::dup(folder);
    if (copy < 0) return names;
    DIR* listing = ::fdopendir(copy);
    if (listing == nullptr) {
        ::close(copy);
        return names;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(listing);
    return names;
}

// Whether the folder `name` in the open folder `at` (the open folder itself
// for "") is where something is mounted: another file system, or a folder
// of the same one bound there, which its device does not tell. A kernel that
// cannot say (before Linux 5.8) is judged by `other_device`: whether the
// folder lies on another device than its parent.
bool mounted_here(int at, const char* name, bool other_device) {
    struct statx info {};
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name == '\0' ? AT_EMPTY_PATH : 0);
    if (::statx(at, name, flags, STATX_TYPE, &info) == 0 && (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
        return other_device || (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    }
    return other_device;
}

// Every entry is looked at and opened relative to its open parent, without
// following a link: a link put in place of a folder meanwhile is opened as
// nothing and removed as itself.
void empty_open_folder(int folder, dev_t device) {
    for (const auto& name : names_in(folder)) {
        struct stat info {};
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISDIR(info.st_mode)) {
            ::unlinkat(folder, name.c_str(), 0);
            continue;
        }
        // What is mounted here is not the program's to empty.
        if (mounted_here(folder, name.c_str(), info.st_dev != device)) continue;
        // A folder without write permission would keep its contents.
        if ((info.st_mode & S_IRWXU) != S_IRWXU) {
            ::fchmodat(folder, name.c_str(), (info.st_mode & 07777) | S_IRWXU, 0);
        }
        const int inner = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner >= 0) {
            empty_open_folder(inner, device);
            ::close(inner);
        }
        ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
    }
}

}  // namespace

FolderEmptied empty_own_folder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        struct stat info {};
        const bool link = ::lstat(folder.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
        return link ? FolderEmptied::is_link : FolderEmptied::cannot_open;
    }
    struct stat info {};
    struct stat parent {};
    if (::fstat(fd, &info) != 0 || ::fstatat(fd, "..", &parent, 0) != 0) {
        ::close(fd);
        return FolderEmptied::cannot_open;
    }
    // A file system mounted at the folder, or another folder bound there,
    // holds what is not the program's, as a link leads to it.
    if (mounted_here(fd, "", info.st_dev != parent.st_dev)) {
        ::close(fd);
        return FolderEmptied::is_mount_point;
    }
    empty_open_folder(fd, info.st_dev);
    ::close(fd);
    return FolderEmptied::emptied;
}

bool remove_own_entry(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) == 0) return true;
    if (errno != EISDIR && errno != EPERM) return false;
    return ::rmdir(path.c_str()) == 0;
}

bool remove_empty_file(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != 0) return false;
    return ::unlink(path.c_str()) == 0;
}

}  // namespace quorvel::platform
