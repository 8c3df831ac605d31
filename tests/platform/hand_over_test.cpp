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

}  // namespace
}  // namespace quorvel::platform
