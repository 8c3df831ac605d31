#include "platform/path_text.hpp"
#include "platform/system_text.hpp"

namespace quorvel::platform {

// Linux paths are byte strings; anything that is not UTF-8 shows as U+FFFD.
std::string path_text(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

PathRules native_path_rules() { return PathRules::Posix; }

}  // namespace quorvel::platform
