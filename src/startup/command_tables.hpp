#pragma once
#include "framework/app.hpp"

namespace quorvel::startup {

// The normal mode's page commands. Answers true when the name is one of the
// table's (exact, case-sensitive); the framework answers "Command {} not
// found" for every other name.
bool app_command_handler(framework::Invocation invocation);

// The update-helper mode's page commands.
bool helper_command_handler(framework::Invocation invocation);

}  // namespace quorvel::startup
