// Windows folders, files, errors and the single-instance key.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/disk_space.hpp"
#include "platform/executable_folder.hpp"
#include "platform/files.hpp"
#include "platform/known_folders.hpp"
#include "platform/path_text.hpp"
#include "platform/process.hpp"
#include "platform/read_file.hpp"
#include "platform/sha256.hpp"
#include "platform/single_instance.hpp"
#include "platform/system_error.hpp"
#include "support/portable.hpp"
#include "support/temp_dir.hpp"
#include "support/waits.hpp"

namespace quorvel::platform {
namespace {

using namespace std::chrono_literals;

TEST(Win32System, ErrorTextIsTheSystemMessageThenTheCode) {
    const std::string text = system_error_text(ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(text.ends_with(" (os error 2)")) << text;
    EXPECT_GT(text.size(), std::string(" (os error 2)").size());
    // System messages commonly end in a line break, which has to be gone for the code to follow on
    // the same line.
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    // Looks at the character just before the suffix, the last one of the message. The suffix
    // starts with a blank of its own, so another one here would give two in a row.
    EXPECT_NE(text[text.size() - std::string(" (os error 2)").size() - 1], ' ') << text;
}

TEST(Win32System, KnownFoldersAndTheProgramsOwnPaths) {
    for (const auto& folder : {roaming_app_data_folder(), desktop_folder()}) {
        // The streamed std::get runs only when the assertion fails, which is when the variant
        // holds the error text; on success it would throw.
        ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(folder)) << std::get<std::string>(folder);
        EXPECT_TRUE(std::get<std::filesystem::path>(folder).is_absolute());
    }
    const auto exe = executable_path();
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(exe)) << std::get<std::string>(exe);
    const std::string canonical = path_text(std::get<std::filesystem::path>(exe));
    EXPECT_TRUE(canonical.starts_with("\\\\?\\")) << canonical;
    const auto folder = executable_folder();
    ASSERT_TRUE(folder);
    EXPECT_FALSE(path_text(*folder).starts_with("\\\\?\\"));
    EXPECT_TRUE(canonical.ends_with(path_text(folder->filename()) + "\\" +
                                    path_text(std::get<std::filesystem::path>(exe).filename())))
        << canonical;
}

TEST(Win32System, CopyKeepsTheWriteTimeAndReplaceTakesTheTargetsPlace) {
    test::TempDir dir;
    test::write_text(dir / "src.exe", "new contents");
    // Two days back is far enough from now that a copy stamped with the current time could not
    // pass for one that kept it.
    const auto old_time = std::filesystem::last_write_time(dir / "src.exe") - 48h;
    std::filesystem::last_write_time(dir / "src.exe", old_time);
    // The old text is longer than the new one, so any rest of it left behind would show in the
    // comparison.
    test::write_text(dir / "dst.exe", "an older and longer text");

    ASSERT_EQ(copy_file_keeping_time(dir / "src.exe", dir / "dst.exe.copying"), std::nullopt);
    ASSERT_EQ(copy_file_keeping_time(dir / "src.exe", dir / "dst.exe.copying"), std::nullopt);  // overwrites
    ASSERT_EQ(replace_file(dir / "dst.exe.copying", dir / "dst.exe"), std::nullopt);
    EXPECT_EQ(test::read_text(dir / "dst.exe"), "new contents");
    // The time has to survive two steps: the copy takes it from the source, and the replacement
    // brings it along to the target's name.
    EXPECT_EQ(std::filesystem::last_write_time(dir / "dst.exe"), old_time);
    EXPECT_FALSE(std::filesystem::exists(dir / "dst.exe.copying"));

    const auto missing = copy_file_keeping_time(dir / "absent", dir / "dst.exe");
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->ends_with("(os error 2)")) << *missing;
    // A value is an error text here, so true means that the replacement failed.
    EXPECT_TRUE(replace_file(dir / "absent", dir / "dst.exe"));
}

TEST(Win32System, AppendReadAndWriteWholeFiles) {
    test::TempDir dir;
    // The first call creates the file and the second adds to it. A missing folder is not created,
    // so the third call fails.
    EXPECT_TRUE(append_to_file(dir / "log.txt", "a\n"));
    EXPECT_TRUE(append_to_file(dir / "log.txt", "b\n"));
    EXPECT_FALSE(append_to_file(dir / "missing" / "log.txt", "a\n"));
    auto bytes = read_whole_file(dir / "log.txt", 1024);
    ASSERT_EQ(bytes.index(), static_cast<std::size_t>(kFileBytes));
    EXPECT_EQ(std::get<kFileBytes>(bytes), "a\nb\n");
    EXPECT_EQ(write_whole_file(dir / "log.txt", "c"), std::nullopt);
    EXPECT_EQ(test::read_text(dir / "log.txt"), "c");
    EXPECT_EQ(read_whole_file(dir / "absent", 1024).index(), static_cast<std::size_t>(kFileError));
}

