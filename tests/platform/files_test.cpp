#include "platform/files.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace quorvel::platform {
namespace {

using namespace std::chrono_literals;

TEST(Files, AppendCreatesTheFileButNeverItsFolder) {
    test::TempDir dir;
    EXPECT_TRUE(append_to_file(dir / "log.txt", "a\n"));
    EXPECT_TRUE(append_to_file(dir / "log.txt", "b\n"));
    EXPECT_EQ(test::read_text(dir / "log.txt"), "a\nb\n");
    EXPECT_FALSE(append_to_file(dir / "missing" / "log.txt", "a\n"));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(Files, CopyKeepsContentsModeAndLastWriteTime) {
    test::TempDir dir;
    test::write_text(dir / "src", "new contents");
    ::chmod((dir / "src").c_str(), 0750);
    const auto old_time = std::filesystem::file_time_type::clock::now() - 48h;
    std::filesystem::last_write_time(dir / "src", old_time);
    test::write_text(dir / "dst", "an older and longer text");

    ASSERT_EQ(copy_file_keeping_time(dir / "src", dir / "dst"), std::nullopt);
    EXPECT_EQ(test::read_text(dir / "dst"), "new contents");
    EXPECT_EQ(std::filesystem::last_write_time(dir / "dst"), old_time);
    EXPECT_EQ(std::filesystem::status(dir / "dst").permissions(), std::filesystem::status(dir / "src").permissions());

    const auto failure = copy_file_keeping_time(dir / "absent", dir / "dst");
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find("(os error 2)"), std::string::npos) << *failure;
}

TEST(Files, ReplaceMovesOntoAnExistingFile) {
    test::TempDir dir;
    test::write_text(dir / "tmp", "fresh");
    test::write_text(dir / "target", "stale");
    ASSERT_EQ(replace_file(dir / "tmp", dir / "target"), std::nullopt);
    EXPECT_EQ(test::read_text(dir / "target"), "fresh");
    EXPECT_FALSE(std::filesystem::exists(dir / "tmp"));
    std::filesystem::create_directories(dir / "folder" / "inside");
    test::write_text(dir / "tmp", "fresh");
    EXPECT_TRUE(replace_file(dir / "tmp", dir / "folder"));
}

}  // namespace
}  // namespace quorvel::platform
