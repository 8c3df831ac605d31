#pragma once
#include <string>
#include <vector>

namespace quorvel::startup {

enum class StartMode { Normal, UpdateHelper };

inline constexpr const char* kUpdateHelperFlag = "--update-helper";

// The update-helper mode runs when any argument, the program path included,
// is exactly "--update-helper"; otherwise the normal mode.
StartMode choose_start_mode(const std::vector<std::string>& args);

}  // namespace quorvel::startup
