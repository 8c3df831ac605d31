/*
 * Fixed strings for a 64-bit Windows build made with MSVC.
 */
#include "platform/program_names.hpp"

namespace quorvel::platform {

std::string_view executable_suffix() { return ".exe"; }

std::string_view target_triple() { return "x86_64-pc-windows-msvc"; }

}  // namespace quorvel::platform
