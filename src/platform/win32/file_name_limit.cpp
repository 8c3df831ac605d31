#include "platform/file_name_limit.hpp"

namespace quorvel::platform {

// NTFS and exFAT count a name in UTF-16 units.
FileNameLimit file_name_limit() { return {255, NameUnit::Utf16Units}; }

}  // namespace quorvel::platform
