#include "platform/process_inspection.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <chrono>
#include <map>
#include <thread>
#include <set>
#include <string_view>
#include <vector>

#include "platform/path_text.hpp"
#include "platform/posix/proc_net_tcp.hpp"
#include "platform/posix/proc_scan.hpp"

namespace quorvel::platform {
namespace {

bool is_running(std::uint32_t pid) {
    const auto stat = posix::read_proc_file("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return false;
    const std::size_t close = stat->rfind(')');
    return close != std::string::npos && close + 2 < stat->size() && (*stat)[close + 2] != 'Z' &&
           (*stat)[close + 2] != 'X';
}

// Linux marks the link of a process whose program file was unlinked (an
// update renames a new file over it) with this suffix; the path without it
// is where the program was started from. A file really named that way is
// the process's own file and keeps its name.
std::string without_deleted_mark(const std::string& link, const std::string& target) {
    constexpr std::string_view mark = " (deleted)";
    if (!target.ends_with(mark)) return target;
    struct stat running{};
    struct stat named{};
    if (::stat(link.c_str(), &running) == 0 && ::stat(target.c_str(), &named) == 0 &&
        running.st_dev == named.st_dev && running.st_ino == named.st_ino) {
        return target;
    }
    return target.substr(0, target.size() - mark.size());
}

}  // namespace

std::variant<std::string, InspectFailure> process_image_path(std::uint32_t pid) {
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
    if (length < 0) {
        const int code = errno;
        return InspectFailure{static_cast<std::uint32_t>(code), "os error " + std::to_string(code)};
    }
    target.resize(static_cast<std::size_t>(length));
    return utf8_lossy(without_deleted_mark(link, target));
}

bool runs_as_this_user(std::uint32_t pid) {
    if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX)) return false;
    if (pid == static_cast<std::uint32_t>(::getpid())) return true;
    // The user it acts as: the second of the status file's user ids (the
    // owner of its folder is root for a process that changed its user).
    const auto status = posix::read_proc_file("/proc/" + std::to_string(pid) + "/status");
    if (!status) return false;
    const std::size_t line = status->find("\nUid:");
    if (line == std::string::npos) return false;
    unsigned long real = 0;
    unsigned long effective = 0;
    return std::sscanf(status->c_str() + line + 5, "%lu %lu", &real, &effective) == 2 && effective == ::geteuid();
}

bool is_this_program(std::uint32_t pid) {
    const auto self = static_cast<std::uint32_t>(::getpid());
    if (pid == self) return true;
    if (!runs_as_this_user(pid)) return false;
    const auto theirs = process_image_path(pid);
    const auto ours = process_image_path(self);
    const auto* their_path = std::get_if<std::string>(&theirs);
    const auto* our_path = std::get_if<std::string>(&ours);
    return their_path != nullptr && our_path != nullptr && *their_path == *our_path;
}

void kill_process_tree(std::uint32_t pid) {
    if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX)) return;
    std::multimap<std::uint32_t, std::uint32_t> children;  // parent -> child
    posix::for_each_pid([&](std::uint32_t candidate) {
        const auto stat = posix::read_proc_file("/proc/" + std::to_string(candidate) + "/stat");
        if (!stat) return;
        if (const auto parent = posix::parent_pid_from_stat(*stat)) children.emplace(*parent, candidate);
    });
    // Descendants first: once the root is gone they would be re-parented and
    // could no longer be told apart from unrelated processes.
    std::vector<std::uint32_t> tree{pid};
    std::set<std::uint32_t> seen{pid};  // a pid reused during the scan must not loop
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const auto [first, last] = children.equal_range(tree[i]);
        for (auto it = first; it != last; ++it) {
            if (seen.insert(it->second).second) tree.push_back(it->second);
        }
    }
    for (std::size_t i = tree.size(); i-- > 1;) ::kill(static_cast<pid_t>(tree[i]), SIGKILL);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    // The signal is delivered asynchronously; callers inspect the port right
    // after, so wait (briefly) until the processes are really gone or zombies.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (const auto member : tree) {
        while (is_running(member) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
}

}  // namespace quorvel::platform
