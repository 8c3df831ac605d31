#pragma once
// A place for supervision tests: a data folder and a resource folder in a
// temporary folder, a free port and short durations, and helpers to put
// fake backends into a record.
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "backend/backend_process.hpp"
#include "backend/port_clearing.hpp"
#include "backend/supervision_scope.hpp"
#include "platform/process.hpp"
#include "platform/tcp_client.hpp"
#include "support/fake_backend.hpp"
#include "support/loopback.hpp"
#include "support/temp_dir.hpp"
#include "support/waits.hpp"

namespace quorvel::test {

using namespace std::chrono_literals;

// A loaded machine must not turn one outcome into another: an exchange with
// a live fake gets seconds (only a peer that never answers waits them out),
// and the waits for a backend's health and for its quick restarts are as
// long as a hang. The waits a test sees running out stay short.
inline backend::SupervisionSettings short_settings() {
    backend::SupervisionSettings s;
    s.port = free_port();
    s.probe_timeout = 5s;
    s.shutdown_timeout = 5s;
    s.port_free_wait = 1500ms;
    s.port_free_poll = 20ms;
    s.accept_check_timeout = 100ms;
    s.child_exit_wait = 800ms;
    s.child_exit_poll = 20ms;
    s.health_wait = kHangLimit;
    s.health_wait_poll = 50ms;
    s.supervisor_tick = 50ms;
    s.quick_restart_window = kHangLimit;
    s.still_starting_window = 5000ms;
    s.startup_signal_wait = 2000ms;
    s.startup_signal_poll = 50ms;
    return s;
}

// Sets environment variables for the test and puts the old values back.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else ::unsetenv(it->first.c_str());
        }
    }
    void set(const std::string& name, const std::string& value) {
        remember(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string& name) {
        remember(name);
        ::unsetenv(name.c_str());
    }

private:
    void remember(const std::string& name) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Whether a process we started still runs (not yet reaped counts as gone
// only once it has exited: a zombie has state Z).
inline bool process_running(long pid) {
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0) return false;
    std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

struct Site {
    TempDir root;
    backend::SupervisionScope scope;
    // Every fake the site starts writes here (the launches inherit it).
    std::filesystem::path record_file = root / "record.txt";
    ScopedEnv env;
    backend::BackendProcess record;

    Site() {
        scope.data = root / "data";
        scope.resource = root / "app";
        std::filesystem::create_directories(scope.resource);
        std::filesystem::create_directories(scope.data);
        scope.install_candidates = {scope.resource, scope.data};
        scope.settings = short_settings();
        env.set("QUORVEL_FAKE_RECORD", record_file.string());
    }
    ~Site();

    std::uint16_t port() const { return scope.settings.port; }
    std::filesystem::path log_file() const { return scope.data / "backend-stderr.log"; }
    std::string log() const { return read_text(log_file()); }
    std::vector<std::string> log_lines() const {
        std::vector<std::string> lines;
        std::istringstream in(log());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // The shipped program in the resource folder: the fake backend.
    std::filesystem::path ship_backend() { return place_fake_backend(scope.resource); }

    // Starts a fake on the site's port with `env` (on top of the test's own
    // environment) and answers it as a child for a record.
    platform::ChildProcess spawn_fake(std::vector<std::pair<std::string, std::string>> extra = {},
                                      std::optional<std::filesystem::path> program = std::nullopt,
                                      std::optional<std::uint16_t> on_port = std::nullopt) {
        platform::ProcessCommand command;
        command.program = program.value_or(fake_backend_program());
        command.args = {"--port", std::to_string(on_port.value_or(port()))};
        command.env = std::move(extra);
        auto spawned = platform::ChildProcess::spawn(command);
        return std::move(std::get<platform::ChildProcess>(spawned));
    }

    // Puts a child into the record's slot.
    void give(platform::ChildProcess child) { *record.child.lock() = std::move(child); }

    bool listening() const { return platform::loopback_accepts(port(), 100ms); }
    bool wait_listening(std::chrono::milliseconds limit = kHangLimit) const {
        return eventually([this] { return listening(); }, limit);
    }

    // The values of `key=` lines in the latest fake's record file.
    std::vector<std::string> recorded(const std::string& key) const {
        std::vector<std::string> values;
        std::istringstream in(read_text(record_file));
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with(key + "=")) values.push_back(line.substr(key.size() + 1));
        }
        return values;
    }
    long recorded_pid() const {
        const auto pids = recorded("pid");
        return pids.empty() ? -1 : std::stol(pids.front());
    }
};

// The pid of the child in the record's slot, or -1.
inline long slot_pid(backend::BackendProcess& record) {
    auto slot = record.child.lock();
    return *slot ? (*slot)->pid() : -1;
}

// Ends a child we still hold, with its descendants. Only a child whose exit
// has not been collected is ended: its id cannot name another process yet.
inline void end_child(platform::ChildProcess& child) {
    if (!std::holds_alternative<platform::StillRunning>(child.try_wait())) return;
    backend::kill_process_tree(static_cast<std::uint32_t>(child.pid()));
    while (std::holds_alternative<platform::StillRunning>(child.try_wait())) std::this_thread::sleep_for(5ms);
}

inline Site::~Site() {
    if (record.child.is_broken()) return;
    auto slot = record.child.lock();
    if (*slot) end_child(**slot);
}

}  // namespace quorvel::test
