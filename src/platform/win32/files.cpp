#include "platform/files.hpp"

#include "platform/removal.hpp"
#include "platform/system_error.hpp"
#include "platform/win32/regular_file.hpp"
#include "platform/win32/win32_util.hpp"

namespace quorvel::platform {

bool append_to_file(const std::filesystem::path& file, std::string_view bytes) {
    // FILE_APPEND_DATA alone makes every write land at the current end, even
    // with a child writing to the same file.
    auto opened = win32::open_regular_file(file, FILE_APPEND_DATA | SYNCHRONIZE, OPEN_ALWAYS);
    if (!std::holds_alternative<win32::Handle>(opened)) return false;
    return win32::write_all(std::get<win32::Handle>(opened).get(), bytes);
}

std::optional<std::string> copy_file_keeping_time(const std::filesystem::path& from,
                                                  const std::filesystem::path& to) {
    {
        auto source = win32::open_regular_file(from, GENERIC_READ, OPEN_EXISTING);
        if (auto* error = std::get_if<std::string>(&source)) return *error;
    }
    // The copy would go through a link at the target's name to what it names.
    if (win32::is_link_entry(to) && !remove_own_entry(to)) return last_system_error_text();
    if (!::CopyFileExW(from.c_str(), to.c_str(), nullptr, nullptr, nullptr, 0)) return last_system_error_text();
    return std::nullopt;
}

std::optional<std::string> replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return last_system_error_text();
    return std::nullopt;
}

}  // namespace quorvel::platform
