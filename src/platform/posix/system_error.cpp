/*
 * Turns errno values into readable text that keeps the number, for example "No such file or
 * directory (os error 2)" for 2 on Linux.
 */
#include "platform/system_error.hpp"

#include <cerrno>
#include <cstring>

namespace quorvel::platform {

std::string system_error_text(int code) {
    std::string message = std::strerror(code);
    while (!message.empty() && (message.back() == ' ' || message.back() == '\n' || message.back() == '\r' ||
                                message.back() == '\t' || message.back() == '.')) {
        message.pop_back();
    }
    return message + " (os error " + std::to_string(code) + ")";
}

// Call this straight after the failure, since later library calls may overwrite errno.
int last_system_error() { return errno; }

std::string last_system_error_text() { return system_error_text(errno); }

}  // namespace quorvel::platform
