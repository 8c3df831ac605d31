// Windows: the key is a named mutex, the receiving end a named pipe, both
// named after the identifier within the user's logon session. A copy is
// recognised by the identifier it greets with on the pipe, whatever its
// path or version.
#include "platform/single_instance.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/hand_over_session.hpp"
#include "platform/process_inspection.hpp"
#include "platform/system_error.hpp"
#include "platform/win32/win32_util.hpp"

namespace quorvel::platform {
namespace {

DWORD session_id() {
    DWORD session = 0;
    ::ProcessIdToSessionId(::GetCurrentProcessId(), &session);
    return session;
}

// Mutex names in Local\ are per session already; pipe names are machine-wide,
// so the session goes into the pipe's name.
std::wstring mutex_name(const std::string& identifier) { return L"Local\\" + win32::widen(identifier) + L".instance"; }

std::wstring pipe_name(const std::string& identifier) {
    return L"\\\\.\\pipe\\" + win32::widen(identifier) + L".instance." + std::to_wstring(session_id());
}

HANDLE create_pipe(const std::wstring& name, bool first) {
    return ::CreateNamedPipeW(name.c_str(),
                              PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
                              PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                              PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
}

// One end of a pipe; each read or write is given up when it waits too long.
class PipeChannel final : public HandOverChannel {
public:
    explicit PipeChannel(win32::Handle pipe) : pipe_(std::move(pipe)) {}

    ChannelIo read_some(char* data, std::size_t size, std::size_t& got, std::chrono::milliseconds wait) override {
        return step(false, data, size, got, wait);
    }
    ChannelIo write_some(const char* data, std::size_t size, std::size_t& put, std::chrono::milliseconds wait) override {
        return step(true, const_cast<char*>(data), size, put, wait);
    }

private:
    ChannelIo step(bool write, char* data, std::size_t size, std::size_t& moved, std::chrono::milliseconds wait) {
        if (!event_.valid()) return ChannelIo::Closed;
        ::ResetEvent(event_.get());
        OVERLAPPED overlapped{};
        overlapped.hEvent = event_.get();
        const auto count = static_cast<DWORD>((std::min<std::size_t>)(size, 1 << 20));
        const BOOL started = write ? ::WriteFile(pipe_.get(), data, count, nullptr, &overlapped)
                                   : ::ReadFile(pipe_.get(), data, count, nullptr, &overlapped);
        if (!started && ::GetLastError() != ERROR_IO_PENDING) return ChannelIo::Closed;
        DWORD done = 0;
        const auto ms = static_cast<DWORD>(std::clamp<long long>(wait.count(), 0, 60'000));
        if (::WaitForSingleObject(event_.get(), ms) != WAIT_OBJECT_0) {
            ::CancelIoEx(pipe_.get(), &overlapped);
            // What was moved before the cancel still counts.
            if (::GetOverlappedResult(pipe_.get(), &overlapped, &done, TRUE) && done > 0) {
                moved = done;
                return ChannelIo::Done;
            }
            return ChannelIo::TimedOut;
        }
        if (!::GetOverlappedResult(pipe_.get(), &overlapped, &done, FALSE) || done == 0) return ChannelIo::Closed;
        moved = done;
        return ChannelIo::Done;
    }

    win32::Handle pipe_;
    win32::Handle event_{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

// What the receiving thread and the claim share; the thread may outlive the
// claim by the time it takes to notice the stop event.
struct Receiving {
    std::wstring name;
    win32::Handle pipe;  // the instance waiting for the next copy
    win32::Handle stop{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

void receive_loop(std::shared_ptr<Receiving> state, HandOverServer server) {
    win32::Handle connected_event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    for (;;) {
        server.wait_for_place();
        win32::Handle pipe = std::move(state->pipe);
        if (!pipe.valid()) return;
        OVERLAPPED overlapped{};
        overlapped.hEvent = connected_event.get();
        ::ResetEvent(connected_event.get());
        bool connected = ::ConnectNamedPipe(pipe.get(), &overlapped) != 0;
        if (!connected) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_PIPE_CONNECTED) {
                connected = true;
            } else if (error == ERROR_IO_PENDING) {
                const HANDLE waits[2] = {state->stop.get(), connected_event.get()};
                if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) {
                    ::CancelIoEx(pipe.get(), &overlapped);
                    DWORD ignored = 0;
                    ::GetOverlappedResult(pipe.get(), &overlapped, &ignored, TRUE);
                    return;
                }
                DWORD ignored = 0;
                connected = ::GetOverlappedResult(pipe.get(), &overlapped, &ignored, FALSE) != 0;
            }
        }
        if (::WaitForSingleObject(state->stop.get(), 0) == WAIT_OBJECT_0) return;
        // The next copy finds a waiting instance while this one is served.
        state->pipe = win32::Handle(create_pipe(state->name, false));
        if (connected) server.serve(std::make_unique<PipeChannel>(std::move(pipe)));
    }
}

class WindowsClaim final : public InstanceClaim {
public:
    WindowsClaim(win32::Handle mutex, std::shared_ptr<Receiving> receiving, std::string greeting)
        : mutex_(std::move(mutex)), receiving_(std::move(receiving)), greeting_(std::move(greeting)) {}

    ~WindowsClaim() override {
        if (receiving_) {
            ::SetEvent(receiving_->stop.get());
            if (!started_) receiving_->pipe.reset();
        }
    }

    void start_receiving(std::function<void(const HandOver&)> receiver) override {
        if (!receiving_ || started_) return;
        started_ = true;
        std::thread(receive_loop, receiving_, HandOverServer(greeting_, std::move(receiver))).detach();
    }

private:
    win32::Handle mutex_;
    std::shared_ptr<Receiving> receiving_;
    std::string greeting_;
    bool started_ = false;
};

// The process at the server end of `pipe` when it runs as this user: only
// such a process may be a copy, whoever made the pipe's name first.
std::optional<ULONG> server_of_this_user(HANDLE pipe) {
    ULONG server = 0;
    if (!::GetNamedPipeServerProcessId(pipe, &server) || server == 0 || !runs_as_this_user(server)) return std::nullopt;
    return server;
}

// A copy is told the arguments once it has greeted as one; a process that
// only made the pipe, or speaks otherwise, is told nothing. One that stays
// silent is taken for a copy that does not answer only when it runs this
// very program file: nothing else tells a hung copy from a stranger.
InstanceOutcome hand_over_to_running(const std::wstring& name, const std::string& greeting, const HandOver& hand_over) {
    // Written out before the pipe is opened: the running copy gives a client
    // a short while of silence, which making a long line must not use up.
    const std::string line = hand_over_line(hand_over);
    const auto deadline = std::chrono::steady_clock::now() + kHandOverAnswerTime;
    const auto remaining_ms = [&deadline] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return static_cast<DWORD>(std::clamp<long long>(left.count(), 0, 60'000));
    };
    win32::Handle pipe;
    while (!pipe.valid()) {
        pipe = win32::Handle(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                           FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                                           nullptr));
        if (pipe.valid()) break;
        // Every instance busy being connected to: wait for a free one.
        if (::GetLastError() != ERROR_PIPE_BUSY) return Unreachable{};
        if (remaining_ms() == 0) return NotAnswered{};
        ::WaitNamedPipeW(name.c_str(), (std::min<DWORD>)(100, remaining_ms()));
    }
    const auto server = server_of_this_user(pipe.get());
    if (!server) return Unreachable{};
    PipeChannel channel(std::move(pipe));
    switch (send_hand_over(channel, greeting, line)) {
        case HandOverAnswer::Taken: return HandedOver{};
        case HandOverAnswer::Refused: return Refused{};
        case HandOverAnswer::NotAnswered: return NotAnswered{};
        case HandOverAnswer::Silent:
            if (is_this_program(*server)) return NotAnswered{};
            break;
        case HandOverAnswer::Stranger:
        case HandOverAnswer::Gone: break;
    }
    return Unreachable{};
}

}  // namespace

// Named objects are the session's own, whatever the environment of the
// copy: no folder is needed for them.
InstanceOutcome claim_single_instance(const std::string& identifier, const HandOver& hand_over,
                                      const std::optional<std::filesystem::path>&, const InstanceNote& note) {
    const std::wstring name = pipe_name(identifier);
    const std::string greeting = greeting_line(identifier);
    // The copy that made the key makes its pipe right after; while the key
    // exists without a pipe to reach its copy by, that copy is on its way
    // (or on its way out), and is waited for within a bound rather than
    // joined by a second full copy.
    const auto deadline = std::chrono::steady_clock::now() + kHolderAddressWait;
    win32::Handle mutex;
    for (;;) {
        const HANDLE made = ::CreateMutexW(nullptr, FALSE, mutex_name(identifier).c_str());
        const bool exists = ::GetLastError() == ERROR_ALREADY_EXISTS;
        mutex = win32::Handle(made);
        if (mutex.valid() && !exists) break;
        mutex.reset();
        auto outcome = hand_over_to_running(name, greeting, hand_over);
        if (!std::holds_alternative<Unreachable>(outcome) || std::chrono::steady_clock::now() >= deadline) {
            return outcome;
        }
        std::this_thread::sleep_for(kHolderAddressPoll);
    }
    auto receiving = std::make_shared<Receiving>();
    receiving->name = name;
    receiving->pipe = win32::Handle(create_pipe(name, true));
    // Holding the key without a receiving end still makes this the
    // running copy; later copies find it unreachable and start fully.
    if (!receiving->pipe.valid() || !receiving->stop.valid()) {
        if (note) {
            note("the single-instance pipe cannot be made: " + last_system_error_text() +
                 "; later copies cannot reach this copy and start as further full copies");
        }
        receiving.reset();
    }
    return std::unique_ptr<InstanceClaim>(
        std::make_unique<WindowsClaim>(std::move(mutex), std::move(receiving), greeting));
}

}  // namespace quorvel::platform
