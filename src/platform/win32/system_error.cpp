/*
 * Turns Windows error codes into readable text that ends with the number. On an English system
 * code 5 becomes "Access is denied. (os error 5)".
 */
#include "platform/system_error.hpp"

#include "platform/win32/win32_util.hpp"

namespace quorvel::platform {

std::string system_error_text(int code) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // A code the system has no message for leaves this empty, and the result is just the number
    // part.
    std::wstring message = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : std::wstring();
    if (buffer != nullptr) ::LocalFree(buffer);
    // System messages end in a line break, which would split the text from its number.
    while (!message.empty() && (message.back() == L' ' || message.back() == L'\t' || message.back() == L'\r' ||
                                message.back() == L'\n')) {
        message.pop_back();
    }
    return win32::narrow(message) + " (os error " + std::to_string(code) + ")";
}

int last_system_error() { return static_cast<int>(::GetLastError()); }

// Call this straight after the failure, since later system calls may replace the thread's last
// error.
std::string last_system_error_text() { return system_error_text(last_system_error()); }

}  // namespace quorvel::platform
