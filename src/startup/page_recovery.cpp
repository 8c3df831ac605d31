#include "startup/page_recovery.hpp"

#include <mutex>
#include <string_view>

#include "backend/shell_folders.hpp"
#include "framework/page_bridge.hpp"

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

// The application's pages never show a data address in the window itself,
// so a window that shows one shows the notice.
constexpr std::string_view kNoticePrefix = "data:text/html;charset=utf-8,";

// Light or dark as the system is; no fonts, images or scripts from elsewhere.
constexpr std::string_view kNoticeHead = R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Quorvel</title>
<style>
:root { color-scheme: light dark; font-family: system-ui, sans-serif; }
body { margin: 0; min-height: 100vh; display: grid; place-items: center; }
main { max-width: 34rem; padding: 2rem; line-height: 1.5; }
h1 { font-size: 1.4rem; margin: 0 0 0.75rem; }
button { font: inherit; padding: 0.5rem 1.25rem; border: 2px solid currentColor; border-radius: 6px;
         background: transparent; color: inherit; cursor: pointer; }
</style>
</head>
<body>
<main>
<h1>Quorvel's window stopped working</h1>
<p>The part of Quorvel that shows this window ended several times in a row, so Quorvel stopped loading it. Your files are untouched.</p>
<p><button type="button" id="again" autofocus>Try again</button></p>
<p>If this keeps happening, close Quorvel and open it again.</p>
</main>
<script>
)";

constexpr std::string_view kNoticeTail = R"(
</script>
</body>
</html>
)";

std::string percent_encoded(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 2);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                           byte == '-' || byte == '_' || byte == '.' || byte == '~';
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

// A JavaScript string literal that cannot end the script element it sits in.
std::string script_string(const std::string& text) {
    std::string json = framework::page_json(text);
    std::string out;
    for (const char c : json) {
        if (c == '<') out += "\\u003c";
        else out += c;
    }
    return out;
}

}  // namespace

std::string page_stopped_notice(const std::string& page) {
    std::string html(kNoticeHead);
    html += "document.getElementById(\"again\").addEventListener(\"click\", () => location.assign(" +
            script_string(page) + "));";
    html += kNoticeTail;
    return std::string(kNoticePrefix) + percent_encoded(html);
}

bool is_page_stopped_notice(const std::string& url) { return url.starts_with(kNoticePrefix); }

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
    auto* window = app.get_window(label);
    const std::string shown = window != nullptr ? window->url() : std::string();
    // Nothing lighter is left to show; loading the notice again could go on
    // for as long as the process keeps ending.
    if (is_page_stopped_notice(shown)) {
        backend::append_shell_log(data, "[shell] the process of the notice that the page stopped ended (" +
                                            cause(why) + "); leaving the window as it is");
        return;
    }
    if (!reloads.take(PageReloads::Clock::now())) {
        backend::append_shell_log(data, "[shell] the page's process ended (" + cause(why) +
                                            ") again right after it was loaded; showing a notice instead of "
                                            "loading it again");
        if (window == nullptr) return;
        const auto& windows = app.context().config.windows;
        const std::string start =
            std::string(framework::kAppOrigin) + "/" + (windows.empty() ? std::string("index.html") : windows.front().page);
        (void)window->navigate(page_stopped_notice(framework::is_local_page(shown) ? shown : start));
        return;
    }
    backend::append_shell_log(data, "[shell] the page's process ended (" + cause(why) + "); loading the page again");
    if (window != nullptr) (void)window->reload();
}

}  // namespace quorvel::startup
