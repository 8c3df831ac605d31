#pragma once
#include <string>

namespace quorvel::platform {

// The operating system's message for an error code, trailing blanks and line
// ends removed, then " (os error N)": the form every user-facing text that
// carries a system error uses.
std::string system_error_text(int code);

// The same for the calling thread's last error (errno here, GetLastError on
// Windows).
std::string last_system_error_text();
int last_system_error();

}  // namespace quorvel::platform
