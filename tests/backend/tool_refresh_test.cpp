/*
 * Runs the runtime tool refresh on a temporary tree and checks which tools it copies, what it
 * returns and what it logs. A case lays out source files under one or more roots, calls
 * refresh_runtime_tools_from, then reads back the copies and backend-stderr.log in the data
 * folder. Copies and log lines follow the order of runtime_tools(), so cases pick a log line by
 * its tool's place in that table. The last case takes its roots from tool_source_roots instead of
 * the fixture.
 */
#include "backend/tool_refresh.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>

#include "platform/executable_folder.hpp"
#include "platform/program_names.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::backend {
namespace {

using namespace std::chrono_literals;
using std::filesystem::path;
using test::read_text;
using test::write_text;

// Read once, so that ages such as now - 24h name the same instant wherever they are written and
// can be compared for equality.
const auto now = std::filesystem::file_time_type::clock::now();

std::string exe(const char* stem) { return platform::program_file_name(stem); }

// The paths are built from dir in their initialisers, so dir must stay the first member.
struct ToolRefresh : ::testing::Test {
    test::TempDir dir;
    path resource = dir / "resource";
    path exe_up = dir / "exe" / "_up_";
    path data = dir / "data" / "com.example.q";
    // The order is the search order: a tool found in resource hides the same tool under exe/_up_.
    std::vector<path> roots{resource, dir / "exe", exe_up};

