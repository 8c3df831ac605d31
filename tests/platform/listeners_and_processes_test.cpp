/*
 * Tests the lookup of listening sockets, the inspection and killing of processes, and the start of
 * children, against real sockets and processes on Linux. Sockets opened by the test process itself
 * give known owners for the listener tests; helper programs play the process to be inspected,
 * killed or outlived. Since a process ends some time after it is signalled, checks for an end
 * poll, and `process_gone` decides what counts as ended.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "platform/posix/proc_scan.hpp"
#include "platform/process.hpp"
#include "platform/process_inspection.hpp"
#include "platform/tcp_listeners.hpp"
#include "support/fake_backend.hpp"
#include "support/loopback.hpp"
#include "support/program_copy.hpp"
#include "support/temp_dir.hpp"
#include "support/waits.hpp"

namespace quorvel::platform {
namespace {

// A socket of this process bound to a free port, listening when asked.
struct OwnSocket {
    // Owned by this object and closed in the destructor, so a listener lasts as long as its scope.
    int fd = -1;
    std::uint16_t port = 0;
    // With `wanted` 0 the kernel picks a free port, which `getsockname` then reads back into
    // `port`. Ports are in network byte order inside the address, hence the conversions both ways.
    OwnSocket(int family, bool listening, std::uint16_t wanted = 0, bool reuse = false) {
        fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        // Must come before `bind`, and on every socket that is to share the port: the second bind
        // is refused if the first socket did not set it too.
        if (reuse) ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
        if (family == AF_INET) {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(wanted);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
            socklen_t length = sizeof a;
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
            port = ntohs(a.sin_port);
        } else {
            sockaddr_in6 a{};
            a.sin6_family = AF_INET6;
            a.sin6_port = htons(wanted);
            a.sin6_addr = in6addr_loopback;
            EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
            socklen_t length = sizeof a;
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
            port = ntohs(a.sin6_port);
        }
        // Without this step the socket holds its port but is not in the listening state, which is
        // what the lookup must tell apart.
        if (listening) {
            EXPECT_EQ(::listen(fd, 4), 0);
        }
    }
    ~OwnSocket() { ::close(fd); }
};

const auto self = static_cast<std::uint32_t>(::getpid());

// The result has one entry per socket, not per process: two listeners of this process on the same
// port give its id twice.
TEST(TcpListeners, ListsEachIpv4ListeningSocketWithItsProcess) {
    OwnSocket first(AF_INET, true, 0, true);
    EXPECT_EQ(tcp_listener_pids(first.port), (std::vector<std::uint32_t>{self}));
    OwnSocket second(AF_INET, true, first.port, true);
    EXPECT_EQ(tcp_listener_pids(first.port), (std::vector<std::uint32_t>{self, self}));
}

TEST(TcpListeners, IgnoresBoundButNotListeningAndIpv6Sockets) {
    OwnSocket bound(AF_INET, false);
    EXPECT_TRUE(tcp_listener_pids(bound.port).empty());
    // Listens on the IPv6 loopback only, so the lookup, which covers IPv4, must find nothing on
    // that port.
    OwnSocket v6(AF_INET6, true);
    EXPECT_TRUE(tcp_listener_pids(v6.port).empty());
    EXPECT_TRUE(tcp_listener_pids(test::free_port()).empty());
}

TEST(ProcessInspection, ReportsTheImagePathOrTheSystemError) {
    test::FakeBackend backend(test::fake_backend_program(), test::free_port());
    auto image = process_image_path(backend.pid());
    ASSERT_TRUE(std::holds_alternative<std::string>(image));
    // Compared with the canonical path because the system reports the file that really runs, with
    // symbolic links resolved.
    EXPECT_EQ(std::get<std::string>(image), std::filesystem::canonical(test::fake_backend_program()).string());

    // No process has the id 0 under /proc, so the lookup fails with ENOENT; both the number and
    // its printed label are checked.
    auto missing = process_image_path(0);
    ASSERT_TRUE(std::holds_alternative<InspectFailure>(missing));
    EXPECT_EQ(std::get<InspectFailure>(missing).code, static_cast<std::uint32_t>(ENOENT));
    EXPECT_EQ(std::get<InspectFailure>(missing).code_label, "os error " + std::to_string(ENOENT));
}

// After the rename the running file has no name left, and Linux reports its path with " (deleted)"
// added, which must be taken off. The second case has a real file of that very name, so cutting
// the suffix blindly would give a path that does not exist.
TEST(ProcessInspection, AProgramFileReplacedWhileRunningKeepsItsPath) {
    test::TempDir dir;
    struct Case {
        const char* name;
        const char* file;
        bool replace;
    };
    // Linux marks the link of a process whose file was unlinked with a
    // suffix; a file whose real name ends that way keeps it.
    const Case cases[] = {
        {"replaced by a rename", "backend_api", true},
        {"named like a replaced one", "backend_api (deleted)", false},
    };
    for (const auto& c : cases) {
        const auto folder = dir / c.name;
        std::filesystem::create_directories(folder);
        const auto program = folder / c.file;
        std::filesystem::copy_file(test::fake_backend_program(), program);
        test::FakeBackend backend(program, test::free_port());
        // Once the backend listens it is certainly running from this file, so the replacement
        // below hits a running program.
        ASSERT_TRUE(backend.wait_listening()) << c.name;
        if (c.replace) {
            // The new file is made beside the old one and renamed over it, because Linux refuses
            // to write into a program file that is being executed. The rename unlinks the old file
            // while its process keeps running.
            std::filesystem::copy_file(program, folder / "fresh");
            std::filesystem::rename(folder / "fresh", program);
        }
        const auto image = process_image_path(backend.pid());
        ASSERT_TRUE(std::holds_alternative<std::string>(image)) << c.name;
        EXPECT_EQ(std::get<std::string>(image), std::filesystem::canonical(program).string()) << c.name;
    }
}

// A process counts as gone when its stat file cannot be read or when it is a zombie: dead, but not
// yet collected by its parent. The state letter follows the name's closing parenthesis, as in "42
// (sleep) Z 7".
bool process_gone(long pid) {
    const auto stat = posix::read_proc_file("/proc/" + std::to_string(pid) + "/stat");
    return !stat || stat->find(") Z") != std::string::npos;
}

// Both ways of starting a child: on its own, and tied to this process.
constexpr bool kTiedOrNot[] = {false, true};

TEST(ChildProcessStart, TheChildGetsOnlyTheThreeStandardStreams) {
    for (const bool tied : kTiedOrNot) {
        test::TempDir dir;
        // Libraries the shell links open files without close-on-exec now and
        // then; such a handle must not reach the child.
        const int stray = ::open("/dev/urandom", O_RDONLY);
        ASSERT_GE(stray, 0);
        const auto listing = dir / "fds.txt";
        ProcessCommand command;
        command.program = "/bin/ls";
        // `/proc/self` is `ls` itself here, so the listing shows exactly the descriptors that the
        // child was given, along with the one it opens to read the folder.
        command.args = {"-l", "/proc/self/fd"};
        command.stdout_target = StreamTarget::append_to(listing);
        command.ends_with_this_process = tied;
        auto spawned = ChildProcess::spawn(command);
        ::close(stray);
        ASSERT_TRUE(std::holds_alternative<ChildProcess>(spawned)) << std::get<std::string>(spawned);
        auto& child = std::get<ChildProcess>(spawned);
        while (std::holds_alternative<StillRunning>(child.try_wait())) std::this_thread::sleep_for(std::chrono::milliseconds(5));

        // Read only after the child has ended, so the listing is complete.
        const std::string fds = test::read_text(listing);
        // Finding descriptor 2 proves that the listing was really written; without it the check
        // for the stray handle would also pass on an empty file.
        EXPECT_NE(fds.find(" 2 -> "), std::string::npos) << tied << fds;
        EXPECT_EQ(fds.find("/dev/urandom"), std::string::npos) << tied << fds;
    }
}

// A program that cannot be run is reported with the system's reason, and
// nothing runs in its place.
TEST(ChildProcessStart, AProgramThatCannotRunIsReported) {
    test::TempDir dir;
    test::write_text(dir / "not-a-program", "");
    // The second file exists but has no execute permission, and a folder cannot be executed
    // either, so both give error 13 where the missing one gives error 2.
    const std::pair<std::filesystem::path, std::string> cases[] = {
        {dir / "missing", "No such file or directory (os error 2)"},
        {dir / "not-a-program", "Permission denied (os error 13)"},
        {dir.path(), "Permission denied (os error 13)"},
    };
    for (const bool tied : kTiedOrNot) {
        for (const auto& [program, error] : cases) {
            ProcessCommand command;
            command.program = program;
            command.ends_with_this_process = tied;
            auto spawned = ChildProcess::spawn(command);
            ASSERT_TRUE(std::holds_alternative<std::string>(spawned)) << tied << " " << program;
            EXPECT_EQ(std::get<std::string>(spawned), error) << tied << " " << program;
        }
        // The program exists this time, so the same error text can only come from the working
        // folder. A child must not be started in some other folder instead.
        ProcessCommand elsewhere;
        elsewhere.program = "/bin/true";
        elsewhere.working_dir = dir / "no-such-folder";
        elsewhere.ends_with_this_process = tied;
        auto spawned = ChildProcess::spawn(elsewhere);
        ASSERT_TRUE(std::holds_alternative<std::string>(spawned)) << tied;
        EXPECT_EQ(std::get<std::string>(spawned), "No such file or directory (os error 2)") << tied;
    }
}

// A child tied to the process that started it ends however that process
// ends, killed outright included, and however long ago the thread that
// started it ended; an untied one (what must outlive the program, such as
// the program started again) goes on alone.
TEST(ChildProcessStart, ATiedChildEndsWithItsStarterHoweverItEnds) {
    struct Row {
        const char* mode;
        int signal;
        bool ends;
    };
    // SIGKILL gives the starter no chance to clean up, so the tie cannot depend on code that runs
    // when it exits.
    for (const Row row : {Row{"tied", SIGKILL, true}, Row{"tied", SIGTERM, true}, Row{"untied", SIGKILL, false}}) {
        test::ProgramCopy starter({row.mode, "/bin/sleep", "600"});
        // The starter names its child in one line, such as "child 4242"; the number begins after
        // those six characters.
        const std::string said = starter.next_line().value_or("nothing");
        ASSERT_TRUE(said.starts_with("child ")) << said;
        const long pid = std::stol(said.substr(6));
        // Linux ties its parent-death signal to the thread that started the child, not to the
        // whole process, so a child tied that way from a short-lived thread would already be gone
        // here.
        EXPECT_FALSE(process_gone(pid)) << row.mode << ": the child ended with the thread that started it";
        starter.end(row.signal);
        if (row.ends) {
            EXPECT_TRUE(test::eventually([&] { return process_gone(pid); })) << row.mode << " " << row.signal;
        } else {
            // The untied sleeper would run on for up to 600 seconds, so every row ends by killing
            // the child itself.
            EXPECT_FALSE(process_gone(pid)) << row.mode << " " << row.signal;
        }
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
}

TEST(ProcessInspection, KillProcessTreeEndsTheProcessAndItsDescendants) {
    // The child lives on while the hold file exists, so only the tree kill ends it.
    test::TempDir dir;
    const auto hold = dir / "hold-child";
    test::write_text(hold, "");
    test::FakeBackend backend(test::fake_backend_program(), test::free_port(),
                              {{"QUORVEL_FAKE_CHILD", "1"}, {"QUORVEL_FAKE_CHILD_HOLD", hold.string()}});
    ASSERT_TRUE(backend.wait_listening());
    const auto child = backend.recorded("child");
    ASSERT_EQ(child.size(), 1u);
    const long child_pid = std::stol(child[0]);
    ASSERT_GT(child_pid, 0);
    // The child must be alive before the kill, or its absence afterwards would prove nothing.
    ASSERT_FALSE(process_gone(child_pid));

    kill_process_tree(backend.pid());

    // The backend is this test's own child, so its exit status can be collected and must show a
    // death by signal. The grandchild has another parent, so it can only be watched through /proc.
    EXPECT_TRUE(test::killed_by_signal(backend.wait_exit()));
    EXPECT_TRUE(test::eventually([&] { return process_gone(child_pid); }));
    // Lets the child end by itself if the tree kill did not reach it, so that a failed test leaves
    // no process behind.
    std::filesystem::remove(hold);
    (void)test::eventually([&] { return process_gone(child_pid); });
}

// Both ids have a special meaning to `kill` once converted to a signed pid. If either got through,
// this test process could be hit as well, so merely reaching the last line is the check.
TEST(ProcessInspection, KillProcessTreeLeavesIdsThatNameNoSingleProcessAlone) {
    kill_process_tree(0);           // would signal our own process group
    kill_process_tree(0xFFFFFFFF);  // would be -1: every process we may signal
    SUCCEED();
}

}  // namespace
}  // namespace quorvel::platform
