// The Windows process layer against the real fake backend program.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/process.hpp"
#include "platform/process_inspection.hpp"
#include "platform/tcp_listeners.hpp"
#include "support/fake_backend.hpp"
#include "support/loopback.hpp"
#include "support/portable.hpp"
#include "support/temp_dir.hpp"
#include "support/waits.hpp"

namespace quorvel::platform {
namespace {

using namespace std::chrono_literals;

// Polls every 10 ms instead of blocking, so that a child that hangs fails the test rather than
// stopping the run. When the time is up the last state, StillRunning, is returned and the caller's
// check of the exit fails. The child is asked before the clock is read, so even a limit of zero
// gives one real answer.
ExitState wait_for(ChildProcess& child, std::chrono::milliseconds limit = test::kHangLimit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto state = child.try_wait();
        if (!std::holds_alternative<StillRunning>(state) || std::chrono::steady_clock::now() > deadline) return state;
        std::this_thread::sleep_for(10ms);
    }
}

// A failed start is recorded with its error text. std::get then throws because the variant holds a
// string, so the test ends there and does not go on without a child.
ChildProcess spawn_ok(const ProcessCommand& command) {
    auto started = ChildProcess::spawn(command);
    if (auto* error = std::get_if<std::string>(&started)) ADD_FAILURE() << *error;
    return std::move(std::get<ChildProcess>(started));
}

// Opening the process is not proof that it runs, because an ended process can still be opened
// while someone holds a handle to it. The wait of zero decides: a process handle is signalled once
// the process has ended, so a timeout means it is still running. An id that cannot be opened
// counts as ended.
bool process_alive(std::uint32_t pid) {
    const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (process == nullptr) return false;
    const bool alive = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return alive;
}

TEST(Win32Processes, SpawnGivesArgumentsEnvironmentAndWorkingFolder) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "work dir");
    const auto record = dir / "record.txt";
    test::set_env("QUORVEL_CASE_TEST", "inherited");
    ProcessCommand command;
    command.program = test::fake_backend_program();
    // Each argument strains one part of the command line's quoting: a blank, a quote inside, a
    // backslash at the end, an empty argument, and a final backslash in a text that needs quotes,
    // where it must not escape the closing one.
    command.args = {"two words", "quote\"inside", "trailing\\", "", "C:\\a b\\"};
    // A raw argument brings its own quotes to the command line. The child's parser takes them off,
    // so the record shows /select,C:\x y without them.
    command.raw_args = {"/select,\"C:\\x y\""};
    command.working_dir = dir / "work dir";
    // A name set in another letter case replaces the inherited entry.
    command.env = {{"quorvel_case_test", "replaced"}, {"QUORVEL_FAKE_RECORD", record.string()},
                   {"QUORVEL_FAKE_EXIT_AFTER_MS", "0"}};
    auto child = spawn_ok(command);
    // The child must have ended before the record is read, or the text could still be incomplete.
    EXPECT_EQ(test::exit_code(wait_for(child)), 0);
    test::unset_env("QUORVEL_CASE_TEST");

    const std::string text = test::read_text(record);
    EXPECT_NE(text.find("cwd=" + (dir / "work dir").string() + "\n"), std::string::npos) << text;
    // Searching for all the arguments as one run of lines checks their order too, and that nothing
    // stands between them.
    EXPECT_NE(text.find("arg=two words\narg=quote\"inside\narg=trailing\\\narg=\narg=C:\\a b\\\narg=/select,C:\\x y\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("env=quorvel_case_test=replaced\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("QUORVEL_CASE_TEST=inherited"), std::string::npos) << text;
}

TEST(Win32Processes, ExitCodesIncludingTheTopBitAndFailures) {
    // 259 is STILL_ACTIVE, the code Windows also reports for a running process, so a check by the
    // exit code alone would take this ended child for a running one. -1073741819 is 0xC0000005
    // read as a signed number and tests that the top bit survives.
    for (const char* code : {"0", "3", "259", "-1073741819"}) {
        ProcessCommand command;
        command.program = test::fake_backend_program();
        command.env = {{"QUORVEL_FAKE_EXIT_AFTER_MS", "0"}, {"QUORVEL_FAKE_EXIT_CODE", code}};
        auto child = spawn_ok(command);
        EXPECT_EQ(test::exit_code(wait_for(child)), std::stoi(code)) << code;
        EXPECT_EQ(child.kill(), std::nullopt) << "ending an ended process is no failure";
    }
    ProcessCommand missing;
    missing.program = "C:\\no\\such\\program.exe";
    auto failed = ChildProcess::spawn(missing);
    ASSERT_TRUE(std::holds_alternative<std::string>(failed));
    // Error 3 is a missing path and error 2 a missing file; both fit a program whose folder does
    // not exist.
    EXPECT_TRUE(std::get<std::string>(failed).ends_with(" (os error 3)") ||
                std::get<std::string>(failed).ends_with(" (os error 2)"))
        << std::get<std::string>(failed);
}

