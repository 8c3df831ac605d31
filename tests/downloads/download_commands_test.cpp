/*
 * Checks the two download commands: set_download_dir, which validates, creates and remembers a
 * folder in a DownloadDir, and reveal_download, which shows a finished file in the file manager.
 * Both answer with an ok flag and a text, either a result or the reason for a refusal.
 */
#include "downloads/download_commands.hpp"

#include <gtest/gtest.h>

#include "support/fake_opener.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::downloads {
namespace {

// The steps share one state and run in order, so each stored value also depends on the steps
// before it: both refusals must leave nested in place.
TEST(SetDownloadDir, StoresCreatesClearsAndRefuses) {
    test::TempDir root;
    DownloadDir state;
    const auto nested = (root / "a" / "b c").string();
    // An empty answer on a refused step means that only the fixed start of the message is
    // compared, since the rest comes from the system.
    struct Step {
        std::optional<std::string> input;
        bool ok;
        std::string answer;
        std::optional<std::filesystem::path> stored;
    } steps[] = {
        {"  " + nested + "  ", true, nested, nested},
        {"relative/folder", false, "The download folder must be an absolute path.", nested},
        {(root / "file").string() + "/sub", false, "", nested},  // a file stands where a folder is needed
        {"   ", true, "", std::nullopt},
        {root.path().string(), true, root.path().string(), root.path()},
        {std::nullopt, true, "", std::nullopt},
    };
    // The table above holds only paths, so the file need not exist until the loop runs.
    test::write_text(root / "file", "x");
    for (const auto& step : steps) {
        const auto outcome = set_download_dir(state, step.input);
        EXPECT_EQ(outcome.ok, step.ok) << step.input.value_or("null");
        if (step.ok || !step.answer.empty()) {
            EXPECT_EQ(outcome.text, step.answer);
        } else {
            EXPECT_TRUE(outcome.text.starts_with("Could not create the download folder: ")) << outcome.text;
        }
        EXPECT_EQ(*state.folder.lock(), step.stored) << step.input.value_or("null");
    }
    // Missing parents were created too, and clearing the setting later did not remove the folder.
    EXPECT_TRUE(std::filesystem::is_directory(nested));
}

TEST(RevealDownload, ShowsTheFileOrSaysWhy) {
    test::TempDir root;
    test::FakeOpener opener;  // no session bus: the file manager is reached through the folder
    std::filesystem::create_directories(root / "my clips");
    test::write_text(root / "my clips" / "Clip (2).mp4", "x");
    test::write_text(root / "say \"hi\".mp4", "x");

    EXPECT_EQ(reveal_download((root / "missing.mp4").string()).text, "that download is no longer on disk");
    // A folder is refused like a missing file: only a file counts as a download.
    EXPECT_EQ(reveal_download((root / "my clips").string()).text, "that download is no longer on disk");
    EXPECT_EQ(reveal_download("").text, "that download is no longer on disk");
    // This file exists, so the refusal has another text than the ones above.
    const auto quoted = reveal_download((root / "say \"hi\".mp4").string());
    EXPECT_FALSE(quoted.ok);
    EXPECT_TRUE(quoted.text.starts_with("could not open the file manager: ")) << quoted.text;

    const auto shown = reveal_download((root / "my clips" / "Clip (2).mp4").string());
    EXPECT_TRUE(shown.ok) << shown.text;
    // The opener is handed the containing folder, without the file's name.
    EXPECT_EQ(opener.recorded(), (root / "my clips").string() + "|");
}

}  // namespace
}  // namespace quorvel::downloads
