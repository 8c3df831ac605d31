// The embed step as the build runs it: the real tool over a small build
// folder, with its cache folder, run again and again.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "framework/asset_server.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::tools {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::TempDir;
using test::write_text;

// Runs the tool; its exit code and what it printed.
std::pair<int, std::string> embed(const fs::path& dist, const fs::path& output, const fs::path& cache) {
    // Single quotes keep paths with spaces whole; the paths themselves must hold no single quote.
    // Error output joins the normal output, so a failed check can print both.
    const std::string command = std::string("'") + QUORVEL_EMBED_TOOL + "' '" + dist.string() + "' '" +
                                output.string() + "' '" + cache.string() + "' 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {-1, ""};
    std::string printed;
    char buffer[512];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) printed.append(buffer, n);
    const int status = ::pclose(pipe);
    // A tool ended by a signal has no exit code and counts as -1, as does a pipe that could not be
    // opened.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, printed};
}

std::size_t cached_streams(const fs::path& cache) {
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(cache)) count += entry.path().extension() == ".br" ? 1 : 0;
    return count;
}

// Runs the tool five times over the same three folders and files, so each step starts from the
// table and cache the step before it left. The order of the steps is part of the test.
TEST(EmbedAssets, CompressesOnlyContentItHasNotSeen) {
    TempDir dir;
    const fs::path dist = dir / "dist", output = dir / "table.cpp", cache = dir / "cache";
    fs::create_directories(dist / "assets");
    write_text(dist / "index.html", "<!doctype html><script>boot()</script><script src=\"/assets/a.js\"></script>");
    write_text(dist / "assets/a.js", "export const a = 1;");
    std::string font;
    // 251 is prime and does not divide 7919, so the bytes run through all values from 0 to 250
    // before repeating, zero included. The largest product, 199999 * 7919, still fits in a 32-bit
    // int.
    for (int i = 0; i < 200000; ++i) font += static_cast<char>((i * 7919) % 251);
    write_text(dist / "font.ttf", font);

    // The summary needs to be only a part of what the tool prints. The stream count shows that
    // stale entries go: after a.js changes there are still 3 streams, not 4. Damaged streams are
    // made anew, yet the table stays as it was because the content is the same.
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* summary;
        bool table_rewritten;
        std::size_t streams_kept;
    } steps[] = {
        {"first run", [] {}, "3 files, 3 compressed, 0 from the cache", true, 3},
        {"nothing changed", [] {}, "3 files, 0 compressed, 3 from the cache, table unchanged", false, 3},
        {"one file changed", [&] { write_text(dist / "assets/a.js", "export const a = 2;"); },
         "3 files, 1 compressed, 2 from the cache", true, 3},
        {"a damaged stream in the cache",
         [&] {
             for (const auto& entry : fs::directory_iterator(cache)) write_text(entry.path(), "damaged");
         },
         "3 files, 3 compressed, 0 from the cache, table unchanged", false, 3},
        {"a file removed", [&] { fs::remove(dist / "font.ttf"); }, "2 files, 0 compressed, 2 from the cache", true,
         2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // Set an hour back, so a rewrite shows even where file times are coarse.
        if (fs::exists(output)) fs::last_write_time(output, fs::file_time_type::clock::now() - std::chrono::hours(1));
        // Read back rather than remembered, as the file system may round the time it was given.
        // Before the first run there is no table, and the default value stands in for its time.
        const auto before = fs::exists(output) ? fs::last_write_time(output) : fs::file_time_type{};
        const auto [code, printed] = embed(dist, output, cache);
        ASSERT_EQ(code, 0) << printed;
        EXPECT_NE(printed.find(step.summary), std::string::npos) << printed;
        EXPECT_EQ(fs::last_write_time(output) != before, step.table_rewritten);
        EXPECT_EQ(cached_streams(cache), step.streams_kept);
    }

    // What the table holds decodes, with the size it states, to the file.
    const std::string table = read_text(output);
    EXPECT_NE(table.find("\"/assets/a.js\"sv"), std::string::npos);
    // "export const a = 2;" has 19 characters, the same as the text it replaced.
    EXPECT_NE(table.find("}, 19},"), std::string::npos) << "the unpacked size of a.js";
    // The last step leaves two streams, and this loop does not know which is which. So each is
    // unpacked at both sizes, 74 for index.html and 19 for a.js, and has to match one of the
    // files.
    for (const auto& entry : fs::directory_iterator(cache)) {
        const std::string stream = read_text(entry.path());
        const auto html = framework::brotli_decompress(stream, 74);
        const auto js = framework::brotli_decompress(stream, 19);
        EXPECT_TRUE(html == read_text(dist / "index.html") || js == read_text(dist / "assets/a.js"));
    }
}

}  // namespace
}  // namespace quorvel::tools
