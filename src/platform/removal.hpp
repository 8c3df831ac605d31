#pragma once
#include <filesystem>

namespace quorvel::platform {

// Removal in folders of the program's own. A link stands for a folder or a
// file that is not the program's: a symbolic link, and on Windows a junction
// or any other reparse point that names another place (a mount point too).
// Such an entry is removed itself and never followed, so nothing outside the
// program's folder is ever deleted through it.

enum class FolderEmptied {
    emptied,         // every entry inside that could be removed is gone
    is_link,         // the folder itself is a link: nothing was touched
    is_mount_point,  // Linux: something is mounted at the folder: nothing was touched
    cannot_open,     // missing, not a folder, or not to be listed
};

// Removes everything inside `folder`, which stays. A folder inside is
// emptied the same way and then removed; a link inside is removed itself.
// On Linux a mount point is treated as a link is: a folder inside where a
// file system is mounted, or another folder is bound, is left as it is, and
// so is the whole folder when it is one. Read-only entries go too. An entry
// that cannot be looked at or removed is skipped.
FolderEmptied empty_own_folder(const std::filesystem::path& folder);

// Removes the one entry at `path`: a file, a link itself (never what it
// names) or an empty folder. False when nothing was removed; the system's
// last error then says why.
bool remove_own_entry(const std::filesystem::path& path);

// Removes `path` only when it is an empty regular file, not a link: what a
// writer reserved under a name and never filled.
bool remove_empty_file(const std::filesystem::path& path);

}  // namespace quorvel::platform
