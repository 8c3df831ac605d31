/*
 * Runs the stop, the exit wait and the health wait against real fake backend processes and checks
 * both the outcome and the time taken. Each case builds its own Site, so port, folders and record
 * are not shared; usually a fake is spawned, put into the record's slot, and the call under test
 * works on that slot. Elapsed time shows which path was taken: a limit as long as a hang must not
 * be used up, a short one must be. A child left in the slot is ended by the Site's destructor,
 * also when an assertion leaves the test early.
 */
#include "backend/backend_stop.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "backend/backend_site.hpp"

namespace quorvel::backend {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::Site;

// Takes the first `child=` line of the fake's record, or -1 when there is none yet, so the caller
// must first wait until the fake has written its record.
long recorded_grandchild(const Site& site) {
    const auto children = site.recorded("child");
    return children.empty() ? -1 : std::stol(children.front());
}

// The fake's own child tells a polite stop from a forced one: it outlives a backend that exits by
// itself, but not a kill of the whole process tree.
TEST(StopBackend, PoliteOrForced) {
    struct Case {
        const char* name;
        const char* shutdown;
        bool tree_survives;  // its child process ends on its own, 2 s later
        bool waits_for_exit;
    };
    const Case cases[] = {
        {"accepted and exits: not killed", "exit", true, false},
        {"accepted but stays: killed after the wait", "keep", false, true},
        {"refused: killed at once", "ignore", false, false},
    };
    for (const auto& c : cases) {
        Site site;
        // The child lives on while this file exists, so only a tree kill ends it.
        const auto hold = site.root / "hold-child";
        test::write_text(hold, "");
        // Only the stay case waits the exit out; elsewhere the wait is as long as
        // a hang, so a stop that returns before it did not wait.
        if (!c.waits_for_exit) site.scope.settings.child_exit_wait = test::kHangLimit;
        site.give(site.spawn_fake({{"QUORVEL_FAKE_SHUTDOWN", c.shutdown},
                                   {"QUORVEL_FAKE_CHILD", "1"},
                                   {"QUORVEL_FAKE_CHILD_HOLD", hold.string()}}));
        // Read before the stop, because the stop empties the slot and the pid is still needed
        // afterwards to look for the process.
        const long pid = test::slot_pid(site.record);
        ASSERT_TRUE(site.wait_listening()) << c.name;
        // The grandchild's pid comes from the same record file, so the file must already be the
        // one written by the fake in the slot.
        ASSERT_TRUE(test::eventually([&] { return site.recorded_pid() == pid; })) << c.name;
        const long grandchild = recorded_grandchild(site);
        // A pid of -1 counts as not running, so without this check the forced cases would pass
        // even if no grandchild had ever started.
        ASSERT_GT(grandchild, 0) << c.name;

        const auto start = Clock::now();
        stop_backend(site.record, site.scope.settings);
        const auto took = Clock::now() - start;

        EXPECT_TRUE(site.record.stopping.load()) << c.name;
        EXPECT_EQ(test::slot_pid(site.record), -1) << c.name;
        EXPECT_TRUE(test::eventually([&] { return !test::process_running(pid); })) << c.name;
        // With "keep" the stop has to use up the full 800 ms of short_settings before it kills;
        // the other two cases must end before a limit as long as a hang.
        if (c.waits_for_exit) EXPECT_GE(took, site.scope.settings.child_exit_wait) << c.name;
        else EXPECT_LT(took, site.scope.settings.child_exit_wait) << c.name;
        if (c.tree_survives) {
            EXPECT_TRUE(test::process_running(grandchild)) << c.name;
        } else {
            EXPECT_TRUE(test::eventually([&] { return !test::process_running(grandchild); })) << c.name;
        }
        // Releases the grandchild that outlived a polite stop, so that no process remains after
        // the case; in the forced cases it is already gone and the wait below ends at once.
        std::filesystem::remove(hold);
        EXPECT_TRUE(test::eventually([&] { return !test::process_running(grandchild); })) << c.name;
    }
}

// The listener counts connections, so 0 after two stops shows that without a child of our own no
// shutdown request goes to whoever holds the port. The record is marked as stopping all the same.
TEST(StopBackend, EmptySlotSendsNothing) {
    Site site;
    test::ScriptedListener port([](test::PeerConnection& peer) { peer.read_head(); });
    site.scope.settings.port = port.port();
    stop_backend(site.record, site.scope.settings);
    stop_backend(site.record, site.scope.settings);
    EXPECT_TRUE(site.record.stopping.load());
    EXPECT_EQ(port.accepted(), 0);
}

// Covers both answers: a fake that ends after 300 ms gives true long before the limit, and one
// that stays gives false, but not before the site's 800 ms have passed.
TEST(WaitChildExit, ReturnsWhenTheChildEnds) {
    Site site;
    auto settings = site.scope.settings;
    settings.child_exit_wait = test::kHangLimit;
    auto quick = site.spawn_fake({{"QUORVEL_FAKE_EXIT_AFTER_MS", "300"}});
    auto start = Clock::now();
    EXPECT_TRUE(wait_child_exit(quick, settings));
    EXPECT_LT(Clock::now() - start, settings.child_exit_wait);

    auto stays = site.spawn_fake();
    start = Clock::now();
    EXPECT_FALSE(wait_child_exit(stays, site.scope.settings));
    EXPECT_GE(Clock::now() - start, site.scope.settings.child_exit_wait);
    // This child was never put into the slot, so the Site's destructor would not end it.
    test::end_child(stays);
}

// Turns the outcome into text so that one comparison checks both the kind and the exit code, and a
// failure prints readably. An exit without a known code stays distinct from code 0.
std::string describe(const HealthWait& wait) {
    if (std::holds_alternative<Healthy>(wait)) return "healthy";
    if (std::holds_alternative<StillStarting>(wait)) return "still starting";
    const auto& code = std::get<ChildExited>(wait).exit_code;
    return "exited " + (code ? std::to_string(*code) : std::string("without code"));
}

TEST(WaitBackendHealthy, Outcomes) {
    {
        Site site;  // something else answers; the slot is not looked at
        test::FakeBackend neighbour(test::fake_backend_program(), site.port());
        ASSERT_TRUE(neighbour.wait_listening());
        EXPECT_EQ(describe(wait_backend_healthy(site.record, site.scope.settings)), "healthy");
    }
    {
        Site site;  // an empty slot is known at once, without waiting for health
        const auto start = Clock::now();
        EXPECT_EQ(describe(wait_backend_healthy(site.record, site.scope.settings)), "exited without code");
        EXPECT_LT(Clock::now() - start, site.scope.settings.health_wait);
    }
    {
        Site site;
        const auto gate = site.root / "healthy-now";
        site.give(site.spawn_fake({{"QUORVEL_FAKE_HEALTHY_WHEN", gate.string()}}));
        // Creates the gate file only after the fake has recorded a request, so the wait has to go
        // on past an answer that is not yet healthy.
        std::thread turn_healthy([&] {
            (void)test::eventually([&] { return !site.recorded("request").empty(); });
            test::write_text(gate, "");
        });
        EXPECT_EQ(describe(wait_backend_healthy(site.record, site.scope.settings)), "healthy");
        // The thread uses the site and the gate by reference, so it must end before they do;
        // destroying a thread that was not joined would also terminate the program.
        turn_healthy.join();
    }
    {
        Site site;
        site.give(site.spawn_fake(
            {{"QUORVEL_FAKE_HEALTH", "never"}, {"QUORVEL_FAKE_EXIT_AFTER_MS", "300"}, {"QUORVEL_FAKE_EXIT_CODE", "1"}}));
        EXPECT_EQ(describe(wait_backend_healthy(site.record, site.scope.settings)), "exited 1");
    }
    {
        Site site;  // an abnormal end reads negative
        site.give(site.spawn_fake({{"QUORVEL_FAKE_HEALTH", "never"}}));
        const long pid = test::slot_pid(site.record);
        std::thread killer([pid] {
            std::this_thread::sleep_for(300ms);
            ::kill(static_cast<pid_t>(pid), SIGKILL);  // ours, and not collected before the wait sees it
        });
        // SIGKILL is signal 9, and an end by signal is reported as the negated number, hence -9.
        EXPECT_EQ(describe(wait_backend_healthy(site.record, site.scope.settings)), "exited -9");
        killer.join();
    }
    {
        Site site;
        // The fake neither turns healthy nor exits, so only this limit can end the wait; the
        // default is as long as a hang.
        site.scope.settings.health_wait = 600ms;
        site.give(site.spawn_fake({{"QUORVEL_FAKE_HEALTH", "never"}}));
        const auto start = Clock::now();
        EXPECT_EQ(describe(wait_backend_healthy(site.record, site.scope.settings)), "still starting");
        EXPECT_GE(Clock::now() - start, 600ms);
    }
}

}  // namespace
}  // namespace quorvel::backend
