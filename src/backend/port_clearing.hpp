#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "backend/supervision_settings.hpp"

namespace quorvel::backend {

// The outcome of clearing the backend port.
struct NotInUse {};  // nothing answered and nothing listened; nothing was done
struct Cleared {};   // the port is free now
struct HeldBy {      // the port stays taken, by this
    std::string holder;
    std::uint32_t pid = 0;
};
using PortClearing = std::variant<NotInUse, Cleared, HeldBy>;

// The ids of the processes listening on `port` over IPv4, one per listening
// socket, in the system's table order; empty when none or unreadable.
std::vector<std::uint32_t> port_listener_pids(std::uint16_t port);

// True as soon as no process listens on `port` and nothing accepts a
// connection on it; false when it is still taken after the settings' wait.
bool wait_port_free(std::uint16_t port, const SupervisionSettings& settings = {});

// Ends a process and its descendants by force; returns when done.
void kill_process_tree(std::uint32_t pid);

// Makes `port` usable for a fresh backend: asks a healthy backend to shut
// down, ends the shell's own stale backends and reports any other holder
// without touching it.
PortClearing clear_backend_port(std::uint16_t port, const std::vector<std::filesystem::path>& candidates,
                                const SupervisionSettings& settings = {});

// Path text as the own-backend test compares it: "/" made "\", ASCII letters
// lowered, a leading `\\?\` removed.
std::string normalised_path_text(std::string_view text);

// Whether a listener with this image path (UTF-8 text) is one of the shell's
// own backends: it is named like the backend program and lies in a scratch
// folder, in an unpacked bundle (`_mei`), or inside one of the candidate
// folders (given as UTF-8 text).
bool is_own_backend(std::string_view image_path, const std::vector<std::string>& candidate_texts);

}  // namespace quorvel::backend
