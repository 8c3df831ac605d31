/*
 * Checks how a backend port is freed before use, from the path rules that decide whether a
 * listener is the program's own up to clearing a port held by real processes. Clearing asks a
 * healthy listener to shut down, waits for the port, then looks at who still holds it: own
 * processes are killed, a foreign one is reported and left running. The process tests start fake
 * backends from different folders, since the folder is what makes one own or foreign. They tell
 * the routes apart by the exit status, the recorded requests and the time taken.
 */
#include "backend/port_clearing.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/program_names.hpp"
#include "support/fake_backend.hpp"
#include "support/loopback.hpp"
#include "support/temp_dir.hpp"
#include "support/waits.hpp"

namespace quorvel::backend {
namespace {

using namespace std::chrono_literals;

// Raises ASCII letters and leaves other bytes alone, so "backend_api" becomes "BACKEND_API". It
// serves to show that the program name is matched without regard to case.
std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// Path texts are compared after three changes: a leading verbatim prefix is dropped, slashes
// become backslashes, and ASCII letters are lowered. The prefix is also recognised when written
// with forward slashes, while the two backslashes of a network share stay.
TEST(OwnBackendTest, NormalisedPathText) {
    EXPECT_EQ(normalised_path_text(R"(\\?\C:/Apps/Q)"), R"(c:\apps\q)");
    EXPECT_EQ(normalised_path_text("//?/C:/x"), R"(c:\x)");
    EXPECT_EQ(normalised_path_text(R"(\\srv\Share)"), R"(\\srv\share)");
    EXPECT_EQ(normalised_path_text("/opt/\xC3\x84"), "\\opt\\\xC3\x84");  // only ASCII letters are lowered
}

TEST(OwnBackendTest, Table) {
    // The suffix depends on the platform, so the name is built here and the table holds on each of
    // them.
    const std::string name = platform::program_file_name("backend_api");
    struct Case {
        std::string image;
        std::vector<std::string> candidates;
        bool own;
    };
    // An image is own if it has the backend's file name and lies in a folder starting with _MEI,
    // in quorvel-temp, or at or below a candidate. A candidate must end at a separator: c:\apps\q
    // doesn't cover c:\apps\qtools, because "t" follows where a backslash is needed. A candidate
    // that already ends in a backslash doesn't match, an empty one matches nothing, and one naming
    // the program file itself does match. Letters outside ASCII keep their case, so the two forms
    // of the accented letter differ.
    const Case cases[] = {
        {"D:/Work/_MEI1234/" + name, {}, true},
        {R"(C:\Users\u\AppData\Local\Temp\QUORVEL-TEMP\)" + upper(name), {}, true},
        {R"(C:\Other\)" + name, {R"(C:\Apps\Q)"}, false},
        {R"(C:\Apps\Q\)" + name, {"c:/apps/q"}, true},
        {R"(C:\Apps\Q\sub\)" + name, {R"(C:\Apps\Q)"}, true},
        {R"(c:\apps\qtools\)" + name, {R"(c:\apps\q)"}, false},
        {R"(C:\Apps\Q\)" + name, {R"(C:\Apps\Q\)"}, false},
        {R"(C:\Apps\Q\)" + name, {R"(C:\Apps\Q\)" + name}, true},
        {R"(\\?\C:\Apps\Q\)" + name, {R"(C:\Apps\Q)"}, true},
        {R"(C:\Apps\Q\)" + name, {R"(\\?\C:\Apps\Q)"}, true},
        {R"(C:\Apps\Q\other)" + std::string(platform::executable_suffix()), {R"(C:\Apps\Q)"}, false},
        {R"(C:\quorvel-temp\)" + name + ".old", {}, false},
        {R"(C:\x\)" + name, {"", R"(C:\x)"}, true},
        {R"(C:\x\)" + name, {""}, false},
        {name, {}, false},
        {"C:\\\xC3\x84\\" + name, {"C:\\\xC3\xA4"}, false},
        {"/opt/Quorvel/" + name, {"/opt/quorvel"}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(is_own_backend(c.image, c.candidates), c.own) << c.image;
}

// The wait for a free port is as long as a hang: a clearing that returns
// before it did not wait it out, however slow the machine. Tests of the wait
// itself, and of listeners that never leave, shorten it. The exchanges get
// seconds, so a loaded fake still answers in time; only one that never
// answers waits them out.
SupervisionSettings quick_settings() {
    SupervisionSettings s;
    s.probe_timeout = 5s;
    s.shutdown_timeout = 5s;
    s.port_free_wait = test::kHangLimit;
    s.port_free_poll = 20ms;
    s.accept_check_timeout = 100ms;
    return s;
}
// For listeners that hold the port to the end. The wait then runs out in full, and with the hang
// limit each such test would take that long.
constexpr auto kShortWait = 1000ms;

TEST(PortClearing, WaitPortFree) {
    auto s = quick_settings();
    auto start = std::chrono::steady_clock::now();
    // A free port has to be noticed early. Returning true after the whole wait would fail the next
    // check.
    EXPECT_TRUE(wait_port_free(test::free_port(), s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, s.port_free_wait);

    s.port_free_wait = kShortWait;
    // The listener's handler does nothing, and the object lives to the end of the test, so the
    // port stays taken throughout the second wait.
    test::ScriptedListener held([](test::PeerConnection&) {});
    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(wait_port_free(held.port(), s));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, s.port_free_wait);
    // The hang limit is added as slack: a loaded machine may return late, but a wait that doesn't
    // end is still caught.
    EXPECT_LT(took, s.port_free_wait + test::kHangLimit);
}

TEST(PortClearing, NothingOnThePortIsNotInUse) {
    const auto s = quick_settings();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(std::holds_alternative<NotInUse>(clear_backend_port(test::free_port(), {}, s)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, s.port_free_wait);
}

// An own backend is a copy of the fake program inside a candidate folder; a
// foreign one is the fake program where it was built.
struct PortClearingWithProcesses : ::testing::Test {
    // Must stay the first member. Members are initialised in the order they are declared, and the
    // program path and the candidates below are built from this folder.
    test::TempDir dir;
    std::filesystem::path own_program = test::place_fake_backend(dir / "install");
    // Matching goes by folder, so a program in install counts as own, while the fake at its build
    // location lies in neither folder.
    std::vector<std::filesystem::path> candidates{dir / "install", dir / "data"};
    std::uint16_t port = test::free_port();
    SupervisionSettings settings = quick_settings();

    // Counts the recorded requests that match the shutdown request exactly; each comparison adds 0
    // or 1. The tests use it to tell a backend that was asked to leave from one that was killed
    // without being asked.
    int shutdown_requests(const test::FakeBackend& backend) const {
        int count = 0;
        for (const auto& request : backend.recorded("request")) count += request == "POST /api/shutdown";
        return count;
    }
};

TEST_F(PortClearingWithProcesses, HealthyOwnBackendThatExitsOnShutdownIsClearedWithoutAKill) {
    test::FakeBackend backend(own_program, port);
    ASSERT_TRUE(backend.wait_listening());
    EXPECT_TRUE(std::holds_alternative<Cleared>(clear_backend_port(port, candidates, settings)));
    // Exit code 0 shows that the backend ended by itself; a kill would show up as a signal
    // instead.
    EXPECT_EQ(test::exit_code(backend.wait_exit()), 0);
    EXPECT_EQ(shutdown_requests(backend), 1);
}

// This backend answers the shutdown request but stays on the port, so clearing has to use up the
// wait before it kills. The lower bound on the time proves that the backend was given that chance.
TEST_F(PortClearingWithProcesses, HealthyOwnBackendThatKeepsListeningIsKilledAfterTheWait) {
    test::FakeBackend backend(own_program, port, {{"QUORVEL_FAKE_SHUTDOWN", "keep"}});
    ASSERT_TRUE(backend.wait_listening());
    settings.port_free_wait = kShortWait;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(std::holds_alternative<Cleared>(clear_backend_port(port, candidates, settings)));
    EXPECT_GE(std::chrono::steady_clock::now() - start, settings.port_free_wait);
    EXPECT_TRUE(test::killed_by_signal(backend.wait_exit()));
    EXPECT_EQ(shutdown_requests(backend), 1);
}

TEST_F(PortClearingWithProcesses, OwnBackendIgnoringShutdownIsKilledWithoutTheWait) {
    test::FakeBackend backend(own_program, port, {{"QUORVEL_FAKE_SHUTDOWN", "ignore"}});
    ASSERT_TRUE(backend.wait_listening());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(std::holds_alternative<Cleared>(clear_backend_port(port, candidates, settings)));
    // The port wait is still at the hang limit here, so finishing sooner shows that an unanswered
    // shutdown request leads straight to the kill.
    EXPECT_LT(std::chrono::steady_clock::now() - start, settings.port_free_wait);
    EXPECT_TRUE(test::killed_by_signal(backend.wait_exit()));
}

TEST_F(PortClearingWithProcesses, ListenerThatIsNotHealthyGetsNoShutdownAndIsInspectedAtOnce) {
    // Two ways to fail the health check: no answer at all, and an answer in the wrong form. Both
    // must skip the shutdown request, as the count of 0 below confirms.
    for (const char* health : {"never", "unquoted"}) {
        // A new port for each round, so the second backend doesn't depend on how quickly the first
        // one's port is released.
        const auto free = test::free_port();
        test::FakeBackend own(own_program, free, {{"QUORVEL_FAKE_HEALTH", health}});
        ASSERT_TRUE(own.wait_listening());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(std::holds_alternative<Cleared>(clear_backend_port(free, candidates, settings))) << health;
        EXPECT_LT(std::chrono::steady_clock::now() - start, settings.port_free_wait);
        EXPECT_TRUE(test::killed_by_signal(own.wait_exit())) << health;
        EXPECT_EQ(shutdown_requests(own), 0) << health;
    }
}

TEST_F(PortClearingWithProcesses, ForeignListenerIsReportedWithItsImagePathAndNeverTouched) {
    test::FakeBackend foreign(test::fake_backend_program(), port, {{"QUORVEL_FAKE_HEALTH", "never"}});
    ASSERT_TRUE(foreign.wait_listening());
    const auto result = clear_backend_port(port, candidates, settings);
    ASSERT_TRUE(std::holds_alternative<HeldBy>(result));
    // The reported holder is compared with the canonical path, because the system names a running
    // image with links resolved.
    EXPECT_EQ(std::get<HeldBy>(result).holder, std::filesystem::canonical(test::fake_backend_program()).string());
    EXPECT_EQ(std::get<HeldBy>(result).pid, foreign.pid());
    EXPECT_TRUE(std::holds_alternative<platform::StillRunning>(foreign.process().try_wait()));
    EXPECT_EQ(shutdown_requests(foreign), 0);
}

// Health decides who gets the shutdown request and ownership decides who may be killed. A healthy
// foreign program is therefore asked once, stays, and is then reported as the holder.
TEST_F(PortClearingWithProcesses, HealthyForeignListenerGetsTheShutdownRequestButIsNotKilled) {
    test::FakeBackend foreign(test::fake_backend_program(), port, {{"QUORVEL_FAKE_SHUTDOWN", "keep"}});
    ASSERT_TRUE(foreign.wait_listening());
    settings.port_free_wait = kShortWait;  // it stays on the port for the whole wait
    const auto result = clear_backend_port(port, candidates, settings);
    ASSERT_TRUE(std::holds_alternative<HeldBy>(result));
    EXPECT_EQ(std::get<HeldBy>(result).pid, foreign.pid());
    EXPECT_TRUE(std::holds_alternative<platform::StillRunning>(foreign.process().try_wait()));
    EXPECT_EQ(shutdown_requests(foreign), 1);
}

TEST_F(PortClearingWithProcesses, ForeignAndOwnListenerTogether) {
    // Both processes need the reuse option, or the second could not bind a port that is already
    // taken.
    const std::vector<std::pair<std::string, std::string>> shared = {{"QUORVEL_FAKE_REUSEPORT", "1"},
                                                                     {"QUORVEL_FAKE_HEALTH", "never"}};
    test::FakeBackend foreign(test::fake_backend_program(), port, shared);
    ASSERT_TRUE(foreign.wait_listening());
    test::FakeBackend own(own_program, port, shared);
    // Polls for up to 60 seconds (6000 times 10 ms) until both listeners are visible. Clearing
    // earlier could meet one of them alone, and the test would then prove nothing about the mix.
    for (int i = 0; i < 6000 && port_listener_pids(port).size() < 2; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(port_listener_pids(port).size(), 2u);

    const auto start = std::chrono::steady_clock::now();
    const auto result = clear_backend_port(port, candidates, settings);
    EXPECT_LT(std::chrono::steady_clock::now() - start, settings.port_free_wait);  // no wait after a holder
    ASSERT_TRUE(std::holds_alternative<HeldBy>(result));
    // One foreign listener is enough to make the result a holder, yet the own process beside it is
    // still killed.
    EXPECT_EQ(std::get<HeldBy>(result).pid, foreign.pid());
    EXPECT_TRUE(test::killed_by_signal(own.wait_exit()));
    EXPECT_TRUE(std::holds_alternative<platform::StillRunning>(foreign.process().try_wait()));
}

TEST_F(PortClearingWithProcesses, OwnBackendListeningTwiceIsEndedOnceAndTheBackendIsCleared) {
    test::FakeBackend backend(own_program, port, {{"QUORVEL_FAKE_SOCKETS", "2"}, {"QUORVEL_FAKE_HEALTH", "never"}});
    ASSERT_TRUE(backend.wait_listening());
    for (int i = 0; i < 6000 && port_listener_pids(port).size() < 2; ++i) std::this_thread::sleep_for(10ms);
    // The list has one entry per socket, so a process with two sockets appears twice. Clearing has
    // to cope with the second entry naming a process it has already ended, and still report
    // success.
    ASSERT_EQ(port_listener_pids(port), (std::vector<std::uint32_t>{backend.pid(), backend.pid()}));
    EXPECT_TRUE(std::holds_alternative<Cleared>(clear_backend_port(port, candidates, settings)));
    EXPECT_TRUE(test::killed_by_signal(backend.wait_exit()));
}

TEST_F(PortClearingWithProcesses, OwnBackendInAScratchFolderIsRecognisedOutsideTheCandidates) {
    // This folder is in none of the candidates, so the folder name alone makes the program own.
    // Its mixed case also shows that the name is matched without regard to ASCII case.
    const auto scratch_program = test::place_fake_backend(dir / "elsewhere" / "Quorvel-Temp");
    test::FakeBackend backend(scratch_program, port, {{"QUORVEL_FAKE_HEALTH", "never"}});
    ASSERT_TRUE(backend.wait_listening());
    EXPECT_TRUE(std::holds_alternative<Cleared>(clear_backend_port(port, candidates, settings)));
    EXPECT_TRUE(test::killed_by_signal(backend.wait_exit()));
}


TEST_F(PortClearingWithProcesses, OwnBackendWhoseProgramFileWasReplacedIsStillOurs) {
    test::FakeBackend backend(own_program, port, {{"QUORVEL_FAKE_HEALTH", "never"}});
    ASSERT_TRUE(backend.wait_listening());
    // An update writes the new program beside the old one and renames it
    // over it, so the running process keeps a file that has no name any more.
    const auto fresh = dir / "install" / "fresh";
    // Copying to a second name and renaming leaves the running file untouched. Linux refuses to
    // write into a program that is being executed, so copying over it directly would fail.
    // Afterwards /proc shows the old image path with " (deleted)" at its end, which no longer ends
    // in the program's name.
    std::filesystem::copy_file(own_program, fresh);
    std::filesystem::rename(fresh, own_program);

    const auto result = clear_backend_port(port, candidates, settings);
    // On failure the message prints the holder's path, which shows how the replaced image was
    // read.
    EXPECT_TRUE(std::holds_alternative<Cleared>(result))
        << (std::holds_alternative<HeldBy>(result) ? std::get<HeldBy>(result).holder : "");
    EXPECT_TRUE(test::killed_by_signal(backend.wait_exit()));
}

}  // namespace
}  // namespace quorvel::backend
