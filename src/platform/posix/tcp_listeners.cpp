#include "platform/tcp_listeners.hpp"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>

#include "platform/posix/proc_net_tcp.hpp"
#include "platform/posix/proc_scan.hpp"

namespace quorvel::platform {
namespace {

// Which process holds each wanted socket inode. A socket shared by several
// processes (inherited across fork) is credited to the lowest pid, normally
// the one that created it.
std::map<std::uint64_t, std::uint32_t> owners_of(const std::vector<std::uint64_t>& inodes) {
    std::map<std::uint64_t, std::uint32_t> owners;
    posix::for_each_pid([&](std::uint32_t pid) {
        const std::string fd_dir = "/proc/" + std::to_string(pid) + "/fd";
        DIR* dir = ::opendir(fd_dir.c_str());
        if (dir == nullptr) return;  // gone, or another user's process
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            char target[64];
            const std::string link = fd_dir + "/" + entry->d_name;
            const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
            if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) continue;
            const auto inode = posix::socket_inode(std::string_view(target, static_cast<std::size_t>(length)));
            if (!inode || std::find(inodes.begin(), inodes.end(), *inode) == inodes.end()) continue;
            auto [it, inserted] = owners.emplace(*inode, pid);
            if (!inserted) it->second = std::min(it->second, pid);
        }
        ::closedir(dir);
    });
    return owners;
}

}  // namespace

std::vector<std::uint32_t> tcp_listener_pids(std::uint16_t port) {
    const auto table = posix::read_proc_file("/proc/net/tcp");
    if (!table) return {};
    const auto inodes = posix::listening_inodes(*table, port);
    if (inodes.empty()) return {};
    const auto owners = owners_of(inodes);
    std::vector<std::uint32_t> pids;
    pids.reserve(inodes.size());
    for (const auto inode : inodes) {
        // A listener whose owner cannot be seen (another user's process) still
        // holds the port: it is listed as pid 0, which no inspection accepts.
        const auto owner = owners.find(inode);
        pids.push_back(owner == owners.end() ? 0 : owner->second);
    }
    return pids;
}

}  // namespace quorvel::platform
