#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace quorvel::test {

// A folder of the program's own and the user's folder beside it, which the
// links a test puts into the program's folder lead to. The user's folder
// holds keep.txt and sub/kept.txt, both with the text "the user's".
struct OwnAndUserFolders {
    TempDir root;
    std::filesystem::path own = root / "own";
    std::filesystem::path user = root / "user";
    OwnAndUserFolders();
    // Every entry in the user's folder, relative to it, sorted.
    std::vector<std::string> user_files() const;
    // Whether the user's two files are there, as they were.
    bool user_folder_whole() const;
};

}  // namespace quorvel::test
