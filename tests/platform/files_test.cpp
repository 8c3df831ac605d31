/*
 * Exercises the file helpers against real files in temporary folders: appending, copying,
 * replacing, reading and hashing. Success is an empty optional, `true` or the first alternative of
 * a variant, and failure carries the error text where the helper gives one. The largest test
 * crosses seven operations with three kinds of file and runs each pair on its own thread, so that
 * an open that blocks fails the test instead of stopping the run.
 */
#include "platform/files.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "platform/read_file.hpp"
#include "platform/sha256.hpp"
#include "support/temp_dir.hpp"
#include "support/waits.hpp"

namespace quorvel::platform {
namespace {

using namespace std::chrono_literals;

// The second append must add to the first rather than truncate it. A missing parent folder makes
// the call fail, and the folder must still be absent afterwards.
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
    // Two days back, so a copy that merely got the time of its writing cannot pass for one that
    // kept the source's time.
    const auto old_time = std::filesystem::file_time_type::clock::now() - 48h;
    std::filesystem::last_write_time(dir / "src", old_time);
    // Longer than the new contents, so a copy that overwrote without truncating would leave a tail
    // behind.
    test::write_text(dir / "dst", "an older and longer text");

    ASSERT_EQ(copy_file_keeping_time(dir / "src", dir / "dst"), std::nullopt);
    EXPECT_EQ(test::read_text(dir / "dst"), "new contents");
    EXPECT_EQ(std::filesystem::last_write_time(dir / "dst"), old_time);
    EXPECT_EQ(std::filesystem::status(dir / "dst").permissions(), std::filesystem::status(dir / "src").permissions());

    // A source that does not exist must give an error that carries the system's number, here 2 for
    // ENOENT.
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
    // A file cannot be renamed onto a folder, so this replacement must report an error. The
    // temporary file is written anew because the first replacement moved it away.
    std::filesystem::create_directories(dir / "folder" / "inside");
    test::write_text(dir / "tmp", "fresh");
    EXPECT_TRUE(replace_file(dir / "tmp", dir / "folder"));
}

// Whatever stands at a file's name, every way the shell opens a file answers
// at once: a FIFO with nobody at its other end would hold the caller in
// `open` for good, and a device such as /dev/zero hands out bytes without
// end. Only a regular file is taken, and a read takes no more than a file of
// its kind may hold.
TEST(Files, EveryOpenTakesOnlyARegularFileWithoutWaiting) {
    namespace fs = std::filesystem;
    const std::string not_regular(kNotARegularFile);
    struct Operation {
        const char* name;
        // The error text, or "" on success.
        std::function<std::string(const fs::path& at, const fs::path& dir)> run;
    };
    const auto error_of = [](const std::optional<std::string>& error) { return error.value_or(""); };
    // The readers and the digest return a variant with the error text at index 1; success is
    // flattened to "" so that all operations can be compared in the same way.
    const auto variant_error = [](const auto& result) {
        return result.index() == 1 ? std::get<1>(result) : std::string();
    };
    const Operation operations[] = {
        {"read whole", [&](auto& at, auto&) { return variant_error(read_whole_file(at, 16)); }},
        {"read ends", [&](auto& at, auto&) { return variant_error(read_file_ends(at, 8, 8)); }},
        {"append", [&](auto& at, auto&) { return append_to_file(at, "x") ? "" : std::string("failed"); }},
        {"write whole", [&](auto& at, auto&) { return error_of(write_whole_file(at, "x")); }},
        {"copy from", [&](auto& at, auto& dir) { return error_of(copy_file_keeping_time(at, dir / "copy")); }},
        {"copy onto", [&](auto& at, auto& dir) {
             // The source is made here because `at` is the target this time. The folder is fresh
             // for each run, so the name is free.
             test::write_text(dir / "source", "x");
             return error_of(copy_file_keeping_time(dir / "source", at));
         }},
        {"digest", [&](auto& at, auto&) { return variant_error(sha256_file_hex(at)); }},
    };
    struct Kind {
        const char* name;
        std::function<void(const fs::path& at)> make;
        // The answer of each operation, in order.
        std::vector<std::string> expected;
    };
    // Each `expected` list follows the order of `operations`, so a new operation needs an entry at
    // the same position in every row. Appending reports only a bool, hence "failed". The last file
    // has 17 bytes: one too many for the whole read's limit of 16, while the read of both ends
    // takes 8 + 8 and leaves one out.
    const Kind kinds[] = {
        {"a FIFO", [](auto& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
         {not_regular, not_regular, "failed", not_regular, not_regular, not_regular, not_regular}},
        // The shell's own files replace a link; what a link leads to is read.
        {"a link to /dev/zero", [](auto& at) { fs::create_symlink("/dev/zero", at); },
         {not_regular, not_regular, "failed", "", not_regular, "", not_regular}},
        {"a file larger than a read may take", [](auto& at) { test::write_text(at, std::string(17, 'x')); },
         {"larger than 16 bytes", "", "", "", "", "", ""}},
    };
    for (const auto& kind : kinds) {
        for (std::size_t i = 0; i < std::size(operations); ++i) {
            // A new folder for each pair, since writing, appending or copying onto the file
            // changes what the next operation would find.
            test::TempDir dir;
            const auto at = dir / "file";
            kind.make(at);
            // On a thread of its own, left behind should it never come back.
            auto promise = std::make_shared<std::promise<std::string>>();
            auto answer = promise->get_future();
            // The thread gets its own copies of the operation and the paths and shares ownership
            // of the promise, because it may outlast this pass of the loop.
            std::thread([promise, run = operations[i].run, at, folder = dir.path()] {
                promise->set_value(run(at, folder));
            }).detach();
            if (answer.wait_for(test::kHangLimit) != std::future_status::ready) {
                ADD_FAILURE() << kind.name << ", " << operations[i].name << ": still waiting";
                // The future comes from a promise, not from `std::async`, so dropping it here does
                // not wait for the stuck thread.
                continue;
            }
            EXPECT_EQ(answer.get(), kind.expected[i]) << kind.name << ", " << operations[i].name;
        }
    }
}

// Asks for 4 bytes from the start and 6 from the end. The small file has exactly 10 and comes back
// whole in `start`; the large one has 20, so 20 - 4 - 6 = 10 are left out.
TEST(Files, ReadEndsOfAFile) {
    test::TempDir dir;
    test::write_text(dir / "small", "0123456789");
    test::write_text(dir / "large", "0123456789abcdefghij");
    struct Case {
        const char* file;
        std::string start, end;
        std::uint64_t left_out;
    };
    const Case cases[] = {
        {"small", "0123456789", "", 0},  // whole when it fits
        {"large", "0123", "efghij", 10},
    };
    for (const auto& c : cases) {
        const auto read = read_file_ends(dir / c.file, 4, 6);
        ASSERT_EQ(read.index(), 0u) << c.file;
        const auto& ends = std::get<FileEnds>(read);
        EXPECT_EQ(ends.start, c.start) << c.file;
        EXPECT_EQ(ends.end, c.end) << c.file;
        EXPECT_EQ(ends.left_out, c.left_out) << c.file;
    }
}

}  // namespace
}  // namespace quorvel::platform
