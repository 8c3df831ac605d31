/*
 * Checks the one-line JSON message that carries a start's arguments and working folder to the copy
 * already running. Most tests send a `HandOver` through `hand_over_line`, cut off the final
 * newline and give the rest to `parse_hand_over`, which expects the line without it. Valid text
 * must come back unchanged, ill-formed bytes come back replaced, and whatever would exceed the
 * limit is left out.
 */
#include "platform/hand_over.hpp"

#include <gtest/gtest.h>

namespace quorvel::platform {
namespace {

TEST(HandOverMessage, GoesBackAndForthAndMalformedLinesAreDropped) {
    // The last argument holds a quote and a newline. Both must be escaped, since a bare newline
    // would end the message early.
    const HandOver sent{{"quorvel", "--file", "caf\xC3\xA9 \"x\"\n"}, "/home/u"};
    const std::string line = hand_over_line(sent);
    ASSERT_EQ(line.back(), '\n');
    const auto back = parse_hand_over(std::string_view(line).substr(0, line.size() - 1));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->args, sent.args);
    EXPECT_EQ(back->working_dir, sent.working_dir);

    // Nested 100,000 levels deep: a parser that recurses once per level could run out of stack
    // here instead of refusing the text.
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    const std::string malformed[] = {
        R"({"cwd": 5})",           R"({"args": [], "cwd": 5})",  R"({"args": 5, "cwd": ""})",
        R"({"args": "x", "cwd": ""})", R"({"args": ["a", 1], "cwd": ""})", R"({"args": [null], "cwd": ""})",
        R"({"args": []})",         R"({"cwd": ""})",             R"({"args": [], "cwd": null})",
        R"([])",                   R"("x")",                     "null",
        "{",                       "",                           "\xFF\xFE",
        deep,
    };
    // Both fields must be there with the right types, down to each argument; one wrong element
    // drops the whole message. The printed text is cut to 40 bytes because of the deeply nested
    // case.
    for (const auto& text : malformed) EXPECT_FALSE(parse_hand_over(text).has_value()) << text.substr(0, 40);
}

TEST(HandOverMessage, ValidTextTravelsByteForByte) {
    const HandOver sent{{"quorvel", "caf\xC3\xA9", "a\tb"}, "/home/u"};
    EXPECT_EQ(hand_over_line(sent), "{\"args\":[\"quorvel\",\"caf\xC3\xA9\",\"a\\tb\"],\"cwd\":\"/home/u\"}\n");
}

TEST(HandOverMessage, BytesThatAreNotUtf8AreSentReplaced) {
    // A file or folder name on Linux is any bytes; the running copy still
    // has to be reached.
    const std::string replaced = "\xEF\xBF\xBD";
    struct Case {
        HandOver sent;
        HandOver received;
    };
    // One replacement character stands for each broken sequence, not for each byte: FF FE gives
    // two, while the three bytes of a cut-short four-byte character give one. The rule holds for
    // the folder as well as the arguments.
    const Case cases[] = {
        {{{"quorvel", "/tmp/clip-\xFF\xFE.mp4"}, "/home/u"},
         {{"quorvel", "/tmp/clip-" + replaced + replaced + ".mp4"}, "/home/u"}},
        {{{"quorvel"}, "/home/caf\xE9"}, {{"quorvel"}, "/home/caf" + replaced}},
        {{{"\xC3"}, "\xF0\x9F\x8E"}, {{replaced}, replaced}},
    };
    for (const auto& c : cases) {
        std::string line;
        // JSON writers may throw on ill-formed UTF-8, and an exception here would mean that
        // nothing is sent.
        ASSERT_NO_THROW(line = hand_over_line(c.sent)) << c.sent.working_dir;
        const auto back = parse_hand_over(std::string_view(line).substr(0, line.size() - 1));
        ASSERT_TRUE(back.has_value()) << line;
        EXPECT_EQ(back->args, c.received.args);
        EXPECT_EQ(back->working_dir, c.received.working_dir);
    }
}

// The line never outgrows what the running copy reads: what does not fit is
// left out from the first argument that does not fit on, then the folder.
TEST(HandOverMessage, TheLineFitsTheLimit) {
    struct Case {
        const char* note;
        HandOver sent;
        std::size_t limit;
        HandOver received;
    };
    const std::string big(200, 'x');
    // The limit counts the whole line with its newline. `{"args":["quorvel","a"],"cwd":"/w"}` is
    // 35 bytes, so 36 is an exact fit and 35 costs the last argument. The empty frame takes 21. In
    // the row with `big`, "b" would fit but goes too, so the arguments received are a prefix of
    // those sent, without gaps. Ten newlines count as twenty bytes because each is escaped.
    const Case cases[] = {
        {"all fits", {{"quorvel", "a"}, "/w"}, 64, {{"quorvel", "a"}, "/w"}},
        {"exactly fits", {{"quorvel", "a"}, "/w"}, 36, {{"quorvel", "a"}, "/w"}},
        {"one byte short", {{"quorvel", "a"}, "/w"}, 35, {{"quorvel"}, "/w"}},
        {"a long argument and those after it go", {{"quorvel", big, "b"}, "/w"}, 100, {{"quorvel"}, "/w"}},
        {"the folder goes when it alone is too long", {{"quorvel"}, big}, 100, {{"quorvel"}, ""}},
        {"nothing fits but the frame", {{big}, big}, 21, {{}, ""}},
        {"escapes count as sent", {{"quorvel", std::string(10, '\n')}, "/w"}, 40, {{"quorvel"}, "/w"}},
    };
    for (const auto& c : cases) {
        const std::string line = hand_over_line(c.sent, c.limit);
        EXPECT_LE(line.size(), c.limit) << c.note;
        ASSERT_EQ(line.back(), '\n') << c.note;
        const auto back = parse_hand_over(std::string_view(line).substr(0, line.size() - 1));
        ASSERT_TRUE(back.has_value()) << c.note << ": " << line;
        EXPECT_EQ(back->args, c.received.args) << c.note;
        EXPECT_EQ(back->working_dir, c.received.working_dir) << c.note;
    }
    // A start with 1.5 MB of arguments reaches the running copy by default.
    const HandOver large{{"quorvel", std::string(1'500'000, 'a')}, "/home/u"};
    EXPECT_LE(hand_over_line(large).size(), kHandOverLimit);
}

}  // namespace
}  // namespace quorvel::platform
