#include "platform/shell_open.hpp"

#include "platform/win32/win32_util.hpp"

#include <shellapi.h>

#include "platform/system_error.hpp"

namespace quorvel::platform {

std::optional<std::string> open_with_default_handler(const std::string& address) {
    const std::wstring file = win32::widen(address);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = nullptr;  // the default verb
    info.lpFile = file.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!::ShellExecuteExW(&info)) return last_system_error_text();
    return std::nullopt;
}

}  // namespace quorvel::platform
