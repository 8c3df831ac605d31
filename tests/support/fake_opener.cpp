#include "support/fake_opener.hpp"

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "support/fake_backend.hpp"
#include "support/portable.hpp"
#include "support/waits.hpp"

namespace quorvel::test {

#ifdef _WIN32
// Windows: the stand-in is the fake backend under the file manager's name; it
// records its arguments (as the C runtime splits them) and exits.
FakeOpener::FakeOpener() {
    const char* path = std::getenv("PATH");
    saved_path_ = path != nullptr ? path : "";
    had_bus_ = false;
    std::filesystem::create_directories(dir_ / "bin");
    std::filesystem::copy_file(fake_backend_program(), dir_ / "bin" / "explorer.exe");
    set_env("PATH", (dir_ / "bin").string());
    set_env("QUORVEL_FAKE_RECORD", (dir_ / "record.txt").string());
}

FakeOpener::~FakeOpener() {
    set_env("PATH", saved_path_);
    unset_env("QUORVEL_FAKE_RECORD");
}

std::string FakeOpener::recorded() const {
    std::string text;
    (void)eventually([&] { return !(text = read_text(dir_ / "record.txt")).empty(); });
    std::istringstream lines(text);
    std::string line, args;
    while (std::getline(lines, line)) {
        // Brings the record into the form the shell script writes: the lines "arg=a" and "arg=b"
        // become "a|b|".
        if (line.starts_with("arg=")) args += line.substr(4) + "|";
    }
    return args;
}
#else
FakeOpener::FakeOpener() {
    const char* path = std::getenv("PATH");
    saved_path_ = path != nullptr ? path : "";
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    had_bus_ = bus != nullptr;
    saved_bus_ = had_bus_ ? bus : "";
    std::filesystem::create_directories(dir_ / "bin");
    // The shell is named by its full path and printf is built into the usual shells, so the script
    // runs although PATH holds nothing but this folder.
    write_text(dir_ / "bin" / "xdg-open", "#!/bin/sh\nprintf '%s|' \"$@\" > '" + (dir_ / "opened.txt").string() + "'\n");
    std::filesystem::permissions(dir_ / "bin" / "xdg-open", std::filesystem::perms::owner_all);
    set_env("PATH", (dir_ / "bin").string());
    set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
}

FakeOpener::~FakeOpener() {
    set_env("PATH", saved_path_);
    // An unset address and an empty one are different things to a client, hence the separate flag.
    if (had_bus_) set_env("DBUS_SESSION_BUS_ADDRESS", saved_bus_);
    else unset_env("DBUS_SESSION_BUS_ADDRESS");
}

std::string FakeOpener::recorded() const {
    std::string text;
    (void)eventually([&] { return !(text = read_text(dir_ / "opened.txt")).empty(); });
    return text;
}
#endif

void FakeOpener::remove_from_path() const { set_env("PATH", (dir_ / "nothing-here").string()); }

}  // namespace quorvel::test
