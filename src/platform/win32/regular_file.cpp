/*
 * Opens disk files by path, tells links from other entries and writes byte ranges in full. Opening
 * one of the program's own files for writing joins these: a link at the path is removed first,
 * then the shared open creates or empties the file and checks its type.
 */
#include "platform/win32/regular_file.hpp"

#include "platform/files.hpp"
#include "platform/removal.hpp"
#include "platform/system_error.hpp"

namespace quorvel::platform::win32 {

bool is_link(DWORD attributes, DWORD reparse_tag) {
    // Not every reparse point is a link: deduplicated files carry one too. Only a name-surrogate
    // tag stands for another place.
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(reparse_tag);
}

bool is_link_entry(const std::filesystem::path& path) {
    // Without a wildcard the search finds the entry itself, and with it the
    // tag of its reparse point.
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    ::FindClose(search);
    // dwReserved0 holds a reparse tag only when the reparse attribute is set, which is_link tests
    // first.
    return is_link(found.dwFileAttributes, found.dwReserved0);
}

bool write_all(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > 1u << 30 ? 1u << 30 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        // A write that succeeds with 0 bytes would otherwise repeat for ever.
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

std::variant<Handle, std::string> open_regular_file(const std::filesystem::path& file, DWORD access,
                                                    DWORD disposition, DWORD share, SECURITY_ATTRIBUTES* attributes) {
    Handle handle(::CreateFileW(file.c_str(), access, share, attributes, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid()) return last_system_error_text();
    if (::GetFileType(handle.get()) != FILE_TYPE_DISK) return std::string(kNotARegularFile);
    return handle;
}

std::variant<Handle, std::string> open_own_file_for_writing(const std::filesystem::path& file) {
    // Must come before the open: CREATE_ALWAYS follows a link and would empty the file it leads
    // to.
    if (is_link_entry(file) && !remove_own_entry(file)) return last_system_error_text();
    return open_regular_file(file, GENERIC_WRITE, CREATE_ALWAYS, FILE_SHARE_READ);
}

}  // namespace quorvel::platform::win32
