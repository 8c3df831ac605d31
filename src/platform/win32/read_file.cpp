#include "platform/read_file.hpp"

#include "platform/system_error.hpp"
#include "platform/win32/regular_file.hpp"
#include "platform/win32/win32_util.hpp"

namespace quorvel::platform {
namespace {

// Up to `length` bytes from `offset` on; fewer only at the file's end.
std::optional<std::string> read_at(HANDLE file, std::uint64_t offset, std::size_t length, std::string& out) {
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
        if (!::ReadFile(file, out.data() + start + got, chunk, &read, &at)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) break;
            return last_system_error_text();
        }
        if (read == 0) break;
        got += read;
    }
    out.resize(start + got);
    return std::nullopt;
}

std::optional<std::string> size_of(HANDLE file, std::uint64_t& size) {
    LARGE_INTEGER value{};
    if (!::GetFileSizeEx(file, &value)) return last_system_error_text();
    size = static_cast<std::uint64_t>(value.QuadPart);
    return std::nullopt;
}

}  // namespace

std::variant<std::string, std::string> read_whole_file(const std::filesystem::path& file, std::size_t most) {
    using Result = std::variant<std::string, std::string>;
    auto opened = win32::open_regular_file(file, GENERIC_READ, OPEN_EXISTING);
    if (auto* error = std::get_if<std::string>(&opened)) return Result(std::in_place_index<kFileError>, *error);
    const auto& handle = std::get<win32::Handle>(opened);
    std::uint64_t size = 0;
    if (auto error = size_of(handle.get(), size)) return Result(std::in_place_index<kFileError>, *error);
    const std::string too_large = "larger than " + std::to_string(most) + " bytes";
    if (size > most) return Result(std::in_place_index<kFileError>, too_large);
    // One byte past the bound tells a file that grew since.
    std::string bytes;
    if (auto error = read_at(handle.get(), 0, most + 1, bytes)) return Result(std::in_place_index<kFileError>, *error);
    if (bytes.size() > most) return Result(std::in_place_index<kFileError>, too_large);
    return Result(std::in_place_index<kFileBytes>, std::move(bytes));
}

std::variant<FileEnds, std::string> read_file_ends(const std::filesystem::path& file, std::size_t head,
                                                   std::size_t tail) {
    auto opened = win32::open_regular_file(file, GENERIC_READ, OPEN_EXISTING);
    if (auto* error = std::get_if<std::string>(&opened)) return *error;
    const auto& handle = std::get<win32::Handle>(opened);
    std::uint64_t size = 0;
    if (auto error = size_of(handle.get(), size)) return *error;
    FileEnds ends;
    if (size <= static_cast<std::uint64_t>(head) + tail) {
        if (auto error = read_at(handle.get(), 0, static_cast<std::size_t>(size), ends.start)) return *error;
        return ends;
    }
    if (auto error = read_at(handle.get(), 0, head, ends.start)) return *error;
    if (auto error = read_at(handle.get(), size - tail, tail, ends.end)) return *error;
    ends.left_out = size - head - tail;
    return ends;
}

std::optional<std::string> write_whole_file(const std::filesystem::path& file, const std::string& bytes) {
    auto opened = win32::open_own_file_for_writing(file);
    if (auto* error = std::get_if<std::string>(&opened)) return *error;
    auto& handle = std::get<win32::Handle>(opened);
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
