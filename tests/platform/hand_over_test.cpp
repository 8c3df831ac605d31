#include "platform/hand_over.hpp"

#include <gtest/gtest.h>

namespace quorvel::platform {
namespace {

TEST(HandOverMessage, GoesBackAndForthAndMalformedLinesAreDropped) {
    const HandOver sent{{"quorvel", "--file", "caf\xC3\xA9 \"x\"\n"}, "/home/u"};
    const std::string line = hand_over_line(sent);
    ASSERT_EQ(line.back(), '\n');
    const auto back = parse_hand_over(std::string_view(line).substr(0, line.size() - 1));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->args, sent.args);
    EXPECT_EQ(back->working_dir, sent.working_dir);

    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    const std::string malformed[] = {
        R"({"cwd": 5})",           R"({"args": [], "cwd": 5})",  R"({"args": 5, "cwd": ""})",
        R"({"args": "x", "cwd": ""})", R"({"args": ["a", 1], "cwd": ""})", R"({"args": [null], "cwd": ""})",
        R"({"args": []})",         R"({"cwd": ""})",             R"({"args": [], "cwd": null})",
        R"([])",                   R"("x")",                     "null",
        "{",                       "",                           "\xFF\xFE",
        deep,
    };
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
    const Case cases[] = {
        {{{"quorvel", "/tmp/clip-\xFF\xFE.mp4"}, "/home/u"},
         {{"quorvel", "/tmp/clip-" + replaced + replaced + ".mp4"}, "/home/u"}},
        {{{"quorvel"}, "/home/caf\xE9"}, {{"quorvel"}, "/home/caf" + replaced}},
        {{{"\xC3"}, "\xF0\x9F\x8E"}, {{replaced}, replaced}},
    };
    for (const auto& c : cases) {
        std::string line;
        ASSERT_NO_THROW(line = hand_over_line(c.sent)) << c.sent.working_dir;
        const auto back = parse_hand_over(std::string_view(line).substr(0, line.size() - 1));
        ASSERT_TRUE(back.has_value()) << line;
        EXPECT_EQ(back->args, c.received.args);
        EXPECT_EQ(back->working_dir, c.received.working_dir);
    }
}

}  // namespace
}  // namespace quorvel::platform
