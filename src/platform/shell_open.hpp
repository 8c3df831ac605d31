#pragma once
#include <chrono>
#include <optional>
#include <string>

namespace quorvel::platform {

// Hands an address to the desktop, which opens it with the program
// registered for it (the default browser for web addresses), and answers
// the outcome: the system's error text when the handler cannot be started
// or reports that it failed. Waits for that report at most
// kOpenerReportTime (a launcher still busy then has started the program), so
// it runs off the event loop.
inline constexpr std::chrono::seconds kOpenerReportTime{5};
std::optional<std::string> open_with_default_handler(const std::string& address);

}  // namespace quorvel::platform
