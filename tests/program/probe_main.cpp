// The program as shipped, plus the test probe. QUORVEL_PROBE_FIXTURE picks a
// stand-in user interface for tests that need a page the real one is not:
//   policy-mismatch  a page with two inline scripts, the second listed under
//                    the hash of a text that differs from it by one character.
//   plain            a page with one paragraph and no script, for tests of
//                    the window, the single instance and the page bridge,
//                    which the interface's page would only slow down: with
//                    no backend answering, its idle page is drawn again and
//                    again, which keeps a core busy in the software GL.
// Backend supervision never uses the product's port here, so tests can run
// side by side:
//   QUORVEL_TEST_BACKEND_PORT    the backend port (default: a free port)
//   QUORVEL_TEST_DURATION_SCALE  supervision's pauses and waits are divided
//                                by it; the time one answer may take (a
//                                health probe, a shutdown request, the check
//                                whether the port accepts) stays as shipped
//   QUORVEL_TEST_HELPER_PAUSE_MS  the update helper's pause before it relaunches
//   QUORVEL_TEST_PAGE_RELOAD_WINDOW_MS  reloads of a page whose process ended
//                                       this close together count as quick ones
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "backend/supervision_settings.hpp"
#include "embed_support.hpp"
#include "framework/embedded_ui.hpp"
#include "probe.hpp"
#include "startup/page_recovery.hpp"
#include "update/update_helper.hpp"
#include "startup/entry.hpp"
#include "webview/gtk/gtk_backend.hpp"

namespace {

using quorvel::framework::EmbeddedAssets;
using quorvel::framework::EmbeddedFile;
using quorvel::framework::PageHash;

const EmbeddedAssets& policy_mismatch_assets() {
    static const std::string first = "document.documentElement.dataset.first='ran'";
    static const std::string second = "document.documentElement.dataset.second='ran'";
    static const std::string listed_second = "document.documentElement.dataset.second='rap'";
    static const std::string page = "<!doctype html><html><head><script>" + first + "</script><script>" + second +
                                    "</script></head><body><p id=\"probe\">fixture</p></body></html>";
    static const std::string packed = quorvel::tools::brotli_compress(page);
    static const std::string first_hash = quorvel::tools::hash_source(first);
    static const std::string second_hash = quorvel::tools::hash_source(listed_second);
    static const EmbeddedFile files[] = {{"/index.html", packed, page.size()}};
    static const PageHash pages[] = {{"/index.html", first_hash}, {"/index.html", second_hash}};
    static const EmbeddedAssets assets{files, {}, pages};
    return assets;
}

const EmbeddedAssets& plain_assets() {
    static const std::string page =
        "<!doctype html><html lang=\"en\"><head><title>Quorvel</title></head><body><p id=\"probe\">plain</p></body>"
        "</html>";
    static const std::string packed = quorvel::tools::brotli_compress(page);
    static const EmbeddedFile files[] = {{"/index.html", packed, page.size()}};
    static const EmbeddedAssets assets{files, {}, {}};
    return assets;
}

std::uint16_t free_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    std::uint16_t port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    if (fd >= 0) ::close(fd);
    return port;
}

void use_test_supervision_settings() {
    auto settings = quorvel::backend::supervision_settings();
    const char* port = std::getenv("QUORVEL_TEST_BACKEND_PORT");
    settings.port = port != nullptr ? static_cast<std::uint16_t>(std::strtoul(port, nullptr, 10)) : free_loopback_port();
    if (const char* scale_text = std::getenv("QUORVEL_TEST_DURATION_SCALE")) {
        const long scale = std::max(1L, std::strtol(scale_text, nullptr, 10));
        // A shorter bound on one answer would not make a test quicker, only
        // let a busy machine's late answer count as none: a healthy backend
        // would then be taken for a stuck one and replaced.
        for (auto* duration :
             {&settings.port_free_wait, &settings.port_free_poll, &settings.child_exit_wait, &settings.child_exit_poll,
              &settings.health_wait, &settings.health_wait_poll, &settings.supervisor_tick,
              &settings.quick_restart_window, &settings.still_starting_window, &settings.startup_signal_wait,
              &settings.startup_signal_poll}) {
            *duration = std::max(std::chrono::milliseconds(1), *duration / scale);
        }
    }
    quorvel::backend::set_supervision_settings(settings);
    // The update helper's pause before it relaunches the normal mode; tests
    // that only look at the helper window make it long so no copy follows.
    if (const char* window = std::getenv("QUORVEL_TEST_PAGE_RELOAD_WINDOW_MS")) {
        auto limit = quorvel::startup::page_reload_limit();
        limit.window = std::chrono::milliseconds(std::strtol(window, nullptr, 10));
        quorvel::startup::set_page_reload_limit(limit);
    }
    if (const char* pause = std::getenv("QUORVEL_TEST_HELPER_PAUSE_MS")) {
        auto timings = quorvel::update::helper_timings();
        timings.failure_pause = std::chrono::milliseconds(std::strtol(pause, nullptr, 10));
        quorvel::update::set_helper_timings(timings);
    }
}

}  // namespace

int main(int argc, char** argv) {
    quorvel::testing::install_probe();
    use_test_supervision_settings();
    const std::string_view fixture = std::getenv("QUORVEL_PROBE_FIXTURE") != nullptr ? std::getenv("QUORVEL_PROBE_FIXTURE") : "";
    const EmbeddedAssets& assets = fixture == "policy-mismatch" ? policy_mismatch_assets()
                                   : fixture == "plain"         ? plain_assets()
                                                                : quorvel::framework::embedded_ui();
    auto backend = quorvel::webview::make_gtk_backend();
    const int code = quorvel::startup::program_entry(std::vector<std::string>(argv, argv + argc), *backend, assets);
    std::fflush(nullptr);
    std::_Exit(code);
}
