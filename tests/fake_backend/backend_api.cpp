// A stand-in for the backend service program, for tests and for running the
// shell without the real service. It listens on 127.0.0.1 at the port given
// as `--port N` and answers GET /api/health and POST /api/shutdown; every
// other path gets 404. Its behaviour comes from environment variables:
//
//   QUORVEL_FAKE_LISTEN_WHEN      a file; listen only once it exists
//   QUORVEL_FAKE_HEALTH           how /api/health answers:
//                                   ok       200 with {"runtime_kind":"fake"} (default)
//                                   unquoted 200 with the key unquoted, not JSON
//                                   never    503 without the key, forever
//                                   silent   reads the request, never answers
//   QUORVEL_FAKE_HEALTHY_WHEN     a file; answer like `never` until it exists
//   QUORVEL_FAKE_SHUTDOWN         how /api/shutdown answers:
//                                   exit     200, stop listening, exit 0 (default)
//                                   keep     200, keep running and listening
//                                   ignore   reads the request, never answers
//   QUORVEL_FAKE_EXIT_AFTER_MS    exit this long after start (0: at once,
//                                 without listening, as a maintenance run)
//   QUORVEL_FAKE_EXIT_WHEN        a file; exit once it exists (without --port,
//                                 as a maintenance run, it only waits for it)
//   QUORVEL_FAKE_EXIT_CODE        the code of either exit (default 0)
//   QUORVEL_FAKE_REUSEPORT        1: let another process listen on the port too
//   QUORVEL_FAKE_SOCKETS          2: listen on the port with two sockets
//                                 (implies QUORVEL_FAKE_REUSEPORT)
//   QUORVEL_FAKE_CHILD            1: start one child process that only sleeps
//                                 (until 2 s after this one ends, or with
//                                 QUORVEL_FAKE_CHILD_HOLD=<file> until the
//                                 file is gone), so there is a process tree
//                                 to end
//   QUORVEL_FAKE_RECORD           a file; at start it gets "pid=", "cwd=",
//                                 "child=", one "arg=" per argument, on Windows
//                                 "cmdline=" with the command line as given, one
//                                 "env=" per environment entry (written whole
//                                 at once), then one "request=METHOD PATH" line
//                                 per request received
//
// The *_WHEN files let a test decide the moment of a step, however slow the
// machine: it creates the file once it has seen what comes before.
//
// Exit codes: 2 for a missing or bad --port, 3 when the port cannot be bound.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "fake_os.hpp"

namespace {

std::string env(const char* name, const char* fallback = "") {
    const char* value = std::getenv(name);
    return value != nullptr ? value : fallback;
}

long env_ms(const char* name, long fallback) {
    const std::string value = env(name);
    return value.empty() ? fallback : std::strtol(value.c_str(), nullptr, 10);
}

void sleep_ms(long ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Whether the file named by a *_WHEN variable exists; true when unset.
bool gate_open(const char* name) {
    const std::string file = env(name);
    std::error_code error;
    return file.empty() || std::filesystem::exists(file, error);
}

void wait_for_gate(const char* name) {
    while (!gate_open(name)) sleep_ms(10);
}

std::mutex record_mutex;

void record_line(const std::string& line) {
    const std::string file = env("QUORVEL_FAKE_RECORD");
    if (file.empty()) return;
    std::lock_guard lock(record_mutex);
    std::ofstream(file, std::ios::app | std::ios::binary) << line << '\n';
}

// Readers may poll for the file: it appears complete or not at all.
void record_start(int argc, char** argv, long child) {
    const std::string file = env("QUORVEL_FAKE_RECORD");
    if (file.empty()) return;
    std::string text = "pid=" + std::to_string(fake::current_pid()) + "\n";
    std::error_code error;
    text += "cwd=" + std::filesystem::current_path(error).string() + "\n";
    text += "child=" + std::to_string(child) + "\n";
    for (int i = 1; i < argc; ++i) text += std::string("arg=") + argv[i] + "\n";
    if (const std::string raw = fake::raw_command_line(); !raw.empty()) text += "cmdline=" + raw + "\n";
    for (const auto& entry : fake::environment_entries()) text += "env=" + entry + "\n";
    const std::string temp = file + ".writing";
    std::ofstream(temp, std::ios::binary | std::ios::trunc) << text;
    std::filesystem::rename(temp, file, error);
}

std::string response(int status, const char* reason, const std::string& type, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nAccess-Control-Allow-Origin: *\r\nConnection: close\r\n\r\n" + body;
}

// Holds the connection without answering until the peer goes away.
void hold_silently(fake::Socket socket) {
    char buffer[256];
    while (fake::receive(socket, buffer, sizeof buffer) > 0) {
    }
}

fake::Socket listener = fake::no_socket;

void serve(fake::Socket socket) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        const long got = fake::receive(socket, buffer, sizeof buffer);
        if (got <= 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
    }
    const std::string line = request.substr(0, request.find("\r\n"));
    const auto space = line.find(' ');
    const std::string method = line.substr(0, space);
    const std::string path = space == std::string::npos ? "" : line.substr(space + 1, line.find(' ', space + 1) - space - 1);
    // The answer is settled before the request is recorded: a test that
    // opens a gate once it sees a request must not change that request's answer.
    const bool warming = !gate_open("QUORVEL_FAKE_HEALTHY_WHEN");
    record_line("request=" + method + " " + path);

    if (method == "GET" && path == "/api/health") {
        const std::string mode = env("QUORVEL_FAKE_HEALTH", "ok");
        if (mode == "silent") {
            hold_silently(socket);
        } else if (mode == "never" || warming) {
            fake::send_all(socket, response(503, "Service Unavailable", "application/json", "{\"status\":\"starting\"}"));
        } else if (mode == "unquoted") {
            fake::send_all(socket, response(200, "OK", "text/plain", "runtime_kind: fake\n"));
        } else {
            fake::send_all(socket, response(200, "OK", "application/json", "{\"status\":\"ok\",\"runtime_kind\":\"fake\"}"));
        }
    } else if (method == "POST" && path == "/api/shutdown") {
        const std::string mode = env("QUORVEL_FAKE_SHUTDOWN", "exit");
        if (mode == "ignore") {
            hold_silently(socket);
        } else {
            fake::send_all(socket, response(200, "OK", "application/json", "{\"ok\":true}"));
            if (mode == "exit") {
                fake::close_socket(socket);
                fake::close_socket(listener);
                std::_Exit(0);
            }
        }
    } else {
        fake::send_all(socket, response(404, "Not Found", "application/json", "{\"detail\":\"Not Found\"}"));
    }
    fake::close_socket(socket);
}

[[noreturn]] void accept_loop(fake::Socket on) {
    for (;;) {
        const fake::Socket socket = fake::accept_connection(on);
        if (socket == fake::no_socket) {
            sleep_ms(10);
            continue;
        }
        std::thread(serve, socket).detach();
    }
}

}  // namespace

