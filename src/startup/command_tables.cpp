#include "startup/command_tables.hpp"

namespace quorvel::startup {

// The commands arrive with the page bridge; until then no name is handled,
// so every call gets the framework's "not found" answer instead of a
// pretended success.
bool app_command_handler(framework::Invocation) { return false; }

bool helper_command_handler(framework::Invocation) { return false; }

}  // namespace quorvel::startup
