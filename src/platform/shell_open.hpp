#pragma once
#include <optional>
#include <string>

namespace quorvel::platform {

// Hands an address to the desktop, which opens it with the program
// registered for it (the default browser for web addresses). Not waited for.
// Answers the system's error text when the handler cannot be started.
std::optional<std::string> open_with_default_handler(const std::string& address);

}  // namespace quorvel::platform
