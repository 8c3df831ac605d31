#include "platform/shell_open.hpp"

#include "platform/win32/win32_util.hpp"

#include <objbase.h>
#include <shellapi.h>

#include "platform/system_error.hpp"
#include "platform/system_text.hpp"

namespace quorvel::platform {

std::optional<std::string> open_with_default_handler(const std::string& address) {
    // The system reads the address as a C string, as a started program's
    // arguments are read (and checked) in ChildProcess::spawn.
    if (holds_nul(address)) return "the address " + std::string(kNulRefusal);
    // Runs on a worker thread: the handler the shell hands the address to
    // may be a COM extension, which needs the thread's COM set up.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    struct ComScope {
        bool owned;
        ~ComScope() {
            if (owned) ::CoUninitialize();
        }
    } scope{SUCCEEDED(com)};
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
