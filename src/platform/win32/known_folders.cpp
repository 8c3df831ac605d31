#include "platform/known_folders.hpp"

#include "platform/win32/win32_util.hpp"

#include <shlobj.h>

#include "platform/system_error.hpp"

namespace quorvel::platform {
namespace {

FolderResult known_folder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    const HRESULT result = ::SHGetKnownFolderPath(id, 0, nullptr, &path);
    if (FAILED(result)) {
        if (path != nullptr) ::CoTaskMemFree(path);
        return system_error_text(static_cast<int>(result));
    }
    std::filesystem::path folder(path);
    ::CoTaskMemFree(path);
    return folder;
}

}  // namespace

FolderResult roaming_app_data_folder() { return known_folder(FOLDERID_RoamingAppData); }

FolderResult desktop_folder() { return known_folder(FOLDERID_Desktop); }

FolderResult executable_path() {
    // Worked out once: an update replaces the program file while it runs, and
    // the path must stay the one the program was started from.
    static const FolderResult resolved = []() -> FolderResult {
        // The final path of the opened file: links resolved, in the \\?\ form.
        const std::wstring module = win32::module_file_name();
        if (module.empty()) return last_system_error_text();
        win32::Handle file(::CreateFileW(module.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!file.valid()) return last_system_error_text();
        std::wstring buffer(MAX_PATH, L'\0');
        for (;;) {
            const DWORD length = ::GetFinalPathNameByHandleW(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
            if (length == 0) return last_system_error_text();
            if (length < buffer.size()) {
                buffer.resize(length);
                return std::filesystem::path(buffer);
            }
            buffer.resize(length + 1);
        }
    }();
    return resolved;
}

}  // namespace quorvel::platform
