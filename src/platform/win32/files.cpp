#include "platform/files.hpp"

#include "platform/system_error.hpp"
#include "platform/win32/win32_util.hpp"

namespace quorvel::platform {
namespace {

bool write_all(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > 1u << 30 ? 1u << 30 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

}  // namespace

bool append_to_file(const std::filesystem::path& file, std::string_view bytes) {
    // FILE_APPEND_DATA alone makes every write land at the current end, even
    // with a child writing to the same file.
    win32::Handle handle(::CreateFileW(file.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid()) return false;
    return write_all(handle.get(), bytes);
}

std::optional<std::string> copy_file_keeping_time(const std::filesystem::path& from,
                                                  const std::filesystem::path& to) {
    if (!::CopyFileExW(from.c_str(), to.c_str(), nullptr, nullptr, nullptr, 0)) return last_system_error_text();
    return std::nullopt;
}

std::optional<std::string> replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return last_system_error_text();
    return std::nullopt;
}

}  // namespace quorvel::platform
