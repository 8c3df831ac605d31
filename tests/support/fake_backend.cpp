/*
 * Runs the fake backend as a real child process and watches it from outside. The constructor
 * passes the port as an argument and a record file's path through the environment; the fake
 * reports back through that file, which recorded() reads. Tests call wait_listening() before
 * connecting, and the destructor ends the process and removes the file.
 */
#include "support/fake_backend.hpp"

#include <atomic>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/tcp_client.hpp"
#include "support/portable.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::test {

std::filesystem::path fake_backend_program() { return QUORVEL_FAKE_BACKEND; }

std::filesystem::path place_fake_backend(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    const auto target = folder / fake_backend_program().filename();
    std::filesystem::copy_file(fake_backend_program(), target, std::filesystem::copy_options::overwrite_existing);
    return target;
}

FakeBackend::FakeBackend(const std::filesystem::path& program, std::uint16_t port,
                         std::vector<std::pair<std::string, std::string>> env)
    : port_(port) {
    static std::atomic<int> counter{0};
    record_ = std::filesystem::temp_directory_path() /
              ("quorvel-fake-" + std::to_string(process_id()) + "-" + std::to_string(counter++) + ".txt");
    // Process ids get reused, so an earlier run may have left a file of this name, and its old
    // "listening" line would mislead wait_listening().
    std::filesystem::remove(record_);
    platform::ProcessCommand command;
    command.program = program;
    command.args = {"--port", std::to_string(port)};
    command.env = std::move(env);
    command.env.emplace_back("QUORVEL_FAKE_RECORD", record_.string());
    auto started = platform::ChildProcess::spawn(command);
    if (auto* error = std::get_if<std::string>(&started)) throw std::runtime_error("cannot start fake backend: " + *error);
    child_.emplace(std::move(std::get<platform::ChildProcess>(started)));
}

FakeBackend::~FakeBackend() {
    // The process must be gone before its record is removed: it could still write to it, and
    // Windows may refuse to delete an open file.
    if (std::holds_alternative<platform::StillRunning>(child_->try_wait())) {
        (void)child_->kill();
        (void)wait_exit();
    }
    // The error_code overload does not throw on a failed removal; an exception leaving a
    // destructor would end the test program.
    std::error_code error;
    std::filesystem::remove(record_, error);
}

bool FakeBackend::wait_listening(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        // The record is asked first, so another program that happens to hold the port is not taken
        // for the fake.
        if (!recorded("listening").empty() && platform::loopback_accepts(port_, std::chrono::milliseconds(100))) {
            return true;
        }
        if (!std::holds_alternative<platform::StillRunning>(child_->try_wait())) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

platform::ExitState FakeBackend::wait_exit(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto state = child_->try_wait();
        // The state is read before the deadline is tested, so even a zero limit looks once. On a
        // timeout the result is StillRunning.
        if (!std::holds_alternative<platform::StillRunning>(state) || std::chrono::steady_clock::now() >= deadline) {
            return state;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::vector<std::string> FakeBackend::recorded(const std::string& key) const {
    std::vector<std::string> values;
    std::istringstream lines(read_text(record_));
    std::string line;
    while (std::getline(lines, line)) {
        // Including the "=" keeps a longer key with the same beginning out. Only the first "=" is
        // cut off: key "a" turns "a=b=c" into "b=c".
        if (line.starts_with(key + "=")) values.push_back(line.substr(key.size() + 1));
    }
    return values;
}

bool killed_by_signal(const platform::ExitState& state) {
    const auto* exited = std::get_if<platform::Exited>(&state);
#ifdef _WIN32
    // A process ended by force (TerminateProcess, taskkill /F) exits with 1.
    return exited != nullptr && exited->code == 1;
#else
    return exited != nullptr && !exited->code;
#endif
}

// Empty both while the process has not exited and when it exited without a code.
std::optional<int> exit_code(const platform::ExitState& state) {
    const auto* exited = std::get_if<platform::Exited>(&state);
    return exited != nullptr ? exited->code : std::nullopt;
}

}  // namespace quorvel::test
