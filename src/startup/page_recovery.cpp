#include "startup/page_recovery.hpp"

#include <mutex>

#include "backend/shell_folders.hpp"

namespace quorvel::startup {
namespace {

struct Current {
    std::mutex mutex;
    PageReloadLimit limit;
};

Current& current() {
    static Current value;
    return value;
}

std::string cause(webview::ContentProcessEnd why) {
    switch (why) {
        case webview::ContentProcessEnd::memory_limit:
            return "it went over its memory limit";
        case webview::ContentProcessEnd::ended_by_request:
            return "it was ended on request";
        case webview::ContentProcessEnd::crashed:
            break;
    }
    return "it crashed or was killed";
}

}  // namespace

PageReloadLimit page_reload_limit() {
    auto& value = current();
    std::lock_guard lock(value.mutex);
    return value.limit;
}

void set_page_reload_limit(const PageReloadLimit& limit) {
    auto& value = current();
    std::lock_guard lock(value.mutex);
    value.limit = limit;
}

bool PageReloads::take(Clock::time_point now) {
    if (last_ && now - *last_ >= limit_.window) quick_ = 0;
    if (quick_ >= limit_.limit) return false;
    ++quick_;
    last_ = now;
    return true;
}

void recover_page(const framework::AppHandle& app, const std::string& label, webview::ContentProcessEnd why,
                  PageReloads& reloads) {
    const auto data = backend::shell_data_dir(app.path());
    if (!reloads.take(PageReloads::Clock::now())) {
        backend::append_shell_log(data, "[shell] the page's process ended (" + cause(why) +
                                            ") again right after it was loaded; not loading it again until the "
                                            "app restarts");
        return;
    }
    backend::append_shell_log(data, "[shell] the page's process ended (" + cause(why) + "); loading the page again");
    if (auto* window = app.get_window(label)) (void)window->reload();
}

}  // namespace quorvel::startup
