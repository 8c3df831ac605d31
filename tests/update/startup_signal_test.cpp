/*
 * Runs signal_update_startup against a fake backend and judges it by what it leaves in the updates
 * folder and in the backend log. The id in shell-update.txt names the signal: once the backend
 * answers healthy, the marker is gone and startup-success-<id> holds "ok". The other cases are
 * markers that cannot be used, a backend that stays unhealthy and a signal that cannot be written.
 * Every case builds its own Updates, and its port goes both to the fake backend and, through the
 * settings, to the code under test.
 */
#include "update/startup_signal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "support/fake_backend.hpp"
#include "support/loopback.hpp"
#include "support/temp_dir.hpp"
#include "support/waits.hpp"

namespace quorvel::update {
namespace {

using namespace std::chrono_literals;

struct Updates {
    test::TempDir data;
    backend::SupervisionSettings settings;
    Updates() {
        // files() iterates over this folder and would throw if it were missing, so it is made
        // before a test can ask.
        std::filesystem::create_directories(folder());
        settings.port = test::free_port();
        // The wait ends as soon as the backend answers healthy; only the test
        // of a backend that never does shortens it.
        settings.probe_timeout = 5s;
        settings.startup_signal_wait = test::kHangLimit;
        settings.startup_signal_poll = 50ms;
    }
    std::filesystem::path folder() const { return data / "updates"; }
    std::filesystem::path marker() const { return folder() / "shell-update.txt"; }
    std::string log() const { return test::read_text(data / "backend-stderr.log"); }
    // Lists subfolders as well as files, by name alone and without going into them.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder())) {
            names.push_back(entry.path().filename().string());
        }
        // A directory iterator gives no fixed order; sorting lets the tests compare whole lists.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST(StartupSignal, WithoutAUsableMarkerNothingHappens) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"no marker", std::nullopt},
        {"blanks only", " \r\n\t\r\n"},
        {"not UTF-8", "abc\xFF"},
        {"an id that leaves the folder", "../../escaped"},
        {"an id with a separator", "a\\b"},
    };
    for (const auto& [name, content] : cases) {
        Updates updates;
        test::FakeBackend healthy(test::fake_backend_program(), updates.settings.port);
        // The backend is up and healthy in every row, so the marker alone can be the reason that
        // nothing is written.
        ASSERT_TRUE(healthy.wait_listening());
        if (content) test::write_text(updates.marker(), *content);
        signal_update_startup(updates.data.path(), updates.settings);
        // An unusable marker is left in place; with no marker the folder stays empty.
        EXPECT_EQ(updates.files(), content ? std::vector<std::string>{"shell-update.txt"} : std::vector<std::string>{})
            << name;
        EXPECT_EQ(updates.log(), "") << name;
    }
}

TEST(StartupSignal, HealthyBackendGetsTheSignalWritten) {
    Updates updates;
    // The line end must not become part of the id: the expected name is startup-success-abc.
    test::write_text(updates.marker(), "abc\r\n");
    // A signal left under the same id has to be replaced as a whole; the check for exactly "ok"
    // would catch an append.
    test::write_text(updates.folder() / "startup-success-abc", "an older signal");
    const auto healthy_gate = updates.data / "healthy-now";
    test::FakeBackend warming(test::fake_backend_program(), updates.settings.port,
                              {{"QUORVEL_FAKE_HEALTHY_WHEN", healthy_gate.string()}});
    // The backend turns healthy only after it has been asked once.
    std::thread turn_healthy([&] {
        // The deadline lets this thread finish, and the join below return, even if no request ever
        // arrives.
        const auto deadline = std::chrono::steady_clock::now() + test::kHangLimit;
        while (warming.recorded("request").empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        test::write_text(healthy_gate, "");
    });

    signal_update_startup(updates.data.path(), updates.settings);
    // The thread uses locals of this test by reference, and destroying a std::thread that is still
    // joinable ends the process.
    turn_healthy.join();

    EXPECT_GE(warming.recorded("request").size(), 2u);  // asked again after the first "starting"
    EXPECT_EQ(updates.files(), std::vector<std::string>{"startup-success-abc"});
    EXPECT_EQ(test::read_text(updates.folder() / "startup-success-abc"), "ok");
    EXPECT_EQ(updates.log(), "[shell] startup signal written for update abc\n");
}

TEST(StartupSignal, NeverHealthyKeepsTheMarker) {
    Updates updates;
    test::write_text(updates.marker(), "abc");
    test::FakeBackend unhealthy(test::fake_backend_program(), updates.settings.port, {{"QUORVEL_FAKE_HEALTH", "never"}});
    ASSERT_TRUE(unhealthy.wait_listening());
    // With a poll every 50 ms this leaves room for about 20 questions before the wait gives up.
    updates.settings.startup_signal_wait = 1000ms;
    const auto start = std::chrono::steady_clock::now();

    signal_update_startup(updates.data.path(), updates.settings);

    // Just the lower bound is checked, so a slow machine cannot fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - start, updates.settings.startup_signal_wait);
    EXPECT_FALSE(unhealthy.recorded("request").empty());  // it answered, "starting"
    EXPECT_EQ(updates.files(), std::vector<std::string>{"shell-update.txt"});
    EXPECT_EQ(updates.log(),
              "[shell] the backend never answered after an update; the installer's timeout will restore the previous "
              "shell\n");
}

TEST(StartupSignal, FailedWriteStillConsumesTheMarker) {
    Updates updates;
    test::write_text(updates.marker(), "abc");
    // A folder at the signal's path cannot be opened as a file, and since it is not empty a plain
    // remove cannot clear it either.
    std::filesystem::create_directories(updates.folder() / "startup-success-abc" / "in-the-way");
    test::FakeBackend healthy(test::fake_backend_program(), updates.settings.port);

    signal_update_startup(updates.data.path(), updates.settings);

    // Unlike after a wait that ran out, the marker is gone here, so a later start finds nothing to
    // signal.
    EXPECT_FALSE(std::filesystem::exists(updates.marker()));
#ifdef _WIN32
    const std::string reason = "(os error 5)";  // access denied: a folder cannot be opened for writing
#else
    const std::string reason = "Is a directory (os error 21)";
#endif
    const std::string log = updates.log();
    EXPECT_TRUE(log.starts_with("[shell] could not write the startup signal: ")) << log;
    EXPECT_NE(log.find(reason + "\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace quorvel::update