int main(int argc, char** argv) {
    fake::init_os();
    if (env("QUORVEL_FAKE_ROLE") == "sleeper") {
        // Outlives its parent (by two seconds, or while the hold file exists,
        // at most two minutes: longer than a test waits for a hang), so a
        // tree kill is told apart from this end, and a test that fails
        // before killing the tree leaves nothing behind.
        const long parent = env_ms("QUORVEL_FAKE_PARENT", 0);
        while (fake::parent_pid() == parent) sleep_ms(100);
        const std::string hold = env("QUORVEL_FAKE_CHILD_HOLD");
        std::error_code error;
        if (hold.empty()) sleep_ms(2000);
        for (int i = 0; !hold.empty() && std::filesystem::exists(hold, error) && i < 1200; ++i) sleep_ms(100);
        return 0;
    }
    long port = -1;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--port") port = std::strtol(argv[i + 1], nullptr, 10);
    }

    const long child = env("QUORVEL_FAKE_CHILD") == "1" ? fake::spawn_sleeper(argv[0]) : -1;
    record_start(argc, argv, child);

    const long exit_after = env_ms("QUORVEL_FAKE_EXIT_AFTER_MS", -1);
    const int exit_code = static_cast<int>(env_ms("QUORVEL_FAKE_EXIT_CODE", 0));
    if (exit_after == 0) return exit_code;
    if (exit_after > 0) {
        std::thread([exit_after, exit_code] {
            sleep_ms(exit_after);
            std::_Exit(exit_code);
        }).detach();
    }
    if (!env("QUORVEL_FAKE_EXIT_WHEN").empty()) {
        std::thread([exit_code] {
            wait_for_gate("QUORVEL_FAKE_EXIT_WHEN");
            std::_Exit(exit_code);
        }).detach();
    }

    if (port <= 0 || port > 65535) {
        // A maintenance run told to wait: it ends when the file comes.
        if (!env("QUORVEL_FAKE_EXIT_WHEN").empty() && port < 0) {
            for (;;) sleep_ms(1000);
        }
        std::fprintf(stderr, "backend_api: --port N is required\n");
        return 2;
    }
    wait_for_gate("QUORVEL_FAKE_LISTEN_WHEN");
    const bool twice = env("QUORVEL_FAKE_SOCKETS") == "2";
    const bool reuse = twice || env("QUORVEL_FAKE_REUSEPORT") == "1";
    listener = fake::listen_loopback(static_cast<std::uint16_t>(port), reuse);
    const fake::Socket second = twice ? fake::listen_loopback(static_cast<std::uint16_t>(port), true) : fake::no_socket;
    if (listener == fake::no_socket || (twice && second == fake::no_socket)) {
        std::fprintf(stderr, "backend_api: cannot listen on 127.0.0.1:%ld\n", port);
        return 3;
    }
    // Tests wait for this line, not for the first accepted connection: with
    // two sockets the port accepts before the second one listens.
    record_line("listening=" + std::string(twice ? "2" : "1"));
    if (twice) std::thread(accept_loop, second).detach();
    accept_loop(listener);
}