TEST(Win32System, Sha256OfAFile) {
    test::TempDir dir;
    test::write_text(dir / "abc", "abc");
    auto hash = sha256_file_hex(dir / "abc");
    ASSERT_EQ(hash.index(), static_cast<std::size_t>(kSha256Hex));
    // The digest of "abc" is a well-known published example, so the expected value does not come
    // from the code under test.
    EXPECT_EQ(std::get<kSha256Hex>(hash), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256_file_hex(dir / "absent").index(), static_cast<std::size_t>(kSha256Error));
}

TEST(Win32System, FreeSpaceOfAFolder) {
    test::TempDir dir;
    const auto free = free_bytes_for_user(dir.path());
    ASSERT_TRUE(free);
    EXPECT_GT(*free, 0u);
    // A folder that does not exist gives no value instead of 0, so an unknown amount is not
    // mistaken for a full disk.
    EXPECT_FALSE(free_bytes_for_user(dir / "no" / "such" / "folder"));
}

TEST(Win32System, SingleInstanceHandsOverToTheHolderAndIsFreedWithIt) {
    // The process id in the key keeps test runs at the same time from meeting each other's claims.
    const std::string key = "org.example.single." + std::to_string(test::process_id());
    auto first = claim_single_instance(key, {});
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<InstanceClaim>>(first));
    std::atomic<int> received{0};
    HandOver seen;
    std::get<std::unique_ptr<InstanceClaim>>(first)->start_receiving([&](const HandOver& hand_over) {
        // Set before the count is raised. The test reads the atomic count first, so once it sees 2
        // both writes to `seen` are complete and can be read without a lock.
        seen = hand_over;
        ++received;
    });
    for (int i = 0; i < 2; ++i) {
        // A claim from the same process is treated like one from a later copy. The count is
        // checked right after the loop without waiting, so the receiver must have run by the time
        // HandedOver is returned.
        auto second = claim_single_instance(key, {{"quorvel", "--file", "caf\xC3\xA9"}, "C:\\work"});
        EXPECT_TRUE(std::holds_alternative<HandedOver>(second));
    }
    EXPECT_EQ(received.load(), 2);
    EXPECT_EQ(seen.args, (std::vector<std::string>{"quorvel", "--file", "caf\xC3\xA9"}));
    EXPECT_EQ(seen.working_dir, "C:\\work");

    // Destroying the claim frees the key, so the next caller gets a claim of its own and does not
    // hand over.
    std::get<std::unique_ptr<InstanceClaim>>(first).reset();
    auto again = claim_single_instance(key, {});
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<InstanceClaim>>(again));
}

// A copy of the application is recognised by the identifier it greets
// with, whatever its program file: the helper program, copied elsewhere as
// an unpacked copy would lie, hands its start over to this running copy.
TEST(Win32System, SingleInstanceHandsOverFromAnotherProgramFile) {
    const std::string key = "org.example.elsewhere." + std::to_string(test::process_id());
    auto first = claim_single_instance(key, {});
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<InstanceClaim>>(first));
    std::atomic<int> received{0};
    std::get<std::unique_ptr<InstanceClaim>>(first)->start_receiving([&](const HandOver&) { ++received; });

    test::TempDir dir;
    std::filesystem::create_directories(dir / "unpacked");
    const auto copy = dir / "unpacked" / "quorvel.exe";
    std::filesystem::copy_file(QUORVEL_PROGRAM_COPY, copy);
    const auto said = dir / "said.txt";
    ProcessCommand command;
    command.program = copy;
    command.args = {"claim", key};
    command.stdout_target = StreamTarget::append_to(said);
    auto started = ChildProcess::spawn(command);
    ASSERT_TRUE(std::holds_alternative<ChildProcess>(started)) << std::get<std::string>(started);
    auto& other = std::get<ChildProcess>(started);
    // The helper says what became of its claim, then stays.
    std::string text;
    // The helper is still writing while the file is polled, so only a line end shows that its
    // answer is complete. The assignment inside the condition keeps the last text read for the
    // check below.
    EXPECT_TRUE(test::eventually([&] { return (text = test::read_text(said)).find('\n') != std::string::npos; }))
        << "the other program file said nothing";
    (void)other.kill();
    // Cutting at either character drops the line end whether it is LF or CR LF.
    EXPECT_EQ(text.substr(0, text.find_first_of("\r\n")), "handed over");
    EXPECT_EQ(received.load(), 1);
}

