/*
 * Frees the backend's port for a new launch and reports who holds it when that fails.
 * clear_backend_port asks a healthy backend to shut down, lists the listeners afresh, and ends by
 * force those whose image path is_own_backend accepts. Any other listener is left running and
 * returned as HeldBy, on which start_backend and the exit supervisor start nothing.
 */
#include "backend/port_clearing.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "backend/shell_folders.hpp"
#include "backend/wire_requests.hpp"
#include "platform/path_text.hpp"
#include "platform/plain_text.hpp"
#include "platform/process_inspection.hpp"
#include "platform/program_names.hpp"
#include "platform/tcp_client.hpp"
#include "platform/tcp_listeners.hpp"

namespace quorvel::backend {
namespace {

std::string backend_file_name() { return platform::program_file_name("backend_api"); }

}  // namespace

std::vector<std::uint32_t> port_listener_pids(std::uint16_t port) { return platform::tcp_listener_pids(port); }

bool wait_port_free(std::uint16_t port, const SupervisionSettings& settings) {
    const auto deadline = std::chrono::steady_clock::now() + settings.port_free_wait;
    for (;;) {
        // Both tests must pass, since a port can accept connections while no listener is listed
        // for it. They run before the deadline is looked at, so even a zero wait checks once.
        if (port_listener_pids(port).empty() && !platform::loopback_accepts(port, settings.accept_check_timeout)) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(settings.port_free_poll);
    }
}

void kill_process_tree(std::uint32_t pid) { platform::kill_process_tree(pid); }

// Slashes are turned before the prefix is compared, so a prefix written with forward slashes goes
// too: "//?/C:/Apps/X.exe" becomes "c:\apps\x.exe".
std::string normalised_path_text(std::string_view text) {
    std::string out = platform::ascii_lower(text);
    for (char& c : out) {
        if (c == '/') c = '\\';
    }
    constexpr std::string_view verbatim = "\\\\?\\";
    if (out.starts_with(verbatim)) out.erase(0, verbatim.size());
    return out;
}

bool is_own_backend(std::string_view image_path, const std::vector<std::string>& candidate_texts) {
    const std::string image = normalised_path_text(image_path);
    const std::size_t slash = image.rfind('\\');
    const std::string_view file = slash == std::string::npos ? std::string_view(image) : std::string_view(image).substr(slash + 1);
    if (file != platform::ascii_lower(backend_file_name())) return false;
    // The image text is already lower case, so both marks must be lower case to be found.
    if (image.find(scratch_dir_name) != std::string::npos || image.find("_mei") != std::string::npos) return true;
    for (const auto& candidate : candidate_texts) {
        const std::string folder = normalised_path_text(candidate);
        if (folder.empty() || !image.starts_with(folder)) continue;
        // The match has to end at a folder boundary: candidate c:\apps\one covers
        // c:\apps\one\x.exe but not c:\apps\one2\x.exe.
        if (image.size() == folder.size() || image[folder.size()] == '\\') return true;
    }
    return false;
}

PortClearing clear_backend_port(std::uint16_t port, const std::vector<std::filesystem::path>& candidates,
                                const SupervisionSettings& settings) {
    const BackendHealth health = probe_backend_health(port, settings);
    const auto first_listing = port_listener_pids(port);
    if (health == BackendHealth::Unreachable && first_listing.empty()) return NotInUse{};
    // The result of the wait is ignored because the fresh listing below decides what is left to
    // end.
    if (health == BackendHealth::Healthy && request_backend_shutdown(port, settings)) {
        (void)wait_port_free(port, settings);
    }

    const auto listeners = port_listener_pids(port);
    if (listeners.empty()) {
        // Something answers but no process is listed, so there is nothing to end; PID 0 marks the
        // unknown holder.
        if (platform::loopback_accepts(port, settings.accept_check_timeout)) return HeldBy{"unknown", 0};
        return Cleared{};
    }

    std::vector<std::string> candidate_texts;
    candidate_texts.reserve(candidates.size());
    for (const auto& folder : candidates) candidate_texts.push_back(platform::path_text(folder));

    // A later foreign or uninspectable listener replaces the one remembered
    // before it; own backends after it are still ended.
    std::optional<HeldBy> holder;
    std::vector<std::uint32_t> ended;
    for (const auto pid : listeners) {
        // A backend listening twice is listed twice; once ended, its second
        // entry must not turn into an uninspectable holder of a free port.
        if (std::find(ended.begin(), ended.end(), pid) != ended.end()) continue;
        auto image = platform::process_image_path(pid);
        if (auto* failure = std::get_if<platform::InspectFailure>(&image)) {
            holder = HeldBy{"a process Quorvel could not inspect (" + failure->code_label + ")", pid};
            continue;
        }
        const auto& path = std::get<std::string>(image);
        if (is_own_backend(path, candidate_texts)) {
            kill_process_tree(pid);
            ended.push_back(pid);
        } else {
            holder = HeldBy{path, pid};
        }
    }
    // With a holder known the port will not come free, so there is no wait, even if own backends
    // were ended.
    if (holder) return *holder;
    if (wait_port_free(port, settings)) return Cleared{};
    // Only reached when each listener was an own backend and the port still did not come free in
    // time; the first one listed is named.
    return HeldBy{backend_file_name(), listeners.front()};
}

}  // namespace quorvel::backend
