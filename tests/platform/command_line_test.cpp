/*
 * Compares the command lines built for Windows programs with exact expected text, so a change in
 * quoting shows up without starting anything.
 */
#include "platform/command_line.hpp"

#include <gtest/gtest.h>

namespace quorvel::platform {
namespace {

// A blank, a tab, a quote or an empty argument brings on quoting. Backslashes need care only in a
// run that ends at a quote: one before an inner quote is written as 2 + 1 = 3, and two at the end
// become four before the closing quote.
TEST(CommandLine, QuotesOnlyWhatTheSplittingRulesWouldChange) {
    struct Case {
        const char* argument;
        const char* written;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"tab\there", "\"tab\there\""},
        {"C:\\Program Files\\x", "\"C:\\Program Files\\x\""},
        {"C:\\no\\blank\\", "C:\\no\\blank\\"},              // backslashes alone are taken literally
        {"a\"b", "\"a\\\"b\""},                               // a quote is escaped
        {"a\\\"b", "\"a\\\\\\\"b\""},                         // its backslashes doubled, plus one
        {"ends with\\", "\"ends with\\\\\""},                 // a trailing backslash before the closing quote
        {"ends with\\\\", "\"ends with\\\\\\\\\""},
        {"mid\\\\dle x", "\"mid\\\\dle x\""},                 // not before a quote: unchanged
        {"caf\xC3\xA9", "caf\xC3\xA9"},
    };
    for (const auto& c : cases) EXPECT_EQ(quote_windows_argument(c.argument), c.written) << c.argument;
}

TEST(CommandLine, ProgramQuotedArgumentsQuotedRawArgumentsAsTheyStand) {
    EXPECT_EQ(windows_command_line("C:\\a b\\app.exe", {"/P", "x y"}, {"/QUORVELAPPDIR=\"C:\\d x\""}),
              "\"C:\\a b\\app.exe\" /P \"x y\" /QUORVELAPPDIR=\"C:\\d x\"");
    // The program is quoted even with no blank in it. The raw argument has its quotes in the
    // middle, where the usual rules would have escaped them.
    EXPECT_EQ(windows_command_line("explorer", {}, {"/select,\"C:\\f.txt\""}), "\"explorer\" /select,\"C:\\f.txt\"");
    EXPECT_EQ(windows_command_line("taskkill", {"/T", "/F", "/PID", "42"}, {}), "\"taskkill\" /T /F /PID 42");
}

}  // namespace
}  // namespace quorvel::platform
