#pragma once
#include <filesystem>
#include <string>
#include <variant>

namespace quorvel::platform {

// A folder, or the text of why it could not be resolved.
using FolderResult = std::variant<std::filesystem::path, std::string>;

// The user's roaming application-data folder (Windows: FOLDERID_RoamingAppData;
// Linux: $XDG_DATA_HOME, else ~/.local/share).
FolderResult roaming_app_data_folder();

// The user's Desktop folder (Windows: FOLDERID_Desktop; Linux: the XDG
// desktop folder, else ~/Desktop).
FolderResult desktop_folder();

// The running program's own file, canonical, as worked out at the first
// call in the process; later calls give the same answer.
FolderResult executable_path();

}  // namespace quorvel::platform
