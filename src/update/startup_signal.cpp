#include "update/startup_signal.hpp"

#include <chrono>
#include <string>
#include <system_error>
#include <thread>
#include <variant>

#include "backend/shell_folders.hpp"
#include "backend/wire_requests.hpp"
#include "framework/fatal.hpp"
#include "platform/files.hpp"
#include "platform/path_text.hpp"
#include "platform/read_file.hpp"
#include "platform/removal.hpp"
#include "platform/system_error.hpp"

namespace quorvel::update {
namespace {

// The id becomes part of a file name; one that could lead the name out of
// the folder (or into a stream or device) is no id at all.
bool is_file_name_part(std::string_view id) {
    for (const char c : id) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

}  // namespace

void spawn_startup_signal(const framework::AppHandle& app) {
    try {
        std::thread([app] { signal_update_startup(app); }).detach();
    } catch (const std::system_error& error) {
        framework::fatal_exit("failed to spawn thread: " + platform::system_error_text(error.code().value()));
    }
}

void signal_update_startup(const framework::AppHandle& app) {
    signal_update_startup(backend::shell_data_dir(app.path()), backend::supervision_settings());
}

void signal_update_startup(const std::filesystem::path& data, const backend::SupervisionSettings& settings) {
    const auto updates = data / updates_dir_name;
    const auto marker = updates / update_marker_name;
    // The marker holds an update id and a line end.
    constexpr std::size_t marker_most = 4096;
    auto read = platform::read_whole_file(marker, marker_most);
    if (read.index() != platform::kFileBytes) return;
    const std::string& text = std::get<platform::kFileBytes>(read);
    if (!platform::is_utf8(text)) return;
    const std::string id(platform::trim_white_space(text));
    if (id.empty() || !is_file_name_part(id)) return;
    const auto signal = updates / platform::path_from_utf8(std::string(startup_signal_prefix) + id);

    const auto deadline = std::chrono::steady_clock::now() + settings.startup_signal_wait;
    for (;;) {
        if (std::chrono::steady_clock::now() >= deadline) {
            backend::append_shell_log(data,
                                      "[shell] the backend never answered after an update; the installer's timeout "
                                      "will restore the previous shell");
            return;
        }
        if (backend::probe_backend_health(settings.port, settings) == backend::BackendHealth::Healthy) break;
        std::this_thread::sleep_for(settings.startup_signal_poll);
    }
    // Written beside it and then renamed: whatever watches for the signal
    // finds it whole, never an empty file that is still being written.
    const auto writing = updates / platform::path_from_utf8("writing-" + std::string(startup_signal_prefix) + id);
    auto failure = platform::write_whole_file(writing, "ok");
    if (!failure) failure = platform::replace_file(writing, signal);
    if (failure) {
        (void)platform::remove_own_entry(writing);
        backend::append_shell_log(data, "[shell] could not write the startup signal: " + *failure);
    } else {
        backend::append_shell_log(data, "[shell] startup signal written for update " + id);
    }
    (void)platform::remove_own_entry(marker);
}

}  // namespace quorvel::update
