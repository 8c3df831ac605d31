/*
 * Wraps the process id and environment calls, which Windows and POSIX name differently, for tests
 * shared by both.
 */
#include "support/portable.hpp"

#ifdef _WIN32
#include <process.h>
#include <stdlib.h>
#else
#include <stdlib.h>
#include <unistd.h>
#endif

namespace quorvel::test {

#ifdef _WIN32
int process_id() { return ::_getpid(); }
// _putenv_s updates the C runtime's copy and the process block alike.
void set_env(const std::string& name, const std::string& value) { ::_putenv_s(name.c_str(), value.c_str()); }
// An empty value makes _putenv_s remove the variable, so set_env with "" removes it on Windows as
// well.
void unset_env(const std::string& name) { ::_putenv_s(name.c_str(), ""); }
#else
int process_id() { return static_cast<int>(::getpid()); }
// The 1 replaces a value that is already there.
void set_env(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }
void unset_env(const std::string& name) { ::unsetenv(name.c_str()); }
#endif

}  // namespace quorvel::test
