#include "platform/read_file.hpp"

#include "platform/system_error.hpp"
#include "platform/win32/win32_util.hpp"

namespace quorvel::platform {

std::variant<std::string, std::string> read_whole_file(const std::filesystem::path& file) {
    using Result = std::variant<std::string, std::string>;
    win32::Handle handle(::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid()) return Result(std::in_place_index<kFileError>, last_system_error_text());
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(handle.get(), buffer, sizeof buffer, &got, nullptr)) {
            return Result(std::in_place_index<kFileError>, last_system_error_text());
        }
        if (got == 0) break;
        bytes.append(buffer, got);
    }
    return Result(std::in_place_index<kFileBytes>, std::move(bytes));
}

std::optional<std::string> write_whole_file(const std::filesystem::path& file, const std::string& bytes) {
    win32::Handle handle(::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid()) return last_system_error_text();
    std::string_view rest(bytes);
    while (!rest.empty()) {
        const DWORD chunk = rest.size() > 1u << 30 ? 1u << 30 : static_cast<DWORD>(rest.size());
        DWORD written = 0;
        if (!::WriteFile(handle.get(), rest.data(), chunk, &written, nullptr)) return last_system_error_text();
        rest.remove_prefix(written);
    }
    if (!::CloseHandle(handle.release())) return last_system_error_text();
    return std::nullopt;
}

}  // namespace quorvel::platform
