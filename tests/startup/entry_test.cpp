/*
 * Runs the program's entry point against a fake webview backend and checks what normal mode and
 * update-helper mode set up, how commands answer and how start-up failures end. A window-created
 * hook stores the running application's handle, which the tests read from the backend's
 * after_ready callback while program_entry is still running. Answers and status are copied into
 * locals there and compared once it has returned. running_app() has to be called before
 * program_entry, because its first call installs the hook.
 */
#include "startup/entry.hpp"

#include <gtest/gtest.h>

#include "backend/backend_process.hpp"
#include "downloads/download_dir.hpp"
#include "framework/app.hpp"
#include "framework/fake_webview.hpp"
#include "startup/main_window.hpp"
#include "update/helper_status.hpp"

namespace quorvel::startup {
namespace {

using testing::FakeBackend;

const framework::EmbeddedAssets kNoAssets{};

// The handle of the application a test runs, caught when its window is made.
std::optional<framework::AppHandle>& running_app() {
    static std::optional<framework::AppHandle> app;
    // The static initialiser runs once per process, so repeated calls do not add further hooks.
    // The lambda can write to app without a capture because app is static too.
    static const bool hooked = [] {
        framework::add_window_created_hook(
            [](const framework::AppHandle& handle, webview::Window&) { app = handle; });
        return true;
    }();
    (void)hooked;
    return app;
}

// Sends each command with an empty argument object and keys the answer by name, so a repeated name
// keeps the later answer. The callback writes to a local map by reference, so a command has to
// answer before this returns.
std::map<std::string, std::pair<bool, nlohmann::ordered_json>> call_all(const framework::AppHandle& app,
                                                                const std::vector<std::string>& names) {
    std::map<std::string, std::pair<bool, nlohmann::ordered_json>> answers;
    for (const auto& name : names) {
        app.dispatch(name, nlohmann::ordered_json::object(),
                     [&answers, name](bool ok, nlohmann::ordered_json value) { answers[name] = {ok, std::move(value)}; });
    }
    return answers;
}

TEST(Entry, NormalModeRegistersItsStateAndOpensWindowMain) {
    FakeBackend backend;
    // Drops a handle left by an earlier test, so that has_value() below proves this run made a
    // window.
    running_app().reset();
    std::map<std::string, std::pair<bool, nlohmann::ordered_json>> answers;
    backend.after_ready = [&] {
        // A failed ASSERT leaves just this lambda. The answers then stay empty and the comparisons
        // after the run fail as well.
        ASSERT_TRUE(running_app().has_value());
        const auto& app = *running_app();
        auto& record = app.state<backend::BackendProcess>();
        // The setup step has made the first launch attempt; no backend
        // program lies beside the tests, so it started nothing.
        EXPECT_FALSE(record.child.lock()->has_value());
        EXPECT_TRUE(record.started_at.lock()->has_value());
        EXPECT_TRUE(record.restart_lock.try_lock().has_value());
        EXPECT_FALSE(record.stopping.load());
        EXPECT_FALSE(app.state<downloads::DownloadDir>().folder.lock()->has_value());
        EXPECT_EQ(app.try_state<update::ManagedHelperStatus>(), nullptr);
        answers = call_all(app, {"update_helper_status", "shell/open", "window/set_title"});
    };
    // The flag with "=1" attached does not select helper mode: the run still gets the normal state
    // checked above.
    EXPECT_EQ(program_entry({"quorvel", "--update-helper=1"}, backend, kNoAssets), 0);
    running_app().reset();

    ASSERT_EQ(backend.windows.size(), 1u);
    EXPECT_EQ(backend.scheme, "quorvel");
    EXPECT_EQ(backend.data_folder.filename(), "webview");
    EXPECT_EQ(backend.data_folder.parent_path().filename(), "app.quorvel.desktop");
    // Commands that have not landed answer "not found", never a pretended success.
    const std::map<std::string, std::string> expected = {
        {"update_helper_status", "Command update_helper_status not found"},
        {"shell/open", "invalid args `path` for command `open`: command open missing required key path"},
        {"window/set_title", "Command set_title not found"},
    };
    for (const auto& [name, text] : expected) {
        // A command that never answered gets a default entry of false and null here, which differs
        // from the expected text and fails.
        EXPECT_EQ(answers[name], std::pair(false, nlohmann::ordered_json(text))) << name;
    }
}

TEST(Entry, UpdateHelperModeHidesItsWindowAndHasNoFacilities) {
    FakeBackend backend;
    running_app().reset();
    std::map<std::string, std::pair<bool, nlohmann::ordered_json>> answers;
    std::optional<update::HelperStatus> status;
    backend.after_ready = [&] {
        const auto& app = *running_app();
        // Copies the status out under its lock. The guard is a temporary that ends with this
        // statement, before update_helper_status is called below.
        status = *app.state<update::ManagedHelperStatus>().lock();
        EXPECT_EQ(app.try_state<downloads::DownloadDir>(), nullptr);
        EXPECT_FALSE(app.state<backend::BackendProcess>().child.lock()->has_value());
        auto* window = app.get_window("main");
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->title(), "Quorvel Update");
        EXPECT_FALSE(window->is_resizable());
        EXPECT_FALSE(window->is_visible());
        answers = call_all(app, {"restart_backend", "shell/open", "update_helper_status"});
    };
    // The flag stands first here, where a program name usually is, and second in the event loop
    // test; both select helper mode.
    EXPECT_EQ(program_entry({"--update-helper"}, backend, kNoAssets), 0);
    running_app().reset();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(update::helper_status_to_json(*status).dump(),
              R"({"phase":"preparing","message":"Preparing the update..."})");
    EXPECT_EQ(answers["restart_backend"].second, "Command restart_backend not found");
    EXPECT_EQ(answers["update_helper_status"].second.dump(),
              R"({"phase":"preparing","message":"Preparing the update..."})");
    // In normal mode the same call reaches the facility and fails on the missing path; here no
    // such plugin is registered.
    EXPECT_EQ(answers["shell/open"].second, "plugin shell not found");
}

TEST(Entry, AFailingEventLoopEndsWith101AndTheModesText) {
    for (const auto& [args, prefix] : {std::pair{std::vector<std::string>{"quorvel"}, "error while running the Quorvel application: "},
                                       std::pair{std::vector<std::string>{"quorvel", "--update-helper"},
                                                 "error while running the Quorvel update helper: "}}) {
        FakeBackend backend;
        backend.run_error = "the loop broke";
        ::testing::internal::CaptureStderr();
        // A loop failure comes back as a return value, so both modes can run in this process.
        // Setup failures exit instead and need the death tests below.
        EXPECT_EQ(program_entry(args, backend, kNoAssets), 101);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string(prefix) + "the loop broke\n");
    }
}

TEST(EntryDeathTest, AWindowThatCannotBeMadeFailsTheSetupStep) {
    // The block runs in a child process. The anchored pattern allows no other text on its standard
    // error.
    EXPECT_EXIT(
        {
            FakeBackend backend;
            backend.window_error = "cannot open display";
            program_entry({"quorvel"}, backend, kNoAssets);
        },
        ::testing::ExitedWithCode(101), "^Failed to setup app: error encountered during setup hook: cannot open display\n$");
}

// Builds the application directly, since program_entry takes no configuration. The context sets
// just an identifier, which leaves setup_app without a window to open.
TEST(EntryDeathTest, AConfigurationWithoutWindowsFailsTheSetupStep) {
    EXPECT_EXIT(
        {
            FakeBackend backend;
            framework::AppBuilder builder;
            builder.manage(std::make_shared<backend::BackendProcess>()).setup(&setup_app);
            framework::ApplicationContext context;
            context.config.identity.identifier = "org.example.none";
            builder.run(context, backend);
        },
        ::testing::ExitedWithCode(101), "error encountered during setup hook: .*declares no window");
}

}  // namespace
}  // namespace quorvel::startup
