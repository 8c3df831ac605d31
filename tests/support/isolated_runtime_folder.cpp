// Every test program gets a runtime folder of its own, so the single-instance
// key of one test never meets another's.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

const bool kIsolated = [] {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("quorvel-runtime-" + std::to_string(::getpid()));
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    return true;
}();

}  // namespace
