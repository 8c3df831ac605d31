/*
 * Picks the start mode by an exact match over the whole argument list, wherever the flag stands.
 */
#include "startup/start_mode.hpp"

#include <algorithm>

namespace quorvel::startup {

StartMode choose_start_mode(const std::vector<std::string>& args) {
    const bool helper = std::any_of(args.begin(), args.end(), [](const std::string& arg) { return arg == kUpdateHelperFlag; });
    return helper ? StartMode::UpdateHelper : StartMode::Normal;
}

}  // namespace quorvel::startup
