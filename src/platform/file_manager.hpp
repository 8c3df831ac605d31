#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace quorvel::platform {

// Shows a file selected in the system's file manager. Windows: explorer
// /select,"path" (explorer's exit code tells nothing, so a started explorer
// counts as shown); Linux: the file manager's D-Bus ShowItems, else the
// folder opened with the desktop's default handler. Answers the error text
// when nothing showed it; waits a few seconds at most for the outcome, so
// it runs off the event loop.
std::optional<std::string> reveal_in_file_manager(const std::filesystem::path& file);

}  // namespace quorvel::platform
