#include "platform/path_text.hpp"
#include "platform/system_text.hpp"

#include "platform/win32/win32_util.hpp"

namespace quorvel::platform {

// Windows paths are UTF-16 units that need not pair up; unpaired surrogates
// show as U+FFFD.
std::string path_text(const std::filesystem::path& path) { return win32::narrow(path.native()); }

PathRules native_path_rules() { return PathRules::Windows; }

}  // namespace quorvel::platform
