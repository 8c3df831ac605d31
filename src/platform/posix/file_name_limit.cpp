#include "platform/file_name_limit.hpp"

namespace quorvel::platform {

// NAME_MAX of the usual Linux file systems, counted in bytes.
FileNameLimit file_name_limit() { return {255, NameUnit::Utf8Bytes}; }

}  // namespace quorvel::platform
