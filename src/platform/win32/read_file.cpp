/*
 * Reads a disk file at offsets the caller picks and writes a whole file in one call, reporting
 * failures as error text. An opened handle passes from the win32 wrapper into ReadableFile as an
 * integer, and its destructor closes it. Writing opens, writes and closes in that order, and the
 * first step that fails ends it.
 */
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

std::variant<std::size_t, std::string> ReadableFile::read_some(std::uint64_t offset, char* into, std::size_t most) const {
    // The position travels with the call, so no read depends on where an earlier one ended: offset
    // 0x100000005 gives OffsetHigh 1 and Offset 5.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    // ReadFile counts in a DWORD; a request above 1 GiB is cut, so the caller may get fewer bytes
    // than asked.
    const DWORD chunk = most > (1u << 30) ? (1u << 30) : static_cast<DWORD>(most);
    DWORD read = 0;
    if (::ReadFile(native(native_), into, chunk, &read, &at)) return static_cast<std::size_t>(read);
    // With an explicit offset, reading at or past the end fails with this code; the caller sees a
    // count of 0 instead.
    if (::GetLastError() == ERROR_HANDLE_EOF) return std::size_t{0};
    return last_system_error_text();
}

std::optional<std::string> write_whole_file(const std::filesystem::path& file, const std::string& bytes) {
    auto opened = win32::open_own_file_for_writing(file);
    if (auto* error = std::get_if<std::string>(&opened)) return *error;
    auto& handle = std::get<win32::Handle>(opened);
    if (!win32::write_all(handle.get(), bytes)) return last_system_error_text();
    // Closed by hand because a failed close must reach the caller, which a destructor could not
    // report.
    if (!::CloseHandle(handle.release())) return last_system_error_text();
    return std::nullopt;
}

}  // namespace quorvel::platform
