#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "platform/win32/win32_util.hpp"

namespace quorvel::platform::win32 {

// Opens `file` as CreateFileW does, links followed, and takes it only when
// it is a file on disk: a pipe, a console or another device in its place is
// closed again and refused (see files.hpp). Gives the handle or the error
// text.
std::variant<Handle, std::string> open_regular_file(const std::filesystem::path& file, DWORD access,
                                                    DWORD disposition,
                                                    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                    SECURITY_ATTRIBUTES* attributes = nullptr);

// Writes all of `bytes`. False on a failure.
bool write_all(HANDLE file, std::string_view bytes);

// Opens a file of the program's own for writing from its start, creating it
// when missing. A link at the name is an old entry, not the file: it is
// removed and a file made in its place, so nothing is written through it.
std::variant<Handle, std::string> open_own_file_for_writing(const std::filesystem::path& file);

// Whether the entry at `path` itself (not what it leads to) is a link: a
// reparse point that names another place (symbolic link, junction, mount
// point).
bool is_link_entry(const std::filesystem::path& path);
bool is_link(DWORD attributes, DWORD reparse_tag);

}  // namespace quorvel::platform::win32
