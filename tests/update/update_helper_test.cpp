/*
 * Tests the update helper: its address checks, the bytes of its health report, its status lock
 * and, above all, the apply step. Helper gives apply_update_with a context of callbacks that note
 * their names in steps, so a test compares the whole sequence at once. The start, wait and stop
 * callbacks call the backend supervision functions on one shared process record, while report,
 * pause and relaunch are just noted. The maintenance run is the fake backend program, which leaves
 * its arguments in a file of its own.
 */
#include "update/update_helper.hpp"

#include <gtest/gtest.h>

#include "backend/backend_launch.hpp"
#include "backend/backend_stop.hpp"
#include "backend/supervision_scope.hpp"
#include "support/fake_backend.hpp"
#include "support/loopback.hpp"
#include "support/scoped_locale.hpp"
#include "support/temp_dir.hpp"
#include "support/waits.hpp"

namespace quorvel::update {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(UpdateHelper, PageAddressesAndTheFragment) {
    const std::pair<const char*, bool> loaded[] = {
        {"quorvel://app/index.html", true}, {"http://shell.localhost/", true}, {"about:blank", false},
        {"", false}, {"not a url", false}, {"1http://x", false},
    };
    for (const char* locale : {"C", test::kLatin1Locale}) {
        test::ScopedLocale in(locale);
        // If the locale could not be set, the checks below would run under another one and prove
        // nothing about this one.
        ASSERT_TRUE(in.active()) << locale;
        for (const auto& [url, expected] : loaded) EXPECT_EQ(is_loaded_page_address(url), expected) << url;
        // A scheme is ASCII letters, digits, "+", "-" and "."; in Latin-1 the
        // bytes of "\xC3\xAA" would pass for letters.
        EXPECT_FALSE(is_loaded_page_address("\xC3\xAAx://app/")) << locale;
        // Here the odd byte follows a valid first letter, so the test also reaches the check of
        // the later characters.
        EXPECT_FALSE(is_loaded_page_address("x\xB5://app/")) << locale;
    }
    EXPECT_EQ(with_update_helper_fragment("quorvel://app/index.html"), "quorvel://app/index.html#update-helper");
    // A fragment already there is replaced, since an address has one fragment: "#settings" gives
    // way to "#update-helper".
    EXPECT_EQ(with_update_helper_fragment("quorvel://app/index.html#settings"), "quorvel://app/index.html#update-helper");
}

TEST(UpdateHelper, TheHealthReportIsSentAsThePage) {
    // Both are declared before the server, so they outlive the handler that captures them by
    // reference.
    std::string received;
    std::mutex mutex;
    test::ScriptedListener server([&](test::PeerConnection& peer) {
        std::string all = peer.read_head();
        // Headers and body may arrive apart; a first read without the body is followed by a second
        // one.
        if (all.find("{\"ok\": true}") == std::string::npos) all += peer.read_head();
        std::lock_guard lock(mutex);
        received = all;
    });
    send_update_health_report(server.port(), "quorvel://app", 1500ms);
    (void)test::eventually([&] {
        std::lock_guard lock(mutex);
        return !received.empty();
    });
    // The result of the wait above is dropped on purpose: after a timeout received is still empty
    // and the comparison fails with the full expected text.
    std::lock_guard lock(mutex);
    // The Content-Length of 12 is the body {"ok": true} counted with its quotes and its one space.
    EXPECT_EQ(received,
              "POST /api/update/health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                  "\r\nOrigin: quorvel://app\r\nContent-Type: application/json\r\nContent-Length: 12\r\n"
                  "Connection: close\r\n\r\n{\"ok\": true}");
    // Nobody listening: nothing happens and nothing fails.
    send_update_health_report(test::free_port(), "quorvel://app", 200ms);
}

// The worker's apply step with a real backend launch on a free port.
struct Helper {
    test::TempDir root;
    // Filled by start_backend, then read by the health wait and by stop_backend; the tests look at
    // its child to see whether a backend is still held.
    backend::BackendProcess record;
    ManagedHelperStatus status{new_helper_status("preparing", "Preparing the update...")};
    backend::SupervisionScope scope;
    HelperContext context;
    fs::path maintenance_record = root / "maintenance.txt";
    std::vector<std::string> steps;
    // The phase shown at the moment each health wait begins.
    std::vector<std::string> phases;

