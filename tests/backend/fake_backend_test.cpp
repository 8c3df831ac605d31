// The fake backend is what later supervision tests stand on; these check the
// behaviours they will select.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "backend/wire_requests.hpp"
#include "support/fake_backend.hpp"
#include "support/loopback.hpp"

namespace quorvel::backend {
namespace {

using namespace std::chrono_literals;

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

TEST(FakeBackend, StartsListeningAndTurnsHealthyAfterItsDelays) {
    const auto port = test::free_port();
    test::FakeBackend backend(test::fake_backend_program(), port,
                              {{"QUORVEL_FAKE_LISTEN_AFTER_MS", "200"}, {"QUORVEL_FAKE_HEALTHY_AFTER_MS", "1500"}});
    EXPECT_EQ(probe_backend_health(port), BackendHealth::Unreachable);
    ASSERT_TRUE(backend.wait_listening());
    EXPECT_EQ(probe_backend_health(port), BackendHealth::Unrecognised);
    // The delay counts from the fake's own start, which a loaded machine slows.
    BackendHealth health = BackendHealth::Unrecognised;
    for (int i = 0; i < 100 && health != BackendHealth::Healthy; ++i) {
        std::this_thread::sleep_for(50ms);
        health = probe_backend_health(port);
    }
    EXPECT_EQ(health, BackendHealth::Healthy);
}

TEST(FakeBackend, ExitsAfterItsDelayWithItsCode) {
    test::FakeBackend quick(test::fake_backend_program(), test::free_port(),
                            {{"QUORVEL_FAKE_EXIT_AFTER_MS", "0"}, {"QUORVEL_FAKE_EXIT_CODE", "7"}});
    EXPECT_EQ(test::exit_code(quick.wait_exit()), 7);
    test::FakeBackend later(test::fake_backend_program(), test::free_port(),
                            {{"QUORVEL_FAKE_EXIT_AFTER_MS", "150"}, {"QUORVEL_FAKE_EXIT_CODE", "255"}});
    ASSERT_TRUE(later.wait_listening());
    EXPECT_EQ(test::exit_code(later.wait_exit()), 255);
}

}  // namespace
}  // namespace quorvel::backend
