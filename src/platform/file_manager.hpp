#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace quorvel::platform {

// Shows a file selected in the system's file manager, without waiting for
// it. Windows: explorer /select,"path"; Linux: the file manager's D-Bus
// ShowItems, else the folder opened with the desktop's default handler.
// Answers the system's error text when nothing could be started.
std::optional<std::string> reveal_in_file_manager(const std::filesystem::path& file);

}  // namespace quorvel::platform