// A client of the running copy's pipe that holds it without sending is
// dropped; one that sends a malformed line hears it refused, so it never
// takes the running copy for gone. Later copies are still served, in
// bounded time.
TEST(Win32System, SingleInstanceRefusesMalformedLinesAndDropsIdleClients) {
    const std::string key = "org.example.idle." + std::to_string(test::process_id());
    auto first = claim_single_instance(key, {});
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<InstanceClaim>>(first));
    std::atomic<int> received{0};
    std::get<std::unique_ptr<InstanceClaim>>(first)->start_receiving([&](const HandOver&) { ++received; });

    DWORD session = 0;
    ::ProcessIdToSessionId(::GetCurrentProcessId(), &session);
    // Must match the name the running copy gives its pipe. The session number in it keeps the
    // copies of different logon sessions apart.
    const std::string pipe = "\\\\.\\pipe\\" + key + ".instance." + std::to_string(session);
    // The running copy makes the next waiting instance once a client took
    // the last one: a client that comes in between waits for it.
    const auto open_pipe = [&] {
        // After a successful wait another client may still take the free instance first, so the
        // open is tried again. An error other than a busy pipe ends the loop, and the caller sees
        // the invalid handle.
        for (;;) {
            const HANDLE handle =
                ::CreateFileA(pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (handle != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_PIPE_BUSY) return handle;
            if (!::WaitNamedPipeA(pipe.c_str(), 30'000)) return INVALID_HANDLE_VALUE;
        }
    };
    const HANDLE malformed = open_pipe();
    ASSERT_NE(malformed, INVALID_HANDLE_VALUE);
    // This is well-formed JSON with a number where a path belongs, and the line end completes it,
    // so it is refused for its contents and not for being cut short.
    const std::string line = "{\"cwd\": 5}\n";
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(malformed, line.data(), static_cast<DWORD>(line.size()), &written, nullptr));
    // The greeting comes first, whatever the client sends.
    std::string answer;
    char piece[256];
    DWORD read = 0;
    // The 8 is the length of "refused" and its line end. The greeting and the answer may arrive in
    // one read or in several, so reading goes on until both have come or the pipe is closed.
    while (answer.size() < greeting_line(key).size() + 8 && ::ReadFile(malformed, piece, sizeof piece, &read, nullptr) &&
           read > 0) {
        answer.append(piece, read);
    }
    EXPECT_EQ(answer, greeting_line(key) + "refused\n");
    ::CloseHandle(malformed);

    // Idle clients are served beside the later copy, not before it.
    for (const int idle_count : {1, 12}) {
        // These clients connect, send nothing and stay open until the later copy has its answer,
        // so its hand-over has to get through while all of them are held.
        std::vector<HANDLE> idle;
        for (int i = 0; i < idle_count; ++i) {
            idle.push_back(open_pipe());
            ASSERT_NE(idle.back(), INVALID_HANDLE_VALUE) << i;
        }
        auto second = claim_single_instance(key, {{"quorvel"}, "C:\\"});
        for (const HANDLE handle : idle) ::CloseHandle(handle);
        EXPECT_TRUE(std::holds_alternative<HandedOver>(second)) << idle_count << " idle: " << second.index();
    }
    // One hand-over came from each of the two rounds; the malformed line and the idle clients add
    // nothing to the count.
    EXPECT_EQ(received.load(), 2);
}

// Serves one hand-over on a new pipe named `name`, as a running copy's pipe
// would (greeting with `greeting` first), unless `claim` has ended (or a
// hang's time passed) before a client came; what the client sent.
std::string serve_one_hand_over(const std::wstring& name, const std::string& greeting,
                                const std::future<InstanceOutcome>& claim) {
    // FILE_FLAG_FIRST_PIPE_INSTANCE makes the call fail if a pipe of this name exists already, so
    // the test cannot join someone else's pipe. Overlapped mode allows the wait for a client to be
    // given up.
    const HANDLE pipe = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
                                           PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) return "no pipe";
    // One structure serves all the steps, which is sound only because each is finished before the
    // next begins. The event is of the manual-reset kind, so it is reset before each further use.
    OVERLAPPED step{};
    step.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD got = 0;
    // A client may connect between the making of the pipe and this call. ConnectNamedPipe then
    // reports failure with ERROR_PIPE_CONNECTED, which counts as connected.
    bool connected = ::ConnectNamedPipe(pipe, &step) || ::GetLastError() == ERROR_PIPE_CONNECTED;
    if (!connected && ::GetLastError() == ERROR_IO_PENDING) {
        const auto given_up = std::chrono::steady_clock::now() + test::kHangLimit;
        // Wakes every 100 ms to see whether the claim has ended or the time is up. A wait of zero
        // only looks at the future and leaves its value for the caller.
        while (::WaitForSingleObject(step.hEvent, 100) == WAIT_TIMEOUT && claim.wait_for(0ms) != std::future_status::ready &&
               std::chrono::steady_clock::now() < given_up) {
        }
        // Asks the operation itself and not which condition ended the loop, since a client may
        // have come in at the last moment.
        connected = HasOverlappedIoCompleted(&step) && ::GetOverlappedResult(pipe, &step, &got, FALSE);
        // The pending connect still refers to `step` on this stack, so it is cancelled and its end
        // waited for before the function returns.
        if (!connected) {
            ::CancelIoEx(pipe, &step);
            ::GetOverlappedResult(pipe, &step, &got, TRUE);
        }
    }
    if (connected) {
        ::ResetEvent(step.hEvent);
        // The write either finishes at once or stays pending, and GetOverlappedResult waits for it
        // in both cases, so `greeting` is no longer in use afterwards.
        if (::WriteFile(pipe, greeting.data(), static_cast<DWORD>(greeting.size()), nullptr, &step) ||
            ::GetLastError() == ERROR_IO_PENDING) {
            ::GetOverlappedResult(pipe, &step, &got, TRUE);
        }
    }
    std::string heard;
    char buffer[512];
    // The client's line may come in pieces, so they are collected until one brings the line end.
    while (connected && heard.find('\n') == std::string::npos) {
        ::ResetEvent(step.hEvent);
        if (!::ReadFile(pipe, buffer, sizeof buffer, nullptr, &step) && ::GetLastError() != ERROR_IO_PENDING) break;
        // A failed read or one of no bytes ends the loop, and what was heard so far is returned.
        if (!::GetOverlappedResult(pipe, &step, &got, TRUE) || got == 0) break;
        heard.append(buffer, got);
    }
    if (connected) {
        ::ResetEvent(step.hEvent);
        // Answers so that the client can count its hand-over as taken. The flush then waits until
        // the client has read the answer, because disconnecting throws away unread bytes.
        if (::WriteFile(pipe, "ok\n", 3, nullptr, &step) || ::GetLastError() == ERROR_IO_PENDING) {
            ::GetOverlappedResult(pipe, &step, &got, TRUE);
        }
        ::FlushFileBuffers(pipe);
    }
    ::CloseHandle(step.hEvent);
    ::DisconnectNamedPipe(pipe);
    ::CloseHandle(pipe);
    return heard;
}

