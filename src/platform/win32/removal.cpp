/*
 * Deletes a folder's contents, a single entry, or a file that holds nothing, without going through
 * links. Emptying a folder first checks that the path is a real directory, then works depth first:
 * each subfolder is emptied before it is removed, and the top folder itself stays. Read-only marks
 * are cleared just before an entry is deleted, except for the empty-file case, which leaves such a
 * file alone.
 */
#include "platform/removal.hpp"

#include <string>
#include <vector>

#include "platform/win32/regular_file.hpp"
#include "platform/win32/win32_util.hpp"

namespace quorvel::platform {
namespace {

struct Entry {
    std::wstring name;
    DWORD attributes;
    DWORD reparse_tag;
};

std::vector<Entry> entries_in(const std::filesystem::path& folder) {
    // The whole listing is gathered and the search closed before the caller deletes anything, so
    // deletions cannot disturb the enumeration. A folder that cannot be listed gives an empty
    // list.
    std::vector<Entry> entries;
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                             nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return entries;
    do {
        const std::wstring name = found.cFileName;
        // Every folder lists itself and its parent; following ".." would carry the deletion out of
        // the folder.
        if (name != L"." && name != L"..") entries.push_back({name, found.dwFileAttributes, found.dwReserved0});
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return entries;
}

// A read-only entry refuses deletion until the mark is gone.
void allow_removal(const std::filesystem::path& path, DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        ::SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    }
}

void empty_folder(const std::filesystem::path& folder) {
    for (const auto& entry : entries_in(folder)) {
        const auto path = folder / entry.name;
        allow_removal(path, entry.attributes);
        if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            // A junction or a linked folder goes as itself: RemoveDirectoryW
            // removes the link, never what it names.
            if (!win32::is_link(entry.attributes, entry.reparse_tag)) empty_folder(path);
            ::RemoveDirectoryW(path.c_str());
        } else {
            ::DeleteFileW(path.c_str());
        }
    }
}

}  // namespace

FolderEmptied empty_own_folder(const std::filesystem::path& folder) {
    WIN32_FIND_DATAW found{};
    // The search describes the entry itself and gives attributes and reparse tag together, so a
    // link is seen as a link.
    const HANDLE search = ::FindFirstFileW(folder.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return FolderEmptied::cannot_open;
    ::FindClose(search);
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return FolderEmptied::cannot_open;
    if (win32::is_link(found.dwFileAttributes, found.dwReserved0)) return FolderEmptied::is_link;
    empty_folder(folder);
    return FolderEmptied::emptied;
}

bool remove_own_entry(const std::filesystem::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    allow_removal(path, attributes);
    // A junction or directory link has the directory attribute too and is removed by this call; a
    // real folder goes only when it is empty.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return ::RemoveDirectoryW(path.c_str()) != 0;
    return ::DeleteFileW(path.c_str()) != 0;
}

bool remove_empty_file(const std::filesystem::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
    constexpr DWORD not_a_file = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    // The size comes in two halves and both must be 0: a file of exactly 4 GiB has a low half of 0
    // and a high half of 1.
    if ((data.dwFileAttributes & not_a_file) != 0 || data.nFileSizeHigh != 0 || data.nFileSizeLow != 0) return false;
    return ::DeleteFileW(path.c_str()) != 0;
}

}  // namespace quorvel::platform
