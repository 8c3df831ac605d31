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
        const auto call = parse_bridge_message(c.body, "k");
        ASSERT_EQ(call.has_value(), c.call) << c.note;
        if (call) {
            EXPECT_EQ(call->refusal, c.refusal) << c.note;
        }
    }
}

TEST(PageBridge, AnswersAndEventsWithBytesThatAreNotUtf8StillSerialise) {
    const std::string folder = "/home/u/Schreibtisch-\xff\xfe";
    EXPECT_EQ(page_text(folder), "/home/u/Schreibtisch-\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(page_json(nlohmann::ordered_json{{"path", folder}}), "{\"path\":\"/home/u/Schreibtisch-\xEF\xBF\xBD\xEF\xBF\xBD\"}");
    EXPECT_NE(event_delivery_script(7, {{"path", folder}}).find("\xEF\xBF\xBD\xEF\xBF\xBD"), std::string::npos);
}

}  // namespace
}  // namespace quorvel::framework
