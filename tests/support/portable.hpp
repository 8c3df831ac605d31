#pragma once
#include <string>

namespace quorvel::test {

// The id of this test process.
int process_id();

// Sets or removes a variable of this process's environment, where both the C
// runtime and child processes see it.
void set_env(const std::string& name, const std::string& value);
void unset_env(const std::string& name);

}  // namespace quorvel::test