    // The time is set after the write, because writing the contents would stamp the file with the
    // current time again.
    static void put(const path& file, const std::string& contents, std::filesystem::file_time_type time) {
        write_text(file, contents);
        std::filesystem::last_write_time(file, time);
    }
    // Each source's text holds its own file name, so a copy that landed under the wrong name would
    // show.
    void put_all_sources() {
        for (const auto& tool : runtime_tools()) put(resource / tool.folder / tool.file, "tool " + tool.file, now - 24h);
    }
    // Returns the whole log. A second refresh in the same case adds to it, so a case that wants
    // only the new lines must skip those it counted before.
    std::vector<std::string> log_lines() const {
        std::vector<std::string> lines;
        std::istringstream in(read_text(data / "backend-stderr.log"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::string refreshed_line(const char* folder, const std::string& file, const path& root) const {
        return "[shell] runtime: refreshed " + std::string(folder) + "/" + file + " from " +
               (root / folder / file).string();
    }
};

TEST_F(ToolRefresh, TableHoldsTheFiveToolsInOrder) {
    const auto tools = runtime_tools();
    ASSERT_EQ(tools.size(), 5u);
    const std::pair<const char*, std::string> expected[] = {
        {"ffmpeg", exe("ffmpeg")}, {"ffmpeg", exe("ffprobe")}, {"bin", exe("deno")}, {"bin", exe("yt-dlp")}, {"bin", exe("zstd")}};
    for (std::size_t i = 0; i < tools.size(); ++i) {
        EXPECT_EQ(tools[i].folder, expected[i].first);
        EXPECT_EQ(tools[i].file, expected[i].second);
        // Only yt-dlp is exempt from the size comparison; DecisionRule shows what that changes.
        EXPECT_EQ(tools[i].compare_size, tools[i].file != exe("yt-dlp"));
    }
}

TEST_F(ToolRefresh, FirstCopyOfAllFiveThenNothingUntilASourceChanges) {
    put_all_sources();
    EXPECT_EQ(refresh_runtime_tools_from(roots, data), 5u);
    EXPECT_EQ(log_lines(), (std::vector<std::string>{
                               refreshed_line("ffmpeg", exe("ffmpeg"), resource),
                               refreshed_line("ffmpeg", exe("ffprobe"), resource),
                               refreshed_line("bin", exe("deno"), resource),
                               refreshed_line("bin", exe("yt-dlp"), resource),
                               refreshed_line("bin", exe("zstd"), resource),
                           }));
    for (const auto& tool : runtime_tools()) {
        const auto target = data / tool.folder / tool.file;
        EXPECT_EQ(read_text(target), "tool " + tool.file);
        // The copy carries its source's time, not the time of copying. The second refresh below
        // therefore finds equal times and sizes and copies nothing.
        EXPECT_EQ(std::filesystem::last_write_time(target), now - 24h);
        // No file with the ".copying" suffix may stay beside a finished copy.
        EXPECT_FALSE(std::filesystem::exists(target.string() + ".copying"));
    }

    EXPECT_EQ(refresh_runtime_tools_from(roots, data), 0u);
    EXPECT_EQ(log_lines().size(), 5u);
}

TEST_F(ToolRefresh, DecisionRule) {
    put_all_sources();
    ASSERT_EQ(refresh_runtime_tools_from(roots, data), 5u);
    // ffmpeg: an empty copy, however new. deno and yt-dlp: another size, not
    // older. zstd: a newer source of the same size.
    put(data / "ffmpeg" / exe("ffmpeg"), "", now);
    // The copy is newer than its 24-hour-old source, so the differing size alone makes deno be
    // copied again.
    put(data / "bin" / exe("deno"), "a longer local copy", now);
    // The same state as deno, but with compare_size false the size is ignored and the newer local
    // copy stays.
    put(data / "bin" / exe("yt-dlp"), "a longer local copy", now);
    // The earlier copy took over the time now - 24h, so a source dated now - 1h is newer although
    // its text is unchanged.
    put(resource / "bin" / exe("zstd"), "tool " + exe("zstd"), now - 1h);
    // The first refresh left five lines; the comparison below starts after them.
    const auto before = log_lines().size();

    EXPECT_EQ(refresh_runtime_tools_from(roots, data), 3u);
    const auto lines = log_lines();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end()),
              (std::vector<std::string>{refreshed_line("ffmpeg", exe("ffmpeg"), resource),
                                        refreshed_line("bin", exe("deno"), resource),
                                        refreshed_line("bin", exe("zstd"), resource)}));
    EXPECT_EQ(read_text(data / "bin" / exe("yt-dlp")), "a longer local copy");
    EXPECT_EQ(read_text(data / "bin" / exe("deno")), "tool " + exe("deno"));
}

TEST_F(ToolRefresh, SourceIsTheFirstRootWithANonEmptyFileAndMissingToolsAreSkipped) {
    put(resource / "ffmpeg" / exe("ffmpeg"), "", now - 1h);
    put(exe_up / "ffmpeg" / exe("ffmpeg"), "from _up_", now - 1h);
    std::filesystem::create_directories(resource / "bin" / exe("deno"));  // a folder is no tool
    // The empty file in resource is passed over, exe has no ffmpeg, and exe/_up_ supplies it. The
    // four other tools have no usable source; they add neither to the count nor to the log.
    EXPECT_EQ(refresh_runtime_tools_from(roots, data), 1u);
    EXPECT_EQ(log_lines(), (std::vector<std::string>{refreshed_line("ffmpeg", exe("ffmpeg"), exe_up)}));
    EXPECT_EQ(read_text(data / "ffmpeg" / exe("ffmpeg")), "from _up_");
}

TEST_F(ToolRefresh, FailuresAreLoggedPerToolAndTheRestGoesOn) {
    put_all_sources();
    // ffprobe's target is a folder with contents, which the copy cannot replace.
    const auto blocked = data / "ffmpeg" / exe("ffprobe");
    // The inner folder keeps the target from being empty.
    std::filesystem::create_directories(blocked / "inside");
    EXPECT_EQ(refresh_runtime_tools_from(roots, data), 4u);
    const auto lines = log_lines();
    // Four copies and one failure make five lines. ffprobe is second in the table, so its failure
    // is lines[1], and zstd at lines[4] shows that the later tools were still handled.
    ASSERT_EQ(lines.size(), 5u);
    const std::string failure = "[shell] runtime: copying " + (resource / "ffmpeg" / exe("ffprobe")).string() + " to " +
                                blocked.string() + " failed: ";
    EXPECT_TRUE(lines[1].starts_with(failure)) << lines[1];
    EXPECT_TRUE(lines[1].ends_with(")")) << lines[1];
    EXPECT_EQ(lines[4], refreshed_line("bin", exe("zstd"), resource));
    // A failed copy must not leave its partial file behind either.
    EXPECT_FALSE(std::filesystem::exists(blocked.string() + ".copying"));
    EXPECT_TRUE(std::filesystem::is_directory(blocked / "inside"));
}

TEST_F(ToolRefresh, ToolFolderThatCannotBeCreated) {
    put_all_sources();
    std::filesystem::create_directories(data);
    write_text(data / "bin", "a file where the folder belongs");
    // Both ffmpeg tools are copied, while the three bin tools have no folder to go to. That gives
    // 2 + 3 = 5 log lines, and lines[2] belongs to deno, the first bin tool.
    EXPECT_EQ(refresh_runtime_tools_from(roots, data), 2u);
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(lines[2].starts_with("[shell] runtime: could not create " + (data / "bin").string() + ": ")) << lines[2];
    EXPECT_TRUE(lines[2].ends_with(")")) << lines[2];
}

TEST_F(ToolRefresh, ToolsComeOnlyFromTheProgramsOwnFolders) {
    // Whatever folder the program is started from may hold files of anyone's
    // choosing; none of them may end up first on the backend's PATH.
    const auto current = dir / "a" / "b" / "c";
    // Covers the current folder, its _up_ folder and the folder three levels above it.
    for (const auto& folder : {current, current / "_up_", dir.path()}) {
        put(folder / "ffmpeg" / exe("ffmpeg"), "planted", now);
    }
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(current);
    const auto found = tool_source_roots(framework::PathResolver("com.example.q"));
    const unsigned copied = refresh_runtime_tools_from(found, data);
    // The current folder belongs to the whole process, so it is put back before any check and
    // before the fixture's folder goes away.
    std::filesystem::current_path(previous);

    const auto exe_folder = platform::executable_folder().value();
    // The resource root and the program's own folder are the same here, so that folder is listed
    // twice.
    EXPECT_EQ(found, (std::vector<path>{exe_folder, exe_folder, exe_folder / "_up_"}));
    EXPECT_EQ(copied, 0u);
    EXPECT_FALSE(std::filesystem::exists(data / "ffmpeg" / exe("ffmpeg")));
}

}  // namespace
}  // namespace quorvel::backend
