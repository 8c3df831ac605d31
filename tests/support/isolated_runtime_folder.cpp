// Every test program gets a runtime folder of its own, so the single-instance
// key of one test never meets another's.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/portable.hpp"

namespace {

class IsolatedRuntimeFolder {
public:
    IsolatedRuntimeFolder()
        : owner_(quorvel::test::process_id()),
          folder_(std::filesystem::temp_directory_path() / ("quorvel-runtime-" + std::to_string(owner_))) {
        std::error_code ignored;
        std::filesystem::create_directories(folder_, ignored);
        // A runtime folder is the user's alone; the shell refuses any other.
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, ignored);
        quorvel::test::set_env("XDG_RUNTIME_DIR", folder_.string());
    }
    IsolatedRuntimeFolder(const IsolatedRuntimeFolder&) = delete;
    IsolatedRuntimeFolder& operator=(const IsolatedRuntimeFolder&) = delete;

    // A forked child (a death test) ends through here too; only the process
    // that made the folder takes it away.
    ~IsolatedRuntimeFolder() {
        if (quorvel::test::process_id() != owner_) return;
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

private:
    int owner_;
    std::filesystem::path folder_;
};

const IsolatedRuntimeFolder kIsolated;

}  // namespace
