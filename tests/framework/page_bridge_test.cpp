/*
 * Checks how parse_bridge_message sorts what a page sends, and how text that is not UTF-8 is made
 * fit to go back. A message ends in one of three ways: no value when the key is wrong or the JSON
 * is broken, a call carrying a refusal when only its arguments are unacceptable, or a call with
 * usable arguments.
 */
#include "framework/page_bridge.hpp"

#include <gtest/gtest.h>

namespace quorvel::framework {
namespace {

TEST(PageBridge, ReadsTheTextsAPageCanSend) {
    struct Case {
        std::string body;
        bool call;
        std::optional<std::string> refusal;
        std::string note;
    };
    // The refusal names the command, so `cmd` has to be read even when the arguments hold a bad
    // text.
    const std::string lone = "invalid args for command `c`: a text holds an unpaired surrogate";
    const std::vector<Case> cases = {
        {R"({"key":"k","cmd":"c","args":{"a":"\ud83c\udfac"}})", true, std::nullopt, "a pair is one character"},
        {R"({"key":"k","cmd":"c","args":{"a":"\ud800"}})", true, lone, "a lone high half"},
        {R"({"key":"k","cmd":"c","args":{"a":"x\udc00y"}})", true, lone, "a lone low half"},
        {R"({"key":"k","cmd":"c","args":{"a":"\udc00\ud800"}})", true, lone, "halves in the wrong order"},
        {R"({"key":"k","cmd":"c","args":{"a":"\\ud800"}})", true, std::nullopt, "an escaped backslash, not an escape"},
        {R"({"key":"guess","cmd":"c","args":{"a":"\ud800"}})", false, std::nullopt, "a wrong key stays unanswered"},
        {R"({"key":"k","cmd":"c","args":{"a":"\ud800)", false, std::nullopt, "broken JSON"},
    };
    for (const auto& c : cases) {
        // The bodies are raw strings, so the parser receives the backslash escapes themselves and
        // not the characters they stand for.
        const auto call = parse_bridge_message(c.body, "k");
        ASSERT_EQ(call.has_value(), c.call) << c.note;
        if (call) {
            EXPECT_EQ(call->refusal, c.refusal) << c.note;
        }
    }
}

// Alternates arrays and objects so that both count towards the depth: three levels give
// [{"a":[0]}]. Closing runs from the innermost level outwards, and the index parity picks the
// bracket that matches.
std::string nested_args(std::size_t levels) {
    std::string text;
    for (std::size_t i = 0; i < levels; ++i) text += i % 2 == 0 ? "[" : "{\"a\":";
    text += "0";
    for (std::size_t i = levels; i-- > 0;) text += i % 2 == 0 ? "]" : "}";
    return R"({"key":"k","cmd":"c","args":)" + text + "}";
}

TEST(PageBridge, ArgumentsNestedTooDeeplyAreRefusedWithoutBuildingThem) {
    const std::string refusal =
        "invalid args for command `c`: the arguments are nested more than " + std::to_string(kMaxArgsDepth) +
        " levels deep";
    struct Case {
        std::size_t levels;
        bool refused;
    };
    // The limit itself is still accepted and one level more is refused; the huge depth must come
    // back as an ordinary refusal too.
    for (const Case c : {Case{kMaxArgsDepth, false}, Case{kMaxArgsDepth + 1, true}, Case{100'000, true}}) {
        const auto call = parse_bridge_message(nested_args(c.levels), "k");
        ASSERT_TRUE(call.has_value()) << c.levels;
        if (c.refused) {
            EXPECT_EQ(call->refusal, refusal) << c.levels;
        } else {
            EXPECT_EQ(call->refusal, std::nullopt) << c.levels;
            // Level 0 is an array, so that is the outermost type of the accepted arguments.
            EXPECT_TRUE(call->args.is_array()) << c.levels;
        }
    }
    // The key test comes first: a deep message with the wrong key stays unanswered.
    EXPECT_FALSE(parse_bridge_message(nested_args(100'000), "other").has_value());
    // So does the surrogate mend, which reads the text a second time.
    const auto mended = parse_bridge_message(nested_args(100'000).insert(29, R"("\ud800",)"), "k");
    // The text before the arguments is 28 characters long, so index 29 lies just inside the outer
    // bracket and the lone surrogate becomes the first element. The message is then both too deep
    // and badly encoded, and either refusal will do.
    ASSERT_TRUE(mended.has_value());
    EXPECT_TRUE(mended->refusal.has_value());
}

TEST(PageBridge, AnswersAndEventsWithBytesThatAreNotUtf8StillSerialise) {
    const std::string folder = "/home/u/Schreibtisch-\xff\xfe";
    // Neither 0xFF nor 0xFE can occur in UTF-8. Each is replaced by its own U+FFFD, the bytes EF
    // BF BD, so two bad bytes give two replacements.
    EXPECT_EQ(page_text(folder), "/home/u/Schreibtisch-\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(page_json(nlohmann::ordered_json{{"path", folder}}), "{\"path\":\"/home/u/Schreibtisch-\xEF\xBF\xBD\xEF\xBF\xBD\"}");
    EXPECT_NE(event_delivery_script(7, {{"path", folder}}).find("\xEF\xBF\xBD\xEF\xBF\xBD"), std::string::npos);
}

}  // namespace
}  // namespace quorvel::framework
