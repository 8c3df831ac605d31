/*
 * Answers fixed at compile time: programs carry no suffix here, and the architecture macros pick
 * the triple, with an unknown one as fallback.
 */
#include "platform/program_names.hpp"

namespace quorvel::platform {

std::string_view executable_suffix() { return ""; }

std::string_view target_triple() {
#if defined(__x86_64__)
    return "x86_64-unknown-linux-gnu";
#elif defined(__aarch64__)
    return "aarch64-unknown-linux-gnu";
#else
    return "unknown-unknown-linux-gnu";
#endif
}

}  // namespace quorvel::platform
