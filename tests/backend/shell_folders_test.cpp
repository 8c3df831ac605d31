/*
 * Checks the helpers that work out the shell's folders and write into them: cleaning and comparing
 * path texts, listing the install candidates, appending to the log and preparing the scratch
 * folder. The path helpers are tested on text alone, so Windows forms can be checked on Linux too.
 * The others run in temporary folders, where a failure has to show as a missing result or a lost
 * line, not as an exception.
 */
#include "backend/shell_folders.hpp"

#include <stdlib.h>

#include <gtest/gtest.h>

#include "platform/executable_folder.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::backend {
namespace {

using test::read_text;
using test::TempDir;
using test::write_text;

// Builds paths of an exact length, for the cases around the length limit below.
std::string repeat(std::string_view unit, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += unit;
    return out;
}

TEST(StripVerbatimPrefix, Table) {
    const std::string smile = "\xF0\x9F\x98\x80";  // one character, two UTF-16 units
    struct Case {
        std::string input;
        std::string expected;
    };
    // The plain prefix is dropped up to 239 characters and kept from 240 on. Characters are
    // counted, not bytes or UTF-16 units: 200 smileys and 39 letters make 239 and are stripped,
    // though they take 439 UTF-16 units. The UNC form has no such limit at 300 characters, and its
    // prefix turns into two backslashes.
    const Case cases[] = {
        {R"(\\?\C:\Users\a)", R"(C:\Users\a)"},
        {R"(\\?\UNC\srv\share\d)", R"(\\srv\share\d)"},
        {R"(C:\x)", R"(C:\x)"},
        {R"(\\srv\share)", R"(\\srv\share)"},
        {R"(\\?\)" + repeat("a", 239), repeat("a", 239)},
        {R"(\\?\)" + repeat("a", 240), R"(\\?\)" + repeat("a", 240)},
        {R"(\\?\UNC\)" + repeat("b", 300), R"(\\)" + repeat("b", 300)},
        {R"(\\?\)", ""},
        {R"(\\?\UNC\)", R"(\\)"},
        {R"(\\?\)" + repeat(smile, 200) + repeat("c", 39), repeat(smile, 200) + repeat("c", 39)},
        {"//?/C:/x", "//?/C:/x"},
        {R"(\\?\unc\srv\s)", R"(unc\srv\s)"},  // the UNC form matches with its letter case only
    };
    for (const auto& c : cases) {
        EXPECT_EQ(strip_verbatim_prefix(std::filesystem::path(c.input)).string(), c.expected) << c.input;
    }
}

// Stripping rebuilds the text, and the invalid byte FF becomes the replacement character EF BF BD.
// A path without the prefix comes back byte for byte, so it still names the same file.
TEST(StripVerbatimPrefix, StrippedTextReplacesIllFormedPartsButUnchangedPathsStayExact) {
    EXPECT_EQ(strip_verbatim_prefix(std::filesystem::path("\\\\?\\C:\\\xFF")).string(), "C:\\\xEF\xBF\xBD");
    EXPECT_EQ(strip_verbatim_prefix(std::filesystem::path("C:\\\xFF")).string(), "C:\\\xFF");
}

TEST(ShellFolders, ShellDataDirIsTheRoamingFolderWithTheIdentifierEvenWhenMissing) {
    TempDir dir;
    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    // Built after XDG_DATA_HOME is set, so the data folder falls inside the temporary folder and
    // not in the real home.
    const framework::PathResolver paths("com.example.quorvel-test");
    EXPECT_EQ(shell_data_dir(paths), dir / "com.example.quorvel-test");
    EXPECT_FALSE(std::filesystem::exists(dir / "com.example.quorvel-test"));

    // On Linux the executable's folder and the resource folder are one path.
    const auto candidates = install_dir_candidates(paths);
    // Two entries and not three, as a folder that occurs twice is listed once. The executable's
    // folder comes before the data folder.
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[0], platform::executable_folder().value());
    EXPECT_EQ(candidates[1], dir / "com.example.quorvel-test");
}

// Doubled separators don't matter, as "/opt//q" equals "/opt/q". Case counts everywhere but in the
// drive letter, unlike the comparison used to recognise an own backend.
TEST(ShellFolders, SameFolderTextIgnoresOnlyTheDriveLetterCase) {
    EXPECT_TRUE(same_folder_text("C:/Apps/Q", "c:/Apps/Q"));
    EXPECT_TRUE(same_folder_text("/opt/q", "/opt//q"));
    EXPECT_FALSE(same_folder_text("C:/Apps/Q", "C:/apps/Q"));
    EXPECT_FALSE(same_folder_text("/opt/q", "/opt/q/sub"));
    EXPECT_FALSE(same_folder_text("/opt/q", "/Opt/q"));
}

TEST(ShellFolders, AppendShellLogAddsExactlyTheLineAndOneLineFeed) {
    TempDir dir;
    append_shell_log(dir.path(), "[shell] first");
    EXPECT_EQ(read_text(dir / "backend-stderr.log"), "[shell] first\n");
    append_shell_log(dir.path(), "[shell] ends with LF\n");
    append_shell_log(dir.path(), "");
    // The three line feeds at the end are the second line's own, the one added to it, and the one
    // added for the empty line.
    EXPECT_EQ(read_text(dir / "backend-stderr.log"), "[shell] first\n[shell] ends with LF\n\n\n");

    // A missing folder isn't created and nothing is thrown: the line is simply lost.
    append_shell_log(dir / "missing", "[shell] lost");
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(ShellFolders, WritableScratchDirIsCreatedAndProvenWritable) {
    TempDir dir;
    const auto base = dir / "not" / "there";
    const auto scratch = writable_scratch_dir(base);
    ASSERT_TRUE(scratch);
    EXPECT_EQ(*scratch, base / "quorvel-temp");
    EXPECT_TRUE(std::filesystem::is_directory(*scratch));
    // The probe file used to prove that the folder can be written must be gone again afterwards.
    EXPECT_FALSE(std::filesystem::exists(*scratch / ".quorvel-write-test"));
    EXPECT_EQ(writable_scratch_dir(base), scratch);  // an existing folder is fine
}

TEST(ShellFolders, WritableScratchDirGivesNoneWhenItCannotBeMadeOrWritten) {
    TempDir dir;
    // A plain file holds the folder's name, so the folder can't be made.
    write_text(dir / "file-base" / "quorvel-temp", "a file, not a folder");
    EXPECT_FALSE(writable_scratch_dir(dir / "file-base"));

    // Here the folder exists, but a directory stands at the probe file's name, so the write test
    // fails. The scratch folder itself must survive that.
    std::filesystem::create_directories(dir / "blocked" / "quorvel-temp" / ".quorvel-write-test");
    EXPECT_FALSE(writable_scratch_dir(dir / "blocked"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "blocked" / "quorvel-temp"));
}

}  // namespace
}  // namespace quorvel::backend