// A copy that finds the key held but no pipe to reach its holder by (the
// holder between making the one and the other, or on its way out) waits for
// it rather than starting as a second full copy: it hands over once the pipe
// is there, and takes the key once the holder is gone.
TEST(Win32System, SingleInstanceWaitsForAHolderThatHasNoPipeYet) {
    DWORD session = 0;
    ::ProcessIdToSessionId(::GetCurrentProcessId(), &session);
    for (const bool pipe_comes : {true, false}) {
        const std::string key = "org.example.early." + std::to_string(pipe_comes) + "." + std::to_string(test::process_id());
        // Widening character by character is enough because the key is plain ASCII.
        const std::wstring wide_key(key.begin(), key.end());
        // The mutex is created without being owned: here its mere existence holds the key. Closing
        // this handle, the only one the test has, is how the holder goes away in the second round.
        HANDLE holder = ::CreateMutexW(nullptr, FALSE, (L"Local\\" + wide_key + L".instance").c_str());
        ASSERT_NE(holder, nullptr);
        // Claimed on a thread of its own, which a hang leaves behind.
        auto claimed = std::make_shared<std::promise<InstanceOutcome>>();
        auto outcome = claimed->get_future();
        // The thread is detached and may outlive this round, so it takes its own copies of the key
        // and of the shared pointer that keeps the promise alive.
        std::thread([claimed, key] { claimed->set_value(claim_single_instance(key, {{"quorvel", "--later"}, "C:\\later"})); })
            .detach();
        // Gives the claim time to find the key held and no pipe there, so that the waiting itself
        // is tested.
        std::this_thread::sleep_for(300ms);
        std::string heard;
        if (pipe_comes) {
            heard = serve_one_hand_over(L"\\\\.\\pipe\\" + wide_key + L".instance." + std::to_wstring(session),
                                        greeting_line(key), outcome);
        } else {
            ::CloseHandle(holder);  // the holder is gone
            holder = nullptr;
        }
        // Checked with a limit first, because get() would block without end if the claim never
        // returned.
        ASSERT_EQ(outcome.wait_for(test::kHangLimit), std::future_status::ready) << pipe_comes;
        auto result = outcome.get();
        if (pipe_comes) {
            EXPECT_TRUE(std::holds_alternative<HandedOver>(result)) << result.index();
            EXPECT_NE(heard.find("--later"), std::string::npos) << heard;
        } else {
            EXPECT_TRUE(std::holds_alternative<std::unique_ptr<InstanceClaim>>(result)) << result.index();
        }
        // With a pipe, the mutex is kept until the result has been checked, so the key was held
        // throughout and handing over was the way to succeed.
        if (holder != nullptr) ::CloseHandle(holder);
    }
}

}  // namespace
}  // namespace quorvel::platform
