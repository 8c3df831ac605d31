#include "downloads/startup_log.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "support/temp_dir.hpp"
#include "support/waits.hpp"

namespace quorvel::downloads {
namespace {

const std::string R = "\xC2\xAB" "redacted" "\xC2\xBB";

TEST(RedactLogLine, TokensAndKeyValues) {
    const std::pair<std::string, std::string> cases[] = {
        // Token prefixes: 3 characters after the prefix stay, 4 or more go.
        {"key AIzaSyD1234 end\n", "key " + R + " end\n"},
        {"key AIzaabc end\n", "key AIzaabc end\n"},
        {"gsk_abcd ghp_abcd gho_abcd\n", R + " " + R + " " + R + "\n"},
        {"ghs_1234.x ghu_a-b_c\n", R + " " + R + "\n"},
        {"hf_abcd sk-proj-abcd xai-abcd\n", R + " " + R + " " + R + "\n"},
        {"hf_abc sk-abc xai-abc\n", "hf_abc sk-abc xai-abc\n"},
        {"mysk-abcdef\n", "mysk-abcdef\n"},         // inside a word: not a token start
        {"(sk-abcdef)\n", "(" + R + ")\n"},
        {"sk-ab\xC3\xA9" "cdef\n", "sk-ab\xC3\xA9" "cdef\n"},  // the run ends at a non-token character
        // Bearer: the usual spellings stay, any other goes with its token.
        {"Authorization: Bearer abcdefghij0123456789\n", "Authorization: Bearer " + R + "\n"},
        {"Authorization: bearer abcdefghij0123456789\n", "Authorization: bearer " + R + "\n"},
        {"Authorization: BEARER abcdefghij0123456789\n", "Authorization: " + R + "\n"},
        {"Authorization: Bearer abc\n", "Authorization: Bearer abc\n"},
        // Key values: 6 bytes or more go, except the word bearer.
        {"password=hunter22\n", "password=" + R + "\n"},
        {"token: abc\n", "token: abc\n"},
        {"token: abcdef\n", "token: " + R + "\n"},
        {"token: BeArEr\n", "token: BeArEr\n"},
        {"{\"api_key\": \"0123456789\"}\n", "{\"api_key\": \"" + R + "\"}\n"},
        {"'secret_key'='abcdefgh',next\n", "'secret_key'='" + R + "',next\n"},
        {"my_token=abcdefgh\n", "my_token=" + R + "\n"},
        {"API-KEY\t=\tabcdefgh rest\n", "API-KEY\t=\t" + R + " rest\n"},
        {"access_key abcdefgh\n", "access_key abcdefgh\n"},  // no ":" or "=": not a key
        {"auth_token", "auth_token"},
        {"password=abcdefgh\r\n", "password=" + R + "\r\n"},
        {"", ""},
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(redact_log_line(line), expected) << line;
}

TEST(RedactLogLine, RestartsAfterEachReplacement) {
    EXPECT_EQ(redact_log_line("a sk-aaaaaa b ghp_bbbbbbbb c Bearer cccccccc\n"),
              "a " + R + " b " + R + " c Bearer " + R + "\n");
}

TEST(RedactLogLine, LongLinesTakeTimeInProportionToTheirLength) {
    // 60,000 tokens and 60,000 secret values on one line: each replacement
    // must not cost a pass over the whole line again.
    std::string line, expected;
    for (int i = 0; i < 60000; ++i) {
        line += "sk-abcdefgh Bearer 0123456789 token=abcdefgh ";
        expected += R + " Bearer " + R + " token=" + R + " ";
    }
    line += "\n";
    expected += "\n";
    const auto started = std::chrono::steady_clock::now();
    const std::string redacted = redact_log_line(line);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(redacted, expected);
    // Linear work is well under a second even in a sanitizer build; starting
    // over after each replacement takes minutes already for a third of this
    // line: far longer than a hang's time, the only bound here.
    EXPECT_LT(took, test::kHangLimit);
}

TEST(StartupReport, LayoutForPresentMissingEmptyAndInvalidFiles) {
    test::TempDir dir;
    EXPECT_EQ(build_startup_report(dir.path(), "0.2.2", "linux"),
              "Quorvel startup logs\nversion: 0.2.2\nos: linux\napp_dir: " + dir.path().string() +
                  "\n\n===== error.log =====\n(unavailable: No such file or directory (os error 2))\n\n"
                  "===== backend-stderr.log =====\n(unavailable: No such file or directory (os error 2))\n\n");

    test::write_text(dir / "error.log", "first token=abcdefgh\nbad \xFF byte\nno end");
    test::write_text(dir / "backend-stderr.log", "");
    EXPECT_EQ(build_startup_report(dir.path(), "0.2.2", "linux"),
              "Quorvel startup logs\nversion: 0.2.2\nos: linux\napp_dir: " + dir.path().string() +
                  "\n\n===== error.log =====\nfirst token=" + R + "\nbad \xEF\xBF\xBD byte\nno end\n\n"
                  "===== backend-stderr.log =====\n\n\n");

    test::write_text(dir / "backend-stderr.log", "[shell] line\n");
    const auto report = build_startup_report(dir.path(), "0.2.2", "linux");
    EXPECT_TRUE(report.ends_with("===== backend-stderr.log =====\n[shell] line\n\n\n")) << report;
}

// A log the backend has filled for months: the report carries its start and
// its end, where the startup lines are, and says how much lies between.
TEST(StartupReport, AHugeLogIsCarriedByItsStartAndItsEnd) {
    test::TempDir dir;
    const auto log = dir / "backend-stderr.log";
    const std::string first = "[shell] first start token=abcdefgh\n";
    const std::string last = "[shell] latest start\n";
    test::write_text(log, first);
    std::filesystem::resize_file(log, 64 * 1024 * 1024);  // a hole reads as NULs: no line ends
    {
        std::ofstream out(log, std::ios::binary | std::ios::app);
        out << "\n" << last;
    }
    const auto size = std::filesystem::file_size(log);

    const auto report = build_startup_report(dir.path(), "0.2.2", "linux");

    ASSERT_LT(report.size(), 4096u) << "a report of " << report.size() << " bytes";
    const std::string section = "===== backend-stderr.log =====\n";
    ASSERT_NE(report.find(section), std::string::npos);
    EXPECT_EQ(report.substr(report.find(section)),
              section + "[shell] first start token=" + R + "\n----- " + std::to_string(size - first.size() - last.size()) +
                  " bytes left out here -----\n" + last + "\n\n");
}

}  // namespace
}  // namespace quorvel::downloads