    // The callbacks capture this, so a Helper must stay where it was built. The pairs in
    // service_env go into the environment of the test process itself, while backend_command.env
    // belongs to the maintenance command.
    Helper(int apply_exit_code, const std::vector<std::pair<std::string, std::string>>& service_env) {
        scope.data = root / "data";
        scope.resource = root / "app";
        test::place_fake_backend(scope.resource);
        scope.install_candidates = {scope.resource, scope.data};
        scope.settings.port = test::free_port();
        // Bounds how long the test of a backend that stays unhealthy takes: 1500 ms at one
        // question every 50 ms is about 30 tries.
        scope.settings.health_wait = 1500ms;
        scope.settings.health_wait_poll = 50ms;
        scope.settings.port_free_wait = 500ms;
        for (const auto& [name, value] : service_env) ::setenv(name.c_str(), value.c_str(), 1);
        context.data = scope.data;
        context.backend_command.program = test::fake_backend_program();
        // The maintenance run ends at once with the chosen code, which is how a test picks a
        // failed apply (1) or a good one (0).
        context.backend_command.env = {{"QUORVEL_FAKE_EXIT_AFTER_MS", "0"},
                                       {"QUORVEL_FAKE_EXIT_CODE", std::to_string(apply_exit_code)},
                                       {"QUORVEL_FAKE_RECORD", maintenance_record.string()}};
        context.status = &status;
        context.start_backend = [this] {
            steps.push_back("start");
            backend::start_backend(scope, record);
        };
        context.wait_backend_healthy = [this] {
            // The lock is a temporary that is released at the end of this statement, so the status
            // is not held during the wait that follows.
            phases.push_back(status.lock()->phase);
            return std::holds_alternative<backend::Healthy>(backend::wait_backend_healthy(record, scope.settings));
        };
        context.stop_backend = [this] {
            steps.push_back("stop");
            backend::stop_backend(record, scope.settings);
        };
        context.report_health = [this] { steps.push_back("report"); };
        // The pause is noted, not slept: the 4000 ms of failure_pause show up as "pause 4000" and
        // cost no time.
        context.pause = [this](std::chrono::milliseconds pause) { steps.push_back("pause " + std::to_string(pause.count())); };
        context.relaunch = [this] { steps.push_back("relaunch"); };
        context.failure_pause = 4000ms;
    }
    // Without this, "never" would stay in the environment and reach the backends of later tests. A
    // new name passed in service_env has to be added to this list.
    ~Helper() {
        for (const char* name : {"QUORVEL_FAKE_HEALTH"}) ::unsetenv(name);
    }
    // Joins the recorded arguments, each closed by a semicolon. For "arg=--apply-update" at
    // position 0 the line end is at 18, so 18 - 0 - 4 = 14 characters are taken and the result is
    // "--apply-update;".
    std::string recorded_args() const {
        std::string args;
        const std::string text = test::read_text(maintenance_record);
        for (std::size_t at = text.find("arg="); at != std::string::npos; at = text.find("arg=", at + 1)) {
            args += text.substr(at + 4, text.find('\n', at) - at - 4) + ";";
        }
        return args;
    }
    HelperStatus final_status() { return *status.lock(); }
};

TEST(UpdateHelper, AFailedApplyTouchesNoBackendAndRelaunches) {
    Helper helper(/*apply_exit_code=*/1, {});
    apply_update_with(helper.context);
    // No "start" and no "stop": after a failed apply the backend callbacks are not reached.
    EXPECT_EQ(helper.steps, (std::vector<std::string>{"pause 4000", "relaunch"}));
    EXPECT_EQ(helper.final_status().phase, "failed");
    EXPECT_EQ(helper.final_status().message,
              "The update could not be applied. Quorvel opens with the version you already have.");
    EXPECT_EQ(helper.recorded_args(), "--apply-update;");
}

TEST(UpdateHelper, AHealthyNewBackendIsReportedStoppedAndInstalled) {
    Helper helper(0, {});
    // The wait ends as soon as the backend answers; its bound only catches a hang.
    helper.scope.settings.health_wait = test::kHangLimit;
    apply_update_with(helper.context);
    EXPECT_EQ(helper.phases, std::vector<std::string>{"checking"});
    // The report goes out while the new backend still runs, and that backend is stopped before the
    // relaunch.
    EXPECT_EQ(helper.steps, (std::vector<std::string>{"start", "report", "stop", "relaunch"}));
    EXPECT_EQ(helper.final_status().phase, "installed");
    EXPECT_EQ(helper.final_status().message, "Update installed. Opening Quorvel...");
    EXPECT_FALSE(helper.record.child.lock()->has_value());
}

TEST(UpdateHelper, ANewBackendThatNeverGetsHealthyIsReportedToTheBackendProgram) {
    Helper helper(0, {{"QUORVEL_FAKE_HEALTH", "never"}});
    apply_update_with(helper.context);
    EXPECT_EQ(helper.steps, (std::vector<std::string>{"start", "stop", "pause 4000", "relaunch"}));
    // The apply ran first, yet just the failure report is found here: the record file shows the
    // latest maintenance run.
    EXPECT_EQ(helper.recorded_args(), "--update-health-failed;");
    EXPECT_EQ(helper.final_status().phase, "failed");
    EXPECT_EQ(helper.final_status().message,
              "The new version did not start, so Quorvel keeps the previous one. Your files are untouched.");
    EXPECT_FALSE(helper.record.child.lock()->has_value());
}

TEST(UpdateHelper, ABrokenStatusLockSkipsTheChange) {
    ManagedHelperStatus status{new_helper_status("preparing", "Preparing the update...")};
    try {
        // Leaving the scope by an exception while the lock is held is what marks the status as
        // broken.
        auto held = status.lock();
        throw std::runtime_error("worker failed");
    } catch (const std::runtime_error&) {
    }
    // This must return without throwing, and the broken mark must survive it.
    set_helper_status(status, "applying", "Applying update...");
    EXPECT_TRUE(status.is_broken());
}

}  // namespace
}  // namespace quorvel::update
