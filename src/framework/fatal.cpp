#include "framework/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace quorvel::framework {

void fatal_exit(std::string_view message) {
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::_Exit(kFatalExitCode);
}

}  // namespace quorvel::framework
