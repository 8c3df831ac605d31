#include "backend/exit_supervisor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <signal.h>
#include <unistd.h>

#include "backend/backend_launch.hpp"
#include "backend/backend_site.hpp"
#include "backend/backend_stop.hpp"
#include "backend/restart.hpp"
#include "backend/wire_requests.hpp"
#include "update/install_update.hpp"

namespace quorvel::backend {
namespace {

using namespace std::chrono_literals;
using test::Site;

const std::string kRelaunch = "[shell] the backend exited on its own; starting it again";
const std::string kRefusal =
    "[shell] the backend keeps exiting right after it starts; not starting another until the app restarts";

long count(const std::vector<std::string>& lines, const std::string& line) {
    return std::count(lines.begin(), lines.end(), line);
}

// Ticks until `done` holds or `limit` passes, then `extra` more ticks.
template <class Done>
void run_ticks(ExitSupervisor& supervisor, Site& site, Done done, std::chrono::milliseconds limit, int extra = 0) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(site.scope.settings.supervisor_tick);
        supervisor.tick(site.scope, site.record);
    }
    for (int i = 0; i < extra; ++i) {
        std::this_thread::sleep_for(site.scope.settings.supervisor_tick);
        supervisor.tick(site.scope, site.record);
    }
}

// Waits until the child in the slot has exited (its exit stays known to the
// supervisor's own test).
bool slot_exited(Site& site) {
    return test::eventually([&] {
        auto slot = site.record.child.lock();
        return *slot && std::holds_alternative<platform::Exited>((*slot)->try_wait());
    });
}

TEST(ExitSupervisor, QuickExitsGiveThreeRelaunchesThenTheRefusal) {
    Site site;
    site.ship_backend();
    site.env.set("QUORVEL_FAKE_EXIT_AFTER_MS", "150");  // every launch ends soon, with code 0
    start_backend(site.scope, site.record);
    ExitSupervisor supervisor;

    run_ticks(supervisor, site, [&] { return count(site.log_lines(), kRefusal) > 0; }, test::kHangLimit, 10);

    EXPECT_EQ(site.log_lines(), (std::vector<std::string>{kRelaunch, kRelaunch, kRelaunch, kRefusal}));
    EXPECT_EQ(supervisor.quick_restarts(), 3u);
    EXPECT_EQ(test::slot_pid(site.record), -1);
}

TEST(ExitSupervisor, ExitsPastTheWindowStartTheCountOver) {
    Site site;
    site.ship_backend();
    site.scope.settings.quick_restart_window = 300ms;
    site.env.set("QUORVEL_FAKE_EXIT_AFTER_MS", "450");
    start_backend(site.scope, site.record);
    ExitSupervisor supervisor;

    run_ticks(supervisor, site, [&] { return count(site.log_lines(), kRelaunch) >= 4; }, test::kHangLimit);

    EXPECT_EQ(count(site.log_lines(), kRelaunch), 4);
    EXPECT_EQ(count(site.log_lines(), kRefusal), 0);
    EXPECT_EQ(supervisor.quick_restarts(), 1u);
}

TEST(ExitSupervisor, AnotherHolderOfThePortStopsTheRelaunch) {
    {
        Site site;
        site.ship_backend();
        test::FakeBackend neighbour(test::fake_backend_program(), site.port());
        ASSERT_TRUE(neighbour.wait_listening());
        site.give(site.spawn_fake({{"QUORVEL_FAKE_EXIT_AFTER_MS", "0"}}, std::nullopt, test::free_port()));
        ASSERT_TRUE(slot_exited(site));
        ExitSupervisor supervisor;
        run_ticks(supervisor, site, [] { return false; }, 0ms, 3);
        EXPECT_EQ(site.log_lines(), std::vector<std::string>{
                                        "[shell] backend exited but a healthy backend serves the port; using it"});
        EXPECT_EQ(test::slot_pid(site.record), -1);
        EXPECT_EQ(supervisor.quick_restarts(), 0u);
    }
    {
        Site site;
        site.ship_backend();
        test::ScriptedListener stranger([](test::PeerConnection& peer) { peer.read_head(); });
        site.scope.settings.port = stranger.port();
        site.give(site.spawn_fake({{"QUORVEL_FAKE_EXIT_AFTER_MS", "0"}}, std::nullopt, test::free_port()));
        ASSERT_TRUE(slot_exited(site));
        ExitSupervisor supervisor;
        run_ticks(supervisor, site, [] { return false; }, 0ms, 3);
        const auto self = std::filesystem::read_symlink("/proc/self/exe").string();
        EXPECT_EQ(site.log_lines(), std::vector<std::string>{"[shell] backend exited but the port is held by " + self +
                                                             " (PID " + std::to_string(::getpid()) +
                                                             "); not starting another"});
        EXPECT_EQ(test::slot_pid(site.record), -1);
    }
}

