#pragma once
// A copy of tests/helpers/program_copy in a process of its own (Linux), with
// its standard output read a line at a time; `program` names another file
// of it (such as a copy at another path).
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/waits.hpp"

namespace quorvel::test {

class ProgramCopy {
public:
    // Starts the program with `args`; its environment is this process's.
    explicit ProgramCopy(const std::vector<std::string>& args, const std::string& program = QUORVEL_PROGRAM_COPY);
    ~ProgramCopy();
    ProgramCopy(const ProgramCopy&) = delete;
    ProgramCopy& operator=(const ProgramCopy&) = delete;

    pid_t pid() const { return pid_; }
    // The next line it writes, or none once it has ended its output or
    // `limit` has passed.
    std::optional<std::string> next_line(std::chrono::milliseconds limit = kHangLimit);
    // Sends `signal` and waits until it has ended; what waitpid gave.
    int end(int signal);

private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string pending_;
    bool reaped_ = false;
};

}  // namespace quorvel::test
