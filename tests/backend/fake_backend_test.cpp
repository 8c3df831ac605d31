// The fake backend is what later supervision tests stand on; these check the
// behaviours they will select.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "backend/wire_requests.hpp"
#include "support/fake_backend.hpp"
#include "support/loopback.hpp"
#include "support/temp_dir.hpp"
#include "support/waits.hpp"

namespace quorvel::backend {
namespace {

using namespace std::chrono_literals;

// The arguments must match exactly and in order, while the environment is only searched for the
// variable passed in, so whatever else is recorded there does not matter. The working folder is
// expected to be the test's own.
TEST(FakeBackend, RecordsArgumentsEnvironmentAndWorkingFolder) {
    const auto port = test::free_port();
    test::FakeBackend backend(test::fake_backend_program(), port, {{"ZKPT_APP_DIR", "/some/where"}});
    ASSERT_TRUE(backend.wait_listening());
    EXPECT_EQ(backend.recorded("arg"), (std::vector<std::string>{"--port", std::to_string(port)}));
    const auto env = backend.recorded("env");
    EXPECT_NE(std::find(env.begin(), env.end(), "ZKPT_APP_DIR=/some/where"), env.end());
    EXPECT_EQ(backend.recorded("cwd"), (std::vector<std::string>{std::filesystem::current_path().string()}));
    EXPECT_EQ(backend.recorded("pid"), (std::vector<std::string>{std::to_string(backend.pid())}));
}

// A port the system hands out as the source of outgoing connections can be
// taken by any parallel test's connect between the pick and the listen.
TEST(FreePort, LiesBelowThePortsTheSystemHandsOut) {
    // One pick could land in the range by chance, so fifty are checked. The upper bound is where
    // Linux by default begins the ports for outgoing connections.
    for (int pick = 0; pick < 50; ++pick) {
        const auto port = test::free_port();
        EXPECT_GE(port, 20000);
        EXPECT_LT(port, 32768);
    }
}

// Both "unquoted" and "never" must read as Unrecognised and not as Unreachable: something listens
// and answers, but not in the form that counts as healthy.
TEST(FakeBackend, HealthAnswers) {
    const std::pair<const char*, BackendHealth> cases[] = {
        {"ok", BackendHealth::Healthy}, {"unquoted", BackendHealth::Unrecognised}, {"never", BackendHealth::Unrecognised}};
    for (const auto& [mode, expected] : cases) {
        const auto port = test::free_port();
        test::FakeBackend backend(test::fake_backend_program(), port, {{"QUORVEL_FAKE_HEALTH", mode}});
        ASSERT_TRUE(backend.wait_listening());
        EXPECT_EQ(probe_backend_health(port), expected) << mode;
    }
}

// Takes one fake through three states in order: not listening, listening without being healthy,
// and healthy. Creating a file is the only trigger for each step, so a test can hold a state for
// as long as it needs.
TEST(FakeBackend, ListensAndTurnsHealthyOnlyOnceItsFilesExist) {
    const test::TempDir dir;
    const auto listen = dir / "listen";
    const auto healthy = dir / "healthy";
    const auto port = test::free_port();
    test::FakeBackend backend(test::fake_backend_program(), port,
                              {{"QUORVEL_FAKE_LISTEN_WHEN", listen.string()},
                               {"QUORVEL_FAKE_HEALTHY_WHEN", healthy.string()}});
    // It has started (its record is written first) and still does not listen.
    ASSERT_TRUE(test::eventually([&] { return !backend.recorded("pid").empty(); }));
    EXPECT_EQ(probe_backend_health(port), BackendHealth::Unreachable);
    test::write_text(listen, "");
    // The fake has to notice the file and then open its port, so listening is waited for and not
    // checked just once.
    ASSERT_TRUE(backend.wait_listening());
    EXPECT_EQ(probe_backend_health(port), BackendHealth::Unrecognised);
    test::write_text(healthy, "");
    // No wait here: the first probe after the file exists must already be answered as healthy.
    EXPECT_EQ(probe_backend_health(port), BackendHealth::Healthy);
}

// Covers three ways to end: at once, after a delay, and on a file. The codes differ from each
// other and from 0, so a default or mixed-up code would show; 255 is the largest an exit status
// can carry on Linux.
TEST(FakeBackend, ExitsAfterItsDelayOrWhenToldWithItsCode) {
    test::FakeBackend quick(test::fake_backend_program(), test::free_port(),
                            {{"QUORVEL_FAKE_EXIT_AFTER_MS", "0"}, {"QUORVEL_FAKE_EXIT_CODE", "7"}});
    EXPECT_EQ(test::exit_code(quick.wait_exit()), 7);
    test::FakeBackend later(test::fake_backend_program(), test::free_port(),
                            {{"QUORVEL_FAKE_EXIT_AFTER_MS", "150"}, {"QUORVEL_FAKE_EXIT_CODE", "255"}});
    EXPECT_EQ(test::exit_code(later.wait_exit()), 255);

    const test::TempDir dir;
    const auto exit = dir / "exit";
    test::FakeBackend told(test::fake_backend_program(), test::free_port(),
                           {{"QUORVEL_FAKE_EXIT_WHEN", exit.string()}, {"QUORVEL_FAKE_EXIT_CODE", "3"}});
    ASSERT_TRUE(told.wait_listening());
    // The fake already listens and still runs, so the exit below comes from the file and not from
    // a start that failed.
    EXPECT_TRUE(std::holds_alternative<platform::StillRunning>(told.process().try_wait()));
    test::write_text(exit, "");
    EXPECT_EQ(test::exit_code(told.wait_exit()), 3);
}

}  // namespace
}  // namespace quorvel::backend
