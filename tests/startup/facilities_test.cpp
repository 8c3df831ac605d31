#include "startup/facilities.hpp"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "framework/fake_webview.hpp"
#include "platform/single_instance.hpp"
#include "support/fake_opener.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::startup {
namespace {

using Json = nlohmann::ordered_json;
using Answer = std::pair<bool, Json>;

TEST(ShellOpen, AddressRule) {
    const std::pair<std::string, bool> cases[] = {
        {"https://ab", true},           {"https://a", false},           {"http://example.com/x", true},
        {"HTTPS://example.com", false}, {"file:///etc/passwd", false},  {"ftp://example.com", false},
        {"mailto:ab", true},            {"mailto:a", false},            {"tel:12", true},
        {"javascript:alert(1)", false}, {"", false},                    {" https://example.com", false},
        {"https://", false},            {"https://-x", false},          {"http:/ab", false},
        {"httpss://ab", false},         {"tel:_-", true},               {"mailto:a b", true},
        {"https://a\nb", false},        {"https://a\rb", false},        {"https://ab\n", true},
        {"https://a\tb", true},         {"https://a\xC3\xA9", true},    {"https://\xC3\xA9x", false},
        {"tel:9\n", false},             {std::string("https://a\0b", 11), true},
        {"mailto:https://ab", true},    {"tel:", false},                {"Mailto:ab", false},
    };
    for (const auto& [address, allowed] : cases) EXPECT_EQ(shell_open_allows(address), allowed) << address;
}

TEST(ShellOpen, LongAddressesAreJudgedWithoutExhaustingTheStack) {
    const std::string body(100'000, 'a');
    const std::pair<std::string, bool> cases[] = {
        {"https://" + body, true},
        {"https://x" + std::string(100'000, '/'), true},
        {"https://" + std::string(100'000, '-'), false},
        {"mailto:" + body + "\n", true},
        {"ftp://" + body, false},
    };
    for (const auto& [address, allowed] : cases) EXPECT_EQ(shell_open_allows(address), allowed) << address.substr(0, 12);
}

// Runs calls against the given facility inside a running application.
std::vector<Answer> call_facility(std::unique_ptr<framework::Plugin> facility, testing::FakeBackend& backend,
                                  const std::vector<std::pair<std::string, Json>>& calls) {
    std::vector<Answer> answers;
    framework::AppBuilder builder;
    builder.plugin(std::move(facility)).setup([&](framework::AppHandle app) -> std::optional<std::string> {
        framework::WindowConfig entry;
        entry.label = "main";
        (void)app.create_window(entry, {});
        for (const auto& [name, args] : calls) {
            app.dispatch(name, args, [&](bool ok, Json value) { answers.emplace_back(ok, std::move(value)); });
        }
        return std::nullopt;
    });
    framework::ApplicationContext context;
    context.config.identity.identifier = "org.example.facilities";
    builder.run(context, backend);
    return answers;
}

TEST(ShellOpen, HandsTheAddressToTheDesktopAsOneArgument) {
    test::FakeOpener opener;
    testing::FakeBackend backend;
    const auto answers = call_facility(shell_open_facility(), backend,
                                       {{"shell/open", {{"path", "https://example.com/a b;$(id)"}}},
                                        {"shell/open", {{"path", "file:///etc/passwd"}}},
                                        {"shell/open", Json::object()}});
    EXPECT_EQ(opener.recorded(), "https://example.com/a b;$(id)|");
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0], Answer(true, nullptr));
    EXPECT_EQ(answers[1],
              Answer(false, R"(Scoped command argument at position 0 was found, but failed regex validation ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)"));
    EXPECT_EQ(answers[2].first, false);

    opener.remove_from_path();
    testing::FakeBackend second;
    const auto missing = call_facility(shell_open_facility(), second, {{"shell/open", {{"path", "https://ab"}}}});
    EXPECT_EQ(missing.at(0), Answer(false, "No such file or directory (os error 2)"));

    // Links with target _blank reach the same facility from every page.
    auto facility = shell_open_facility();
    ASSERT_EQ(facility->document_start_scripts().size(), 1u);
    EXPECT_NE(facility->document_start_scripts()[0].find("_blank"), std::string::npos);
}

TEST(DialogOpen, PassesTheOptionsAndAnswersThePathOrNull) {
    testing::FakeBackend chosen;
    chosen.dialog_answer = {"/home/user/Videos"};
    const Json options = {{"directory", true}, {"multiple", false}, {"defaultPath", "/home/user"}, {"title", "Pick"}};
    auto answers = call_facility(dialog_facility(), chosen, {{"dialog/open", Json{{"options", options}}}});
    EXPECT_EQ(answers.at(0), Answer(true, "/home/user/Videos"));
    ASSERT_TRUE(chosen.dialog_options.has_value());
    EXPECT_TRUE(chosen.dialog_options->directory);
    EXPECT_EQ(chosen.dialog_options->default_path, "/home/user");
    EXPECT_EQ(chosen.dialog_options->title, "Pick");

    testing::FakeBackend cancelled;
    answers = call_facility(dialog_facility(), cancelled, {{"dialog/open", {{"directory", true}}},
                                                           {"dialog/message", Json::object()}});
    EXPECT_EQ(answers.at(0), Answer(true, nullptr));
    EXPECT_EQ(answers.at(1), Answer(false, "Command message not found"));
}

TEST(SingleInstance, ASecondCopyHandsOverToTheRunningOne) {
    const std::string key = "org.example.single." + std::to_string(::getpid());
    auto first = platform::claim_single_instance(key, {});
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<platform::InstanceClaim>>(first));
    std::promise<platform::HandOver> received;
    std::get<0>(first)->start_receiving([&](const platform::HandOver& hand_over) { received.set_value(hand_over); });

    auto second = platform::claim_single_instance(key, {{"quorvel", "--file", "x"}, "/tmp"});
    EXPECT_TRUE(std::holds_alternative<platform::HandedOver>(second));
    const auto hand_over = received.get_future().get();
    EXPECT_EQ(hand_over.args, (std::vector<std::string>{"quorvel", "--file", "x"}));
    EXPECT_EQ(hand_over.working_dir, "/tmp");

    // Once the running copy is gone, the next one runs as the running copy.
    first = platform::HandedOver{};
    auto third = platform::claim_single_instance(key, {});
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<platform::InstanceClaim>>(third));
}

TEST(SingleInstance, AHolderWithoutReceivingEndLetsTheNewCopyStart) {
    const std::string key = "org.example.unreachable." + std::to_string(::getpid());
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_NE(runtime, nullptr);
    const auto lock = std::filesystem::path(runtime) / (key + "-" + std::to_string(::getuid()) + ".lock");
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(std::holds_alternative<platform::Unreachable>(platform::claim_single_instance(key, {})));
    ::close(fd);
}

TEST(FocusExistingInstance, ShowsWindowMain) {
    testing::FakeBackend backend;
    framework::AppBuilder builder;
    builder.setup([&](framework::AppHandle app) -> std::optional<std::string> {
        focus_existing_instance(app, {}, {});  // no window yet: nothing happens
        framework::WindowConfig entry;
        entry.label = "main";
        entry.visible = false;
        (void)app.create_window(entry, {});
        focus_existing_instance(app, {"ignored"}, "/ignored");
        EXPECT_TRUE(app.get_window("main")->is_visible());
        return std::nullopt;
    });
    framework::ApplicationContext context;
    builder.run(context, backend);
}

}  // namespace
}  // namespace quorvel::startup
