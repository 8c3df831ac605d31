#include "platform/program_names.hpp"

namespace quorvel::platform {

std::string_view executable_suffix() { return ""; }

}  // namespace quorvel::platform
