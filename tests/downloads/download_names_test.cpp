#include "downloads/download_names.hpp"

#include <gtest/gtest.h>

#include <set>

#include "support/temp_dir.hpp"

namespace quorvel::downloads {
namespace {

TEST(DownloadNames, SplitAndBaseStem) {
    struct Case {
        const char* name;
        const char* stem;
        std::optional<std::string> extension;
        const char* base;
    } cases[] = {
        {"Clip.mp4", "Clip", "mp4", "Clip"},
        {"Clip (2).mp4", "Clip (2)", "mp4", "Clip"},
        {"Clip  (2).mp4", "Clip  (2)", "mp4", "Clip "},
        {"Clip (2) .mp4", "Clip (2) ", "mp4", "Clip"},
        {"Clip (2a).mp4", "Clip (2a)", "mp4", "Clip (2a)"},
        {"Clip ().mp4", "Clip ()", "mp4", "Clip ()"},
        {"(7).mp4", "(7)", "mp4", "(7)"},
        {" (3).mp4", " (3)", "mp4", " (3)"},
        {"Clip (99999999999999999999999).mp4", "Clip (99999999999999999999999)", "mp4", "Clip"},
        {"archive.tar.gz", "archive.tar", "gz", "archive.tar"},
        {".env", ".env", std::nullopt, ".env"},
        {"README", "README", std::nullopt, "README"},
        {"a.", "a", "", "a"},
    };
    for (const auto& c : cases) {
        const auto parts = split_file_name(c.name);
        EXPECT_EQ(parts.stem, c.stem) << c.name;
        EXPECT_EQ(parts.extension, c.extension) << c.name;
        EXPECT_EQ(base_stem(parts.stem), c.base) << c.name;
    }
}

// A folder holding some names; the chosen name for each proposal.
TEST(DownloadNames, ChoosesTheFirstFreeNameInTheFolder) {
    test::TempDir folder;
    for (const char* existing : {"Clip.mp4", "archive.tar.gz", "README", ".env", "a.", "Taken (2).mp4"}) {
        test::write_text(folder / existing, "x");
    }
    test::write_text(folder / "Taken.mp4", "x");
    std::filesystem::create_directories(folder / "Folder.mp4");  // a folder takes the name too
    std::filesystem::create_directories(folder / "quorvel-download");
    const auto on_disk = [](const std::filesystem::path& p) {
        std::error_code error;
        return std::filesystem::symlink_status(p, error).type() != std::filesystem::file_type::not_found;
    };
    const std::pair<const char*, const char*> cases[] = {
        {"/home/x/Downloads/Fresh.mp4", "Fresh.mp4"},
        {"/home/x/Downloads/Fresh (2).mp4", "Fresh.mp4"},
        {"/home/x/Downloads/Clip.mp4", "Clip (2).mp4"},
        {"/home/x/Downloads/Clip (5).mp4", "Clip (2).mp4"},
        {"/home/x/Downloads/Taken.mp4", "Taken (3).mp4"},
        {"/home/x/Downloads/Folder.mp4", "Folder (2).mp4"},
        {"/home/x/Downloads/archive.tar.gz", "archive.tar (2).gz"},
        {"/home/x/Downloads/README", "README (2)"},
        {"/home/x/Downloads/.env", ".env (2)"},
        {"/home/x/Downloads/a.", "a (2)."},
        {"/home/x/Downloads/", "quorvel-download (2)"},
        {"/home/x/Downloads/..", "quorvel-download (2)"},
    };
    for (const auto& [proposed, expected] : cases) {
        EXPECT_EQ(choose_download_path(folder.path(), proposed, on_disk), folder / expected) << proposed;
    }
}

TEST(DownloadNames, NeverAnExistingOrReservedName) {
    const std::filesystem::path folder = "/downloads";
    std::set<std::filesystem::path> taken = {folder / "Clip.mp4"};
    for (int i = 2; i <= 999; ++i) taken.insert(folder / ("Clip (" + std::to_string(i) + ").mp4"));
    const auto is_taken = [&](const std::filesystem::path& p) { return taken.count(p) != 0; };
    const auto first = choose_download_path(folder, "Clip.mp4", is_taken);
    EXPECT_EQ(taken.count(first), 0u);
    EXPECT_EQ(first.extension(), ".mp4");
    EXPECT_TRUE(first.filename().string().starts_with("Clip (")) << first;
    taken.insert(first);
    const auto second = choose_download_path(folder, "Clip.mp4", is_taken);
    EXPECT_NE(second, first);
    EXPECT_EQ(taken.count(second), 0u);
}

}  // namespace
}  // namespace quorvel::downloads
