// Every test program gets a runtime folder of its own, so the single-instance
// key of one test never meets another's.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/portable.hpp"

namespace {

const bool kIsolated = [] {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("quorvel-runtime-" + std::to_string(quorvel::test::process_id()));
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    // A runtime folder is the user's alone; the shell refuses any other.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ignored);
    quorvel::test::set_env("XDG_RUNTIME_DIR", folder.string());
    return true;
}();

}  // namespace