TEST(Win32Processes, TryWaitDoesNotBlockAndKillEndsWithCodeOne) {
    test::FakeBackend backend(test::fake_backend_program(), test::free_port());
    ASSERT_TRUE(backend.wait_listening());
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(std::holds_alternative<StillRunning>(backend.process().try_wait()));
    // A wait for the exit would not return at all: the fake runs on.
    EXPECT_LT(std::chrono::steady_clock::now() - before, test::kHangLimit);
    EXPECT_EQ(backend.process().kill(), std::nullopt);
    EXPECT_TRUE(test::killed_by_signal(backend.wait_exit()));
}

// Wine's ntdll exports wine_get_version and that of Windows does not. The library is already
// loaded in the process, so the handle is only looked up and needs no release.
bool under_wine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(Win32Processes, TreeKillEndsTheProcessAndItsChild) {
    if (under_wine()) GTEST_SKIP() << "Wine's taskkill knows no /T switch";
    // The child lives on while the hold file exists, so only the tree kill ends it.
    test::TempDir dir;
    const auto hold = dir / "hold-child";
    test::write_text(hold, "");
    test::FakeBackend backend(test::fake_backend_program(), test::free_port(),
                              {{"QUORVEL_FAKE_CHILD", "1"}, {"QUORVEL_FAKE_CHILD_HOLD", hold.string()}});
    ASSERT_TRUE(backend.wait_listening());
    const auto children = backend.recorded("child");
    ASSERT_EQ(children.size(), 1u);
    const auto child = static_cast<std::uint32_t>(std::stoul(children.front()));
    // The child has to be seen alive first, or finding it gone after the kill would prove nothing.
    ASSERT_TRUE(process_alive(child));

    kill_process_tree(backend.pid());
    EXPECT_TRUE(test::killed_by_signal(backend.wait_exit()));
    EXPECT_TRUE(test::eventually([&] { return !process_alive(child); }));
    // If the tree kill missed the child, removing the hold file lets it end by itself, so that a
    // failed test leaves no process behind. The result is ignored because the check was made
    // above.
    std::filesystem::remove(hold);
    (void)test::eventually([&] { return !process_alive(child); });
    kill_process_tree(0);  // names no process: nothing happens
}

