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
        // Another file system mounted here is not the program's to empty.
        if (info.st_dev != device) continue;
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
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return FolderEmptied::cannot_open;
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
