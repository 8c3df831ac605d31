// Windows: the key is a named mutex, the receiving end a named pipe, both
// named after the identifier within the user's logon session.
#include "platform/single_instance.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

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

using Clock = std::chrono::steady_clock;

enum class Io { Done, Closed, TimedOut, TooLong };

DWORD remaining_ms(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<DWORD>(std::clamp<long long>(left, 0, 60'000));
}

// One read or write on an overlapped handle, given up at the deadline.
Io pipe_io(HANDLE pipe, bool write, void* data, DWORD size, DWORD& done, Clock::time_point deadline) {
    win32::Handle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.get();
    const BOOL started = write ? ::WriteFile(pipe, data, size, nullptr, &overlapped)
                               : ::ReadFile(pipe, data, size, nullptr, &overlapped);
    if (!started && ::GetLastError() != ERROR_IO_PENDING) return Io::Closed;
    if (::WaitForSingleObject(event.get(), remaining_ms(deadline)) != WAIT_OBJECT_0) {
        ::CancelIoEx(pipe, &overlapped);
        ::GetOverlappedResult(pipe, &overlapped, &done, TRUE);
        return Io::TimedOut;
    }
    return ::GetOverlappedResult(pipe, &overlapped, &done, FALSE) != 0 ? Io::Done : Io::Closed;
}

Io write_all(HANDLE pipe, const std::string& data, Clock::time_point deadline) {
    std::size_t at = 0;
    while (at < data.size()) {
        DWORD done = 0;
        auto* bytes = const_cast<char*>(data.data() + at);
        const Io io = pipe_io(pipe, true, bytes, static_cast<DWORD>(data.size() - at), done, deadline);
        if (io != Io::Done) return io;
        if (done == 0) return Io::Closed;
        at += done;
    }
    return Io::Done;
}

// Reads up to the first line feed (left out), at most `limit` bytes; TooLong
// when they hold no line feed.
Io read_line(HANDLE pipe, std::size_t limit, Clock::time_point deadline, std::string& line) {
    char buffer[4096];
    while (line.size() < limit) {
        DWORD done = 0;
        const auto size = static_cast<DWORD>((std::min)(sizeof buffer, limit - line.size()));
        const Io io = pipe_io(pipe, false, buffer, size, done, deadline);
        if (io != Io::Done) return io;
        if (done == 0) return Io::Closed;
        const std::string_view chunk(buffer, done);
        if (const auto end = chunk.find('\n'); end != std::string_view::npos) {
            line.append(chunk.substr(0, end));
            return Io::Done;
        }
        line.append(chunk);
    }
    return Io::TooLong;
}

// Reads and drops what the client still sends, until it closes its end or
// the deadline: a copy still writing must get to read its answer.
void drain(HANDLE pipe, Clock::time_point deadline) {
    char buffer[4096];
    for (;;) {
        DWORD done = 0;
        if (pipe_io(pipe, false, buffer, sizeof buffer, done, deadline) != Io::Done || done == 0) return;
    }
}

// What the receiving thread and the claim share; the thread may outlive the
// claim by the time it takes to notice the stop event.
struct Receiving {
    std::wstring name;
    win32::Handle pipe;  // the instance waiting for the next copy
    win32::Handle stop{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

void receive_loop(std::shared_ptr<Receiving> state, std::function<void(const HandOver&)> receiver) {
    win32::Handle connected_event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    for (;;) {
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
        // The next copy can find a waiting instance while this one is served.
        state->pipe = win32::Handle(create_pipe(state->name, false));
        if (!connected) continue;
        // An idle client is dropped so later copies are served; one that
        // was heard always gets an answer, so it never takes this copy for gone.
        std::string line;
        const Io io = read_line(pipe.get(), kHandOverLimit, Clock::now() + kHandOverReadTime, line);
        if (io == Io::Done || io == Io::TooLong) {
            const auto hand_over = io == Io::Done ? parse_hand_over(line) : std::nullopt;
            if (hand_over) receiver(*hand_over);
            const std::string answer(hand_over ? kHandOverTaken : kHandOverRefused);
            // Disconnecting drops unread data: wait for the copy to read the
            // answer and close its end (reading what it still sends), but
            // not for ever.
            const auto deadline = Clock::now() + kHandOverReadTime;
            if (write_all(pipe.get(), answer + "\n", deadline) == Io::Done) drain(pipe.get(), deadline);
        }
        ::DisconnectNamedPipe(pipe.get());
    }
}

class WindowsClaim final : public InstanceClaim {
public:
    WindowsClaim(win32::Handle mutex, std::shared_ptr<Receiving> receiving)
        : mutex_(std::move(mutex)), receiving_(std::move(receiving)) {}

    ~WindowsClaim() override {
        if (receiving_) {
            ::SetEvent(receiving_->stop.get());
            if (!started_) receiving_->pipe.reset();
        }
    }

    void start_receiving(std::function<void(const HandOver&)> receiver) override {
        if (!receiving_ || started_) return;
        started_ = true;
        std::thread(receive_loop, receiving_, std::move(receiver)).detach();
    }

private:
    win32::Handle mutex_;
    std::shared_ptr<Receiving> receiving_;
    bool started_ = false;
};

InstanceOutcome hand_over_to_running(const std::wstring& name, const HandOver& hand_over) {
    // Written out before the pipe is opened: the running copy gives a client
    // a short while for its line, which long arguments must not use up.
    const std::string line = hand_over_line(hand_over);
    const auto deadline = Clock::now() + kHandOverAnswerTime;
    win32::Handle pipe;
    while (!pipe.valid()) {
        pipe = win32::Handle(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                           FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                                           nullptr));
        if (pipe.valid()) break;
        // Every instance busy serving another copy: wait for a free one.
        if (::GetLastError() != ERROR_PIPE_BUSY) return Unreachable{};
        if (remaining_ms(deadline) == 0) return NotAnswered{};
        ::WaitNamedPipeW(name.c_str(), (std::min<DWORD>)(100, remaining_ms(deadline)));
    }
    Io io = write_all(pipe.get(), line, deadline);
    // A running copy that stopped reading may still have answered.
    std::string answer;
    if (io != Io::TimedOut) io = read_line(pipe.get(), 16, deadline, answer);
    if (answer == kHandOverTaken) return HandedOver{};
    if (answer == kHandOverRefused) return Refused{};
    if (io == Io::TimedOut) return NotAnswered{};
    // A copy that closes without answering is on its way out.
    return Unreachable{};
}

}  // namespace

InstanceOutcome claim_single_instance(const std::string& identifier, const HandOver& hand_over) {
    const std::wstring name = pipe_name(identifier);
    win32::Handle mutex(::CreateMutexW(nullptr, FALSE, mutex_name(identifier).c_str()));
    const bool exists = ::GetLastError() == ERROR_ALREADY_EXISTS;
    if (mutex.valid() && !exists) {
        auto receiving = std::make_shared<Receiving>();
        receiving->name = name;
        receiving->pipe = win32::Handle(create_pipe(name, true));
        // Holding the key without a receiving end still makes this the
        // running copy; later copies find it unreachable and start fully.
        if (!receiving->pipe.valid() || !receiving->stop.valid()) receiving.reset();
        return std::unique_ptr<InstanceClaim>(std::make_unique<WindowsClaim>(std::move(mutex), std::move(receiving)));
    }
    mutex.reset();
    return hand_over_to_running(name, hand_over);
}

}  // namespace quorvel::platform