// A child tied to the process that started it ends, with what it started in
// turn, however that process ends, killed outright included; an untied one
// (what must outlive the program, such as the program started again) goes
// on alone.
TEST(Win32Processes, ATiedChildAndItsOwnEndWithTheirStarter) {
    // The mode is the helper's first argument, followed by the program it is to start and that
    // program's arguments. `ends` tells whether the started processes should go when the helper is
    // killed.
    for (const auto& [mode, ends] : {std::pair{"tied", true}, std::pair{"untied", false}}) {
        test::TempDir dir;
        const auto said = dir / "said.txt";
        const auto record = dir / "record.txt";
        const auto hold = dir / "hold-child";
        test::write_text(hold, "");
        ProcessCommand command;
        command.program = QUORVEL_PROGRAM_COPY;
        command.args = {mode, test::fake_backend_program().string(), "--port", std::to_string(test::free_port())};
        command.env = {{"QUORVEL_FAKE_RECORD", record.string()},
                       {"QUORVEL_FAKE_CHILD", "1"},
                       {"QUORVEL_FAKE_CHILD_HOLD", hold.string()}};
        command.stdout_target = StreamTarget::append_to(said);
        auto starter = spawn_ok(command);
        // The backend it started, and the child that one started in turn.
        std::uint32_t child = 0;
        std::uint32_t grandchild = 0;
        // Other processes write both files, so either may be missing or half written when it is
        // read. An id is taken only once the line end after it is there, since "child=12" could be
        // the start of "child=1234".
        ASSERT_TRUE(test::eventually([&] {
            const std::string line = std::filesystem::exists(said) ? test::read_text(said) : "";
            const std::string text = std::filesystem::exists(record) ? test::read_text(record) : "";
            const auto at = text.find("child=");
            if (!line.starts_with("child ") || line.find('\n') == std::string::npos || at == std::string::npos ||
                text.find('\n', at) == std::string::npos) {
                return false;
            }
            // Both "child " here and "child=" below are six characters long, and std::stoul stops
            // at the line end.
            child = static_cast<std::uint32_t>(std::stoul(line.substr(6)));
            grandchild = static_cast<std::uint32_t>(std::stoul(text.substr(at + 6)));
            return true;
        })) << mode;
        ASSERT_TRUE(process_alive(child)) << mode;

        EXPECT_EQ(starter.kill(), std::nullopt);
        EXPECT_TRUE(test::killed_by_signal(wait_for(starter))) << mode;
        if (ends) {
            // The system ends the processes in its own time after the starter is gone, so their
            // end is waited for and not checked once.
            EXPECT_TRUE(test::eventually([&] { return !process_alive(child) && !process_alive(grandchild); })) << mode;
        } else {
            EXPECT_TRUE(process_alive(child)) << mode;
        }
        // Clears up in both modes, as the untied processes are still running at this point. One
        // that is gone and cannot be opened is passed over. Waiting for the end matters because a
        // running process could still hold files in `dir` when it goes out of scope.
        for (const std::uint32_t pid : {child, grandchild}) {
            const HANDLE process = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
            if (process == nullptr) continue;
            ::TerminateProcess(process, 1);
            ::WaitForSingleObject(process, 10'000);
            ::CloseHandle(process);
        }
    }
}

TEST(Win32Processes, AppendModeLogIsSharedWithRunningChildren) {
    test::TempDir dir;
    const auto log = dir / "backend-stderr.log";
    ProcessCommand running;
    running.program = test::fake_backend_program();
    running.args = {"--port", std::to_string(test::free_port())};
    running.stderr_target = StreamTarget::append_to(log);
    // This child keeps the log open during the runs below, so they can write to it only if it was
    // opened for sharing.
    auto holder = spawn_ok(running);

    // Empties the log while the holder has it open, so that the exact comparison below counts only
    // the lines of the two failing runs.
    test::write_text(log, "");
    ASSERT_TRUE(std::filesystem::exists(log));
    ProcessCommand failing;
    failing.program = test::fake_backend_program();  // no --port: one line on standard error, exit 2
    failing.stdout_target = StreamTarget::null_device();
    failing.stderr_target = StreamTarget::append_to_else_null(log);
    // The second run shows that the log is appended to: its line has to follow the first one and
    // not replace it.
    for (int i = 0; i < 2; ++i) {
        auto child = spawn_ok(failing);
        EXPECT_EQ(test::exit_code(wait_for(child)), 2);
    }
    // The C runtime writes standard error in text mode: line ends are CR LF.
    EXPECT_EQ(test::read_text(log), "backend_api: --port N is required\r\nbackend_api: --port N is required\r\n");

    // The log's folder is missing in both of the next starts. With append_to_else_null the child
    // still runs and ends with its usual code 2, while append_to makes the start itself fail.
    failing.stderr_target = StreamTarget::append_to_else_null(dir / "missing" / "log.txt");
    auto to_null = spawn_ok(failing);
    EXPECT_EQ(test::exit_code(wait_for(to_null)), 2);
    failing.stderr_target = StreamTarget::append_to(dir / "missing" / "log.txt");
    EXPECT_TRUE(std::holds_alternative<std::string>(ChildProcess::spawn(failing)));
    (void)holder.kill();
    // Waits until the holder has ended, so that it no longer has the log open when `dir` goes out
    // of scope.
    wait_for(holder);
}

TEST(Win32Processes, ImagePathOfAChildOrTheWin32Error) {
    test::FakeBackend backend(test::fake_backend_program(), test::free_port());
    auto image = process_image_path(backend.pid());
    ASSERT_TRUE(std::holds_alternative<std::string>(image));
    EXPECT_TRUE(std::get<std::string>(image).ends_with("\\backend_api.exe")) << std::get<std::string>(image);

    // An id this high is taken to belong to no process, so the call has to return the failure and
    // its code.
    auto missing = process_image_path(0xFFFFFFF0u);
    ASSERT_TRUE(std::holds_alternative<InspectFailure>(missing));
    const auto& failure = std::get<InspectFailure>(missing);
    EXPECT_NE(failure.code, 0u);
    EXPECT_EQ(failure.code_label, "win32 error " + std::to_string(failure.code));
}

TEST(Win32Processes, ListenersOfAPortAreIpv4Only) {
    test::FakeBackend backend(test::fake_backend_program(), test::free_port());
    ASSERT_TRUE(backend.wait_listening());
    // Wine reports no owning process ids (all 0); Windows reports the backend.
    // A table that grows between the size query and the read gives an empty
    // answer (one try only); other tests open and close sockets meanwhile.
    std::vector<std::uint32_t> pids;
    for (int attempt = 0; attempt < 50 && pids.empty(); ++attempt) pids = tcp_listener_pids(backend.port());
    ASSERT_EQ(pids.size(), 1u);
    EXPECT_TRUE(pids.front() == backend.pid() || pids.front() == 0) << pids.front();
    EXPECT_TRUE(tcp_listener_pids(test::free_port()).empty());
}

}  // namespace
}  // namespace quorvel::platform
