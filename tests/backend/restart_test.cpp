#include "backend/restart.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <limits>
#include <regex>
#include <stdexcept>
#include <unistd.h>

#include "backend/backend_site.hpp"
#include "backend/backend_stop.hpp"

namespace quorvel::backend {
namespace {

using namespace std::chrono_literals;
using test::Site;

std::string brief(const RestartResult& result) {
    return std::string(result.ok ? "ok " : "not ok ") + result.state + (result.detail.empty() ? "" : ": " + result.detail);
}

TEST(RestartResult, JsonKeepsItsKeyOrder) {
    EXPECT_EQ(restart_result_to_json(RestartResult{true, "healthy", "", 12}).dump(),
              R"({"ok":true,"state":"healthy","detail":"","waited_ms":12})");
    EXPECT_EQ(restart_result_to_json(RestartResult{false, "failed", "another restart is already running",
                                                   std::numeric_limits<std::uint64_t>::max()})
                  .dump(),
              R"({"ok":false,"state":"failed","detail":"another restart is already running","waited_ms":18446744073709551615})");
    const auto before = std::chrono::steady_clock::now();
    const auto result = restart_result(false, "starting", "", before - 1500ms);
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before);
    EXPECT_GE(result.waited_ms, 1500u);
    EXPECT_LE(result.waited_ms, 1500u + static_cast<std::uint64_t>(since.count()));
}

TEST(RestartResult, ChildExitedDetail) {
    // A Windows status of 4294967295 reaches us as the signed code -1.
    EXPECT_EQ(child_exited_detail(static_cast<std::int32_t>(std::uint32_t{4294967295u})),
              "the sidecar exited with code -1");
    EXPECT_EQ(child_exited_detail(4), "the sidecar exited with code 4");
    EXPECT_EQ(child_exited_detail(std::nullopt), "the sidecar could not be started");
}

TEST(RestartBackend, HealthyWithOneListenerIsLeftAlone) {
    Site site;
    site.ship_backend();
    site.give(site.spawn_fake());
    const long pid = test::slot_pid(site.record);
    ASSERT_TRUE(site.wait_listening());

    const auto result = run_restart_backend(site.scope, site.record);

    EXPECT_EQ(brief(result), "ok healthy");
    EXPECT_EQ(test::slot_pid(site.record), pid);
    EXPECT_TRUE(test::process_running(pid));
    EXPECT_EQ(site.log_lines(),
              std::vector<std::string>{"[shell] restart: a backend is already answering; nothing to do"});
}

TEST(RestartBackend, TwoListenersAreStoppedAndRelaunched) {
    Site site;
    const auto shipped = site.ship_backend();
    site.give(site.spawn_fake({{"QUORVEL_FAKE_SOCKETS", "2"}}, shipped));
    const long pid = test::slot_pid(site.record);
    ASSERT_TRUE(site.wait_listening());

    const auto result = run_restart_backend(site.scope, site.record);

    EXPECT_EQ(brief(result), "ok healthy");
    EXPECT_NE(test::slot_pid(site.record), -1);
    EXPECT_NE(test::slot_pid(site.record), pid);
    EXPECT_EQ(site.log_lines(), std::vector<std::string>{"[shell] restart: the backend answered again"});
}

TEST(RestartBackend, StartingChildIsWaitedForOrReplaced) {
    struct Case {
        const char* name;
        std::chrono::milliseconds launched_ago;
        bool replaced;
    };
    const Case cases[] = {
        {"within the window: waited for, never stopped", 1000ms, false},
        {"past the window: stopped and relaunched", 6000ms, true},
    };
    for (const auto& c : cases) {
        Site site;
        site.ship_backend();
        // A child within the window stays there however long the restart takes
        // to look at it.
        if (!c.replaced) site.scope.settings.still_starting_window = test::kHangLimit;
        // The starting child listens once the restart has said it waits for it
        // (a replaced one never does; its successor listens at once).
        const auto listen_gate = site.root / "listen-now";
        site.give(site.spawn_fake({{"QUORVEL_FAKE_LISTEN_WHEN", listen_gate.string()}}));
        const long pid = test::slot_pid(site.record);
        const auto called = std::chrono::steady_clock::now();
        *site.record.started_at.lock() = called - c.launched_ago;
        std::chrono::steady_clock::time_point opened{};
        std::thread let_listen;
        if (!c.replaced) {
            let_listen = std::thread([&] {
                (void)test::eventually([&] { return !site.log().empty(); });
                opened = std::chrono::steady_clock::now();
                test::write_text(listen_gate, "");
            });
        }

        // The wait is counted from `called`, so that it can be set against
        // when the child was let listen, also taken from `called`.
        const auto result = run_restart_backend(site.scope, site.record, called);
        const auto returned = std::chrono::steady_clock::now();
        if (let_listen.joinable()) let_listen.join();

        EXPECT_EQ(brief(result), "ok healthy") << c.name;
        const auto lines = site.log_lines();
        if (c.replaced) {
            EXPECT_NE(test::slot_pid(site.record), pid) << c.name;
            EXPECT_TRUE(test::eventually([&] { return !test::process_running(pid); })) << c.name;
            EXPECT_EQ(lines, std::vector<std::string>{"[shell] restart: the backend answered again"}) << c.name;
        } else {
            EXPECT_EQ(test::slot_pid(site.record), pid) << c.name;
            EXPECT_GE(result.waited_ms,
                      static_cast<std::uint64_t>(
                          std::chrono::duration_cast<std::chrono::milliseconds>(opened - called).count()))
                << c.name;  // until the child listened
            // The age is taken when the restart looks at the child, some time
            // after the call on a busy machine, and given in whole seconds.
            ASSERT_EQ(lines.size(), 1u) << c.name;
            std::smatch age;
            ASSERT_TRUE(std::regex_match(
                lines[0], age,
                std::regex(R"(\[shell\] restart: the backend has been starting for (\d+)s; waiting instead of killing it)")))
                << lines[0];
            const auto most = std::chrono::duration<double>(c.launched_ago + (returned - called)).count();
            EXPECT_GE(std::stol(age[1].str()), 1) << lines[0];
            EXPECT_LE(std::stol(age[1].str()), std::lround(most)) << lines[0];
        }
    }
}

TEST(RestartBackend, ForeignHolderIsReported) {
    Site site;
    site.ship_backend();
    test::ScriptedListener stranger([](test::PeerConnection& peer) { peer.read_head(); });
    site.scope.settings.port = stranger.port();

    const auto result = run_restart_backend(site.scope, site.record);

    const std::string detail = std::filesystem::read_symlink("/proc/self/exe").string() + " (PID " +
                               std::to_string(::getpid()) + ")";
    EXPECT_EQ(brief(result), "not ok port_foreign: " + detail);
    EXPECT_EQ(test::slot_pid(site.record), -1);
    EXPECT_EQ(site.log_lines(), std::vector<std::string>{"[shell] restart: port " + std::to_string(stranger.port()) +
                                                         " is held by " + detail + "; not touching it"});
}

TEST(RestartBackend, ExitDuringTheWaitIsReportedWithItsCode) {
    Site site;
    site.ship_backend();
    site.env.set("QUORVEL_FAKE_HEALTH", "never");
    site.env.set("QUORVEL_FAKE_EXIT_AFTER_MS", "300");
    site.env.set("QUORVEL_FAKE_EXIT_CODE", "4");

    const auto result = run_restart_backend(site.scope, site.record);

    EXPECT_EQ(brief(result), "not ok child_exited: the sidecar exited with code 4");
    EXPECT_EQ(site.log_lines(), std::vector<std::string>{
                                    "[shell] restart: the backend stopped during startup (the sidecar exited with code 4)"});
}

TEST(RestartBackend, OneAtATime) {
    Site site;
    site.ship_backend();
    // The child listens only once the second restart has answered, so the
    // first is still waiting for it all that time.
    const auto listen_gate = site.root / "listen-now";
    site.give(site.spawn_fake({{"QUORVEL_FAKE_LISTEN_WHEN", listen_gate.string()}}));
    *site.record.started_at.lock() = std::chrono::steady_clock::now();
    auto first = std::async(std::launch::async, [&] { return run_restart_backend(site.scope, site.record); });
    ASSERT_TRUE(test::eventually([&] { return !site.log().empty(); }));

    auto second = std::async(std::launch::async, [&] { return run_restart_backend(site.scope, site.record); });
    const bool answered = second.wait_for(test::kHangLimit) == std::future_status::ready;
    test::write_text(listen_gate, "");

    ASSERT_TRUE(answered) << "the second restart waited for the first";
    EXPECT_EQ(brief(second.get()), "not ok failed: another restart is already running");
    EXPECT_EQ(brief(first.get()), "ok healthy");
    EXPECT_EQ(site.log_lines().size(), 1u);  // the second logged nothing
}

TEST(RestartBackend, BrokenLockAnswersFailedForGood) {
    Site site;
    try {
        auto held = site.record.restart_lock.lock();
        throw std::runtime_error("a fault while holding the lock");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(brief(run_restart_backend(site.scope, site.record)), "not ok failed: another restart is already running");
    EXPECT_EQ(brief(run_restart_backend(site.scope, site.record)), "not ok failed: another restart is already running");
    EXPECT_EQ(site.log(), "");
}

// An install stops the backend before it looks at what it was handed; when
// it then refuses, the program goes on and the restart brings a backend back.
TEST(RestartBackend, StartsABackendAfterAnInstallStoppedIt) {
    Site site;
    site.ship_backend();
    site.give(site.spawn_fake());
    const long old_pid = test::slot_pid(site.record);
    ASSERT_TRUE(site.wait_listening());
    stop_backend(site.record, site.scope.settings);
    ASSERT_TRUE(test::eventually([&] { return !site.listening(); }));

    const auto result = run_restart_backend(site.scope, site.record);

    EXPECT_EQ(brief(result), "ok healthy");
    const long launched = test::slot_pid(site.record);
    EXPECT_NE(launched, -1);
    EXPECT_NE(launched, old_pid);
    EXPECT_TRUE(site.listening());
    EXPECT_EQ(site.log_lines(), std::vector<std::string>{"[shell] restart: the backend answered again"});
    close_backend(site.record, site.scope.settings);
}

TEST(RestartBackend, ACloseDuringTheRestartEndsTheOldBackendAndStartsNoOther) {
    Site site;
    const auto shipped = site.ship_backend();
    // Two listeners make the restart stop and relaunch; a backend that answers
    // the shutdown request but stays keeps the restart busy for the exit wait.
    // The stop has to come within that wait: seconds, not a race.
    site.scope.settings.child_exit_wait = 5s;
    site.give(site.spawn_fake({{"QUORVEL_FAKE_SOCKETS", "2"}, {"QUORVEL_FAKE_SHUTDOWN", "keep"}}, shipped));
    const long old_pid = test::slot_pid(site.record);
    ASSERT_TRUE(site.wait_listening());

    auto restart = std::async(std::launch::async, [&] { return run_restart_backend(site.scope, site.record); });
    ASSERT_TRUE(test::eventually([&] {
        const auto requests = site.recorded("request");
        return std::find(requests.begin(), requests.end(), "POST /api/shutdown") != requests.end();
    }));
    close_backend(site.record, site.scope.settings);

    // The window is gone once the stop returns, and the program with it.
    EXPECT_FALSE(test::process_running(old_pid));
    const auto result = restart.get();
    EXPECT_FALSE(result.ok) << brief(result);
    EXPECT_EQ(test::slot_pid(site.record), -1);
    EXPECT_TRUE(test::eventually([&] { return !site.listening(); }));
    EXPECT_EQ(site.recorded_pid(), old_pid);
}

}  // namespace
}  // namespace quorvel::backend
