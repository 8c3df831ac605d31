/*
 * Checks the application framework against a fake webview backend, without a real window or event
 * loop. The first tests exercise the state registry and the lock wrapper on their own. The later
 * ones configure an AppBuilder, do their work inside the setup hook, and read the outcome of run,
 * which holds either an exit code or an error text. Cases that end the program run as death tests,
 * in a child process.
 */
#include "framework/app.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "framework/fake_webview.hpp"
#include "framework/guarded.hpp"

namespace quorvel::framework {
namespace {

using testing::FakeBackend;

ApplicationContext empty_context() {
    ApplicationContext context;
    context.config.identity = {"Test", "1.0.0", "org.example.test"};
    return context;
}

// What a dispatch callback received, kept so that it can be compared after run has returned.
struct Answer {
    bool ok = false;
    nlohmann::ordered_json value;
};

class EchoFacility final : public Plugin {
public:
    std::string name() const override { return "echo"; }
    // Returning false without resolving leaves the answer to the framework, which the dispatch
    // test expects to be a "not found" text.
    bool handle(const std::string& command, Invocation& invocation) override {
        if (command != "say") return false;
        invocation.resolve(invocation.args());
        return true;
    }
};

TEST(StateRegistry, LooksValuesUpByType) {
    StateRegistry registry;
    registry.manage(std::make_shared<int>(7));
    EXPECT_EQ(registry.get<int>(), 7);
    EXPECT_EQ(registry.try_get<double>(), nullptr);
    EXPECT_THROW(registry.get<double>(), MissingState);
}

// The duplicate is refused by type, not by value: both entries are int, and the second ends the
// process with code 101 instead of throwing.
TEST(StateRegistryDeathTest, SecondRegistrationOfATypeEndsTheProgram) {
    EXPECT_EXIT(
        {
            StateRegistry registry;
            registry.manage(std::make_shared<int>(1));
            registry.manage(std::make_shared<int>(2));
        },
        ::testing::ExitedWithCode(101), "already being managed");
}

TEST(Guarded, AHolderThatFailsLeavesTheLockBroken) {
    Guarded<int> value(1);
    try {
        // The lock is released by stack unwinding when the exception leaves this block, and that
        // is what marks the value as broken. A normal release doesn't, as the next test shows.
        auto lock = value.lock();
        *lock = 2;
        throw std::runtime_error("fault while holding");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(value.is_broken());
    EXPECT_THROW(value.lock(), BrokenLock);
    // try_lock reports the reason through this pointer instead of throwing, unlike lock above.
    Guarded<int>::TryFailure why{};
    EXPECT_FALSE(value.try_lock(&why).has_value());
    EXPECT_EQ(why, Guarded<int>::TryFailure::Broken);
}

TEST(Guarded, TryLockTellsBusyFromBroken) {
    Guarded<int> value(1);
    {
        // Held until the inner block ends; the try_lock after the block succeeds only because this
        // lock is gone by then.
        auto held = value.lock();
        Guarded<int>::TryFailure why{};
        EXPECT_FALSE(value.try_lock(&why).has_value());
        EXPECT_EQ(why, Guarded<int>::TryFailure::Busy);
    }
    EXPECT_TRUE(value.try_lock().has_value());
    EXPECT_FALSE(value.is_broken());
}

// Sends names through the invoke handler and the plugin and compares the texts that come back. A
// name with a slash goes to the plugin before it, so echo/shout reaches EchoFacility as "shout"
// and the error names only that part.
TEST(Dispatch, UnknownNamesGetTheFrameworkTexts) {
    FakeBackend backend;
    AppBuilder builder;
    builder.plugin(std::make_unique<EchoFacility>()).invoke_handler([](Invocation invocation) {
        // Matching is exact: "Known" and "known " with its trailing space both fall through. The
        // error text repeats the name unchanged, hence the two spaces in "Command known  not
        // found".
        if (invocation.command() != "known") return false;
        invocation.resolve("handled");
        return true;
    });
    std::map<std::string, Answer> answers;
    builder.setup([&](AppHandle app) -> std::optional<std::string> {
        for (const std::string name : {"known", "Known", "known ", "unknown", "echo/say", "echo/shout", "nope/say"}) {
            // The name is copied into the callback because the loop variable ends with its
            // iteration; answers outlives run and can be captured by reference.
            app.dispatch(name, {{"word", "hi"}}, [&answers, name](bool ok, nlohmann::ordered_json value) {
                answers[name] = {ok, std::move(value)};
            });
        }
        return std::nullopt;
    });
    ASSERT_EQ(std::get<int>(builder.run(empty_context(), backend)), 0);
    const std::map<std::string, std::pair<bool, nlohmann::ordered_json>> expected = {
        {"known", {true, "handled"}},
        {"Known", {false, "Command Known not found"}},
        {"known ", {false, "Command known  not found"}},
        {"unknown", {false, "Command unknown not found"}},
        {"echo/say", {true, {{"word", "hi"}}}},
        {"echo/shout", {false, "Command shout not found"}},
        {"nope/say", {false, "plugin nope not found"}},
    };
    for (const auto& [name, answer] : expected) {
        // Checked first because operator[] below would insert a default answer for a missing name
        // and hide that no callback came.
        ASSERT_EQ(answers.count(name), 1u) << name;
        EXPECT_EQ(answers[name].ok, answer.first) << name;
        EXPECT_EQ(answers[name].value, answer.second) << name;
    }
}

TEST(Run, TheLastWindowClosingEndsTheLoopWithZero) {
    FakeBackend backend;
    AppBuilder builder;
    std::vector<WindowEventKind> events;
    builder.on_window_event([&](const AppHandle&, webview::Window&, WindowEventKind kind) { events.push_back(kind); });
    builder.setup([&](AppHandle app) -> std::optional<std::string> {
        WindowConfig entry;
        entry.label = "main";
        auto made = app.create_window(entry, {});
        // Returning the text makes the setup step fail, which ends the program with code 101, so a
        // window that can't be made doesn't go unnoticed.
        if (auto* error = std::get_if<std::string>(&made)) return *error;
        EXPECT_EQ(backend.windows.front()->options().url, "quorvel://app/index.html");
        // Closes the only window while setup is still running; run must nevertheless finish with 0
        // and report both events in order.
        std::get<webview::Window*>(made)->close();
        return std::nullopt;
    });
    EXPECT_EQ(std::get<int>(builder.run(empty_context(), backend)), 0);
    EXPECT_EQ(backend.quit_code, 0);
    EXPECT_EQ(events, (std::vector{WindowEventKind::CloseRequested, WindowEventKind::Destroyed}));
}

TEST(Run, AnEventLoopThatCannotRunIsReported) {
    FakeBackend backend;
    backend.run_error = "no loop";
    AppBuilder builder;
    EXPECT_EQ(std::get<std::string>(builder.run(empty_context(), backend)), "no loop");
}

// An exception from on_build comes back as run's error text, made of the plugin's name and the
// exception's message. The setup hook must not have run by then.
TEST(Run, AFacilityThatFailsWhileBuildingIsReportedAsARunFailure) {
    class Failing final : public Plugin {
    public:
        std::string name() const override { return "failing"; }
        bool handle(const std::string&, Invocation&) override { return false; }
        std::optional<int> on_build(const AppHandle&) override { throw std::runtime_error("no room"); }
    };
    FakeBackend backend;
    AppBuilder builder;
    bool set_up = false;
    builder.plugin(std::make_unique<Failing>()).setup([&](AppHandle) -> std::optional<std::string> {
        set_up = true;
        return std::nullopt;
    });
    const auto outcome = builder.run(empty_context(), backend);
    ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
    EXPECT_EQ(std::get<std::string>(outcome), "the facility failing failed while the application was built: no room");
    EXPECT_FALSE(set_up);
}

TEST(RunDeathTest, AFailedSetupStepEndsTheProgramWith101) {
    // The pattern is anchored at both ends, so the child's error output must be this one line and
    // nothing else.
    EXPECT_EXIT(
        {
            FakeBackend backend;
            AppBuilder builder;
            builder.setup([](AppHandle) -> std::optional<std::string> { return std::string("boom"); });
            builder.run(empty_context(), backend);
        },
        ::testing::ExitedWithCode(101), "^Failed to setup app: error encountered during setup hook: boom\n$");
}

}  // namespace
}  // namespace quorvel::framework