// A healthy backend the shell did not start (another copy's) serves the
// port when the shell's own child ends, so the shell uses it. It keeps
// watching it: once nothing listens on the port any more, the shell starts
// its own, within the crash-loop limit and never once it is stopping. A
// backend that still listens but does not answer is not gone.
TEST(ExitSupervisor, ABackendInUseThatTheShellDidNotStartIsReplacedWhenItGoes) {
    const std::string kUsing = "[shell] backend exited but a healthy backend serves the port; using it";
    const std::string kGone = "[shell] the backend in use, which this shell did not start, is gone; starting one of its own";
    struct Case {
        const char* name;
        // What happens to the backend in use (started by hand), given the
        // site; it ends it unless the case says otherwise.
        std::function<void(Site&, std::unique_ptr<test::FakeBackend>&)> then;
        std::vector<std::string> lines;
        bool own_backend_runs;
    };
    const auto end_it = [](Site&, std::unique_ptr<test::FakeBackend>& in_use) {
        ::kill(static_cast<pid_t>(in_use->pid()), SIGKILL);
        (void)in_use->wait_exit();
    };
    std::vector<std::unique_ptr<test::FakeBackend>> silent;  // listeners the cases leave behind
    const Case cases[] = {
        {"it ends", end_it, {kUsing, kGone}, true},
        {"it ends while the shell is stopping",
         [&](Site& site, std::unique_ptr<test::FakeBackend>& in_use) {
             site.record.stopping.store(true);
             end_it(site, in_use);
         },
         {kUsing}, false},
        {"it ends, and every backend of the shell's own ends at once",
         [&](Site& site, std::unique_ptr<test::FakeBackend>& in_use) {
             site.env.set("QUORVEL_FAKE_EXIT_AFTER_MS", "0");
             end_it(site, in_use);
         },
         {kUsing, kGone, kRelaunch, kRelaunch, kRefusal}, false},
        {"another process listens on the port in its place and does not answer",
         [&](Site& site, std::unique_ptr<test::FakeBackend>& in_use) {
             silent.push_back(std::make_unique<test::FakeBackend>(
                 test::fake_backend_program(), site.port(),
                 std::vector<std::pair<std::string, std::string>>{{"QUORVEL_FAKE_HEALTH", "silent"},
                                                                  {"QUORVEL_FAKE_REUSEPORT", "1"}}));
             ASSERT_TRUE(test::eventually([&] { return silent.back()->recorded("listening").size() == 1; }));
             end_it(site, in_use);
         },
         {kUsing}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Site site;
        site.ship_backend();
        auto in_use = std::make_unique<test::FakeBackend>(
            test::fake_backend_program(), site.port(),
            std::vector<std::pair<std::string, std::string>>{{"QUORVEL_FAKE_REUSEPORT", "1"}});
        ASSERT_TRUE(in_use->wait_listening());
        // The shell's own child ends while the other backend answers.
        site.give(site.spawn_fake({{"QUORVEL_FAKE_EXIT_AFTER_MS", "0"}}, std::nullopt, test::free_port()));
        ASSERT_TRUE(slot_exited(site));
        ExitSupervisor supervisor;
        run_ticks(supervisor, site, [&] { return count(site.log_lines(), kUsing) > 0; }, test::kHangLimit, 3);
        ASSERT_EQ(site.log_lines(), std::vector<std::string>{kUsing});

        c.then(site, in_use);
        // What ends the case: the refusal where it comes, else the shell's
        // own backend in the record.
        const bool refused = count(c.lines, kRefusal) > 0;
        const auto started_or_refused = [&] {
            const auto lines = site.log_lines();
            if (refused) return count(lines, kRefusal) > 0;
            return test::slot_pid(site.record) > 0 && count(lines, kGone) > 0;
        };
        // A case that starts nothing is given twenty ticks, where one that
        // starts needs one.
        if (c.own_backend_runs || refused) {
            run_ticks(supervisor, site, started_or_refused, test::kHangLimit, 3);
        } else {
            run_ticks(supervisor, site, [] { return false; }, 0ms, 20);
        }

        EXPECT_EQ(site.log_lines(), c.lines);
        if (c.own_backend_runs) {
            EXPECT_GT(test::slot_pid(site.record), 0);
            EXPECT_TRUE(site.wait_listening()) << "the shell's own backend does not listen";
            EXPECT_EQ(probe_backend_health(site.port(), site.scope.settings), BackendHealth::Healthy);
        } else if (!refused) {
            EXPECT_EQ(test::slot_pid(site.record), -1);
        }
        silent.clear();
    }
}

TEST(ExitSupervisor, StaysIdleOnceStopping) {
    Site site;
    site.ship_backend();
    site.give(site.spawn_fake({{"QUORVEL_FAKE_EXIT_AFTER_MS", "0"}}));
    const long pid = test::slot_pid(site.record);
    ASSERT_TRUE(slot_exited(site));
    site.record.stopping.store(true);
    ExitSupervisor supervisor;
    run_ticks(supervisor, site, [] { return false; }, 0ms, 4);
    EXPECT_EQ(site.log(), "");
    EXPECT_EQ(test::slot_pid(site.record), pid);
}

// An install that stops the backend and then does not end the program must
// leave supervision as it was: after the user's restart, a backend that
// ends on its own is started again.
TEST(ExitSupervisor, AnInstallThatDoesNotEndTheProgramLeavesSupervisionAsItWas) {
    struct Case {
        const char* name;
        update::InstallArgs args;
        // What this program's own file is, for the helper mode.
        std::function<platform::FolderResult(const std::filesystem::path&)> executable;
    };
    const auto no_file = [](const std::filesystem::path&) { return platform::FolderResult(std::string("gone")); };
    const auto not_a_program = [](const std::filesystem::path& root) {
        test::write_text(root / "not-a-program", "text");
        return platform::FolderResult(root / "not-a-program");
    };
    const Case cases[] = {
        {"refused: the installer is missing", {"shell", "/nonexistent/installer.exe", std::string(64, '0'), "v1"}, no_file},
        {"refused: an unknown mode", {"later", {}, {}, {}}, no_file},
        {"failed: this program cannot be found", {"helper", {}, {}, {}}, no_file},
        {"failed: the helper cannot start", {"helper", {}, {}, {}}, not_a_program},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Site site;
        site.ship_backend();
        start_backend(site.scope, site.record);
        ASSERT_TRUE(site.wait_listening());

        update::InstallContext context;
        context.data = site.scope.data;
        context.backend_command.program = test::fake_backend_program();
        context.stop_backend = [&] { stop_backend(site.record, site.scope.settings); };
        context.resume_supervision = [&] { resume_supervision(site.record); };
        context.executable = [&] { return c.executable(site.root.path()); };
        bool exited = false;
        context.exit_application = [&](int) { exited = true; };
        EXPECT_TRUE(update::install_update_with(context, c.args).has_value());
        EXPECT_FALSE(exited);
        EXPECT_EQ(test::slot_pid(site.record), -1) << "the install did not stop the backend";

        const auto restart = run_restart_backend(site.scope, site.record, std::chrono::steady_clock::now());
        ASSERT_EQ(restart.state, "healthy") << restart.detail;
        const long restarted = test::slot_pid(site.record);
        ASSERT_GT(restarted, 0);
        ::kill(static_cast<pid_t>(restarted), SIGKILL);

        ExitSupervisor supervisor;
        run_ticks(supervisor, site, [&] { return count(site.log_lines(), kRelaunch) > 0; }, test::kHangLimit);
        EXPECT_EQ(count(site.log_lines(), kRelaunch), 1);
        const long relaunched = test::slot_pid(site.record);
        EXPECT_NE(relaunched, restarted);
        EXPECT_GT(relaunched, 0);
    }
}

// A close keeps the record stopping, also when a failed install resumes
// supervision after the close began.
TEST(ExitSupervisor, ACloseStaysStoppingWhateverResumesAfterIt) {
    Site site;
    site.record.stopping.store(true);
    resume_supervision(site.record);
    EXPECT_FALSE(site.record.stopping.load());
    close_backend(site.record, site.scope.settings);
    resume_supervision(site.record);
    EXPECT_TRUE(site.record.stopping.load());
}

}  // namespace
}  // namespace quorvel::backend
