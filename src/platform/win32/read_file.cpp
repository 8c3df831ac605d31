#include "platform/read_file.hpp"

#include "platform/readable_file.hpp"
#include "platform/system_error.hpp"
#include "platform/win32/regular_file.hpp"
#include "platform/win32/win32_util.hpp"

namespace quorvel::platform {
namespace {

HANDLE native(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

}  // namespace

std::variant<ReadableFile, std::string> ReadableFile::open(const std::filesystem::path& file) {
    auto opened = win32::open_regular_file(file, GENERIC_READ, OPEN_EXISTING);
    if (auto* error = std::get_if<std::string>(&opened)) return *error;
    return ReadableFile(reinterpret_cast<std::intptr_t>(std::get<win32::Handle>(opened).release()));
}

ReadableFile::~ReadableFile() {
    if (native_ != kNone) ::CloseHandle(native(native_));
}

std::optional<std::string> ReadableFile::size(std::uint64_t& size) const {
    LARGE_INTEGER value{};
    if (!::GetFileSizeEx(native(native_), &value)) return last_system_error_text();
    size = static_cast<std::uint64_t>(value.QuadPart);
    return std::nullopt;
}

std::optional<std::string> ReadableFile::read_at(std::uint64_t offset, std::size_t length, std::string& out) const {
    const std::size_t start = out.size();
    out.resize(start + length);
    std::size_t got = 0;
    while (got < length) {
        OVERLAPPED at{};
        const std::uint64_t position = offset + got;
        at.Offset = static_cast<DWORD>(position);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        const std::size_t rest = length - got;
        const DWORD chunk = rest > (1u << 30) ? (1u << 30) : static_cast<DWORD>(rest);
        DWORD read = 0;
        if (!::ReadFile(native(native_), out.data() + start + got, chunk, &read, &at)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) break;
            out.resize(start + got);
            return last_system_error_text();
        }
        if (read == 0) break;
        got += read;
    }
    out.resize(start + got);
    return std::nullopt;
}

std::optional<std::string> write_whole_file(const std::filesystem::path& file, const std::string& bytes) {
    auto opened = win32::open_own_file_for_writing(file);
    if (auto* error = std::get_if<std::string>(&opened)) return *error;
    auto& handle = std::get<win32::Handle>(opened);
    if (!win32::write_all(handle.get(), bytes)) return last_system_error_text();
    if (!::CloseHandle(handle.release())) return last_system_error_text();
    return std::nullopt;
}

}  // namespace quorvel::platform
