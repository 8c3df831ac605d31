#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.hpp"
#include "support/waits.hpp"

namespace quorvel::test {

// The fake backend program built beside the tests.
std::filesystem::path fake_backend_program();

// A copy of the fake backend program in `folder` (created), under the real
// program's file name, so its image path lies where a test wants it.
std::filesystem::path place_fake_backend(const std::filesystem::path& folder);

// A running fake backend started with `--port N` and the given QUORVEL_FAKE_*
// variables. Killed when dropped if it is still running.
class FakeBackend {
public:
    FakeBackend(const std::filesystem::path& program, std::uint16_t port,
                std::vector<std::pair<std::string, std::string>> env = {});
    FakeBackend(const FakeBackend&) = delete;
    FakeBackend& operator=(const FakeBackend&) = delete;
    ~FakeBackend();

    std::uint32_t pid() const { return static_cast<std::uint32_t>(child_->pid()); }
    std::uint16_t port() const { return port_; }
    platform::ChildProcess& process() { return *child_; }

    // Waits until the port accepts connections; false after `limit` or when
    // the process ended first.
    bool wait_listening(std::chrono::milliseconds limit = kHangLimit);
    // Waits up to `limit` for the process to exit; its state then.
    platform::ExitState wait_exit(std::chrono::milliseconds limit = kHangLimit);

    // The record file the fake writes (QUORVEL_FAKE_RECORD is always set).
    const std::filesystem::path& record_file() const { return record_; }
    // Lines of the record file beginning with `key` + "=", without the key.
    std::vector<std::string> recorded(const std::string& key) const;

private:
    std::uint16_t port_;
    std::filesystem::path record_;
    std::optional<platform::ChildProcess> child_;
};

// Whether an exit state is an exit by a signal (a forced kill), not a code.
bool killed_by_signal(const platform::ExitState& state);
std::optional<int> exit_code(const platform::ExitState& state);

}  // namespace quorvel::test
