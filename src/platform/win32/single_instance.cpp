// Windows: the key is a named mutex, the receiving end a named pipe, both
// named after the identifier within the user's logon session.
#include "platform/single_instance.hpp"

#include <atomic>
#include <thread>

#include <nlohmann/json.hpp>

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

// Blocking I/O on an overlapped handle: start, then wait for the result.
bool pipe_io(HANDLE pipe, bool write, void* data, DWORD size, DWORD& done) {
    win32::Handle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.get();
    const BOOL started = write ? ::WriteFile(pipe, data, size, nullptr, &overlapped)
                               : ::ReadFile(pipe, data, size, nullptr, &overlapped);
    if (!started && ::GetLastError() != ERROR_IO_PENDING) return false;
    return ::GetOverlappedResult(pipe, &overlapped, &done, TRUE) != 0;
}

bool write_all(HANDLE pipe, const std::string& data, bool overlapped) {
    std::size_t at = 0;
    while (at < data.size()) {
        DWORD done = 0;
        auto* bytes = const_cast<char*>(data.data() + at);
        const auto size = static_cast<DWORD>(data.size() - at);
        const bool ok = overlapped ? pipe_io(pipe, true, bytes, size, done)
                                   : ::WriteFile(pipe, bytes, size, &done, nullptr) != 0;
        if (!ok || done == 0) return false;
        at += done;
    }
    return true;
}

std::string read_line(HANDLE pipe, std::size_t limit, bool overlapped) {
    std::string line;
    char c = 0;
    while (line.size() < limit) {
        DWORD done = 0;
        const bool ok = overlapped ? pipe_io(pipe, false, &c, 1, done) : ::ReadFile(pipe, &c, 1, &done, nullptr) != 0;
        if (!ok || done == 0 || c == '\n') break;
        line += c;
    }
    return line;
}

HandOver parse_hand_over(const std::string& line) {
    const auto message = nlohmann::json::parse(line, nullptr, false);
    HandOver hand_over;
    if (message.is_object()) {
        for (const auto& arg : message.value("args", nlohmann::json::array())) {
            if (arg.is_string()) hand_over.args.push_back(arg.get<std::string>());
        }
        hand_over.working_dir = message.value("cwd", std::string());
    }
    return hand_over;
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
        const HandOver hand_over = parse_hand_over(read_line(pipe.get(), 1 << 20, true));
        receiver(hand_over);
        write_all(pipe.get(), "ok\n", true);
        ::FlushFileBuffers(pipe.get());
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
    win32::Handle pipe;
    for (int attempt = 0; attempt < 50 && !pipe.valid(); ++attempt) {
        pipe = win32::Handle(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                           SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
        if (pipe.valid()) break;
        // Every instance busy serving another copy: wait for a free one.
        if (::GetLastError() != ERROR_PIPE_BUSY || !::WaitNamedPipeW(name.c_str(), 100)) {
            if (::GetLastError() != ERROR_PIPE_BUSY && ::GetLastError() != ERROR_SEM_TIMEOUT) return Unreachable{};
        }
    }
    if (!pipe.valid()) return Unreachable{};
    const nlohmann::json message{{"args", hand_over.args}, {"cwd", hand_over.working_dir}};
    const bool sent = write_all(pipe.get(), message.dump() + "\n", false);
    const std::string answer = sent ? read_line(pipe.get(), 16, false) : std::string();
    if (answer != "ok") return Unreachable{};
    return HandedOver{};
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
