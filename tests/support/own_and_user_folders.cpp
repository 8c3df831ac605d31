/*
 * Lays out the program's folder and the user's folder side by side with known contents, so that a
 * test can act on the first and then check what became of the second.
 */
#include "support/own_and_user_folders.hpp"

#include <algorithm>

namespace quorvel::test {

OwnAndUserFolders::OwnAndUserFolders() {
    std::filesystem::create_directories(own);
    std::filesystem::create_directories(user / "sub");
    write_text(user / "keep.txt", "the user's");
    write_text(user / "sub" / "kept.txt", "the user's");
}

std::vector<std::string> OwnAndUserFolders::user_files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(user)) {
        // Folders are listed too, with forward slashes on both platforms: the untouched folder
        // gives "keep.txt", "sub", "sub/kept.txt".
        names.push_back(std::filesystem::relative(entry.path(), user).generic_string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool OwnAndUserFolders::user_folder_whole() const {
    return read_text(user / "keep.txt") == "the user's" && read_text(user / "sub" / "kept.txt") == "the user's";
}

}  // namespace quorvel::test
