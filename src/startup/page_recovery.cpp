/*
 * Brings a window back after its web content process ended. recover_page reads the window's
 * address first: an ordinary page is reloaded while PageReloads grants it, then replaced by a
 * self-contained notice, and a notice that lost its process is shown again with a minimum spacing.
 * A shared PageReloads object carries the counts and flags between calls, while the default limit
 * sits behind a mutex. A document-start script reports the page's language beforehand, since a
 * dead page can no longer be asked which one the notice should use.
 */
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
        // Leaves the switch for the text below, which also serves a value outside the listed ones.
        case webview::ContentProcessEnd::crashed:
            break;
    }
    return "it crashed or was killed";
}

// The application's pages never show a data address in the window itself,
// so a window that shows one shows the notice.
constexpr std::string_view kNoticePrefix = "data:text/html;charset=utf-8,";

// The notice's texts in each interface language: what happened, the
// button, and what to do when it keeps happening.
struct NoticeTexts {
    std::string_view language;
    std::string_view heading;
    std::string_view what;
    std::string_view again;
    std::string_view advice;
};

// English must stay first, because notice_texts falls back to entry 0. The language codes are also
// the set interface_language accepts, so a new row extends both.
constexpr NoticeTexts kNoticeTexts[] = {
    {"en", "Quorvel's window stopped working",
     "The part of Quorvel that shows this window ended several times in a row, so Quorvel stopped loading it. Your "
     "files are untouched.",
     "Try again", "If this keeps happening, close Quorvel and open it again."},
    {"id", "Jendela Quorvel berhenti bekerja",
     "Bagian Quorvel yang menampilkan jendela ini berhenti beberapa kali berturut-turut, jadi Quorvel tidak memuatnya "
     "lagi. File Anda tidak tersentuh.",
     "Coba lagi", "Jika ini terus terjadi, tutup Quorvel lalu buka kembali."},
    {"ms", "Tetingkap Quorvel berhenti berfungsi",
     "Bahagian Quorvel yang memaparkan tetingkap ini telah berhenti beberapa kali berturut-turut, jadi Quorvel tidak "
     "lagi memuatkannya. Fail anda tidak terjejas.",
     "Cuba lagi", "Jika perkara ini berulang, tutup Quorvel dan buka semula."},
    {"zh-CN", "Quorvel 窗口已停止工作",
     "显示此窗口的 Quorvel 组件连续多次意外结束，因此 Quorvel 已停止加载它。您的文件未受影响。", "重试",
     "如果问题反复出现，请关闭 Quorvel 后重新打开。"},
};

const NoticeTexts& notice_texts(std::string_view language) {
    for (const auto& texts : kNoticeTexts) {
        if (texts.language == language) return texts;
    }
    return kNoticeTexts[0];
}

// Light or dark as the system is; no fonts, images or scripts from elsewhere.
constexpr std::string_view kNoticeStyle = R"(<meta charset="utf-8">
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
        // The unsigned value matters: a negative char would give a negative index into kHex. For
        // '<', 0x3C, the two halves 3 and C give %3C; a UTF-8 character of three bytes becomes
        // three such groups.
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

// Matches whole codes in exact case: "zh-CN" stays as it is, while "zh" or "EN" gives "en".
std::string interface_language(std::string_view code) {
    for (const auto& texts : kNoticeTexts) {
        if (texts.language == code) return std::string(texts.language);
    }
    return "en";
}

std::string page_language_script() {
    // The observer watches the document because the root element may not exist yet when the script
    // starts. A language is marked as told before the call and a failed call is swallowed, so it
    // is sent again only after another language came between. With no shell object yet nothing is
    // marked, and the next change of a lang attribute tries again.
    return R"JS((function () {
  var told = null;
  function tell() {
    var shell = window.__QUORVEL_SHELL__;
    var root = document.documentElement;
    var language = root ? root.lang : "";
    if (!shell || !language || language === told) return;
    told = language;
    shell.invoke(")JS" + std::string(kPageLanguageCommand) + R"JS(", { language: language }).catch(function () {});
  }
  // Only a language the page's scripts set counts: the one its markup
  // carries is what the file was written in, not what the user chose, and
  // the page sets that once the chosen language's texts are on screen.
  new MutationObserver(tell).observe(document, { attributes: true, attributeFilter: ["lang"], subtree: true });
})();)JS";
}

namespace {

class PageLanguageFacility final : public framework::Plugin {
public:
    std::string name() const override { return "page-language"; }
    // Answers false to each call; the class contributes only its script.
    bool handle(const std::string&, framework::Invocation&) override { return false; }
    std::vector<std::string> document_start_scripts() const override { return {page_language_script()}; }
};

}  // namespace

std::unique_ptr<framework::Plugin> page_language_facility() { return std::make_unique<PageLanguageFacility>(); }

std::string page_stopped_notice(const std::string& page, std::string_view language) {
    const NoticeTexts& texts = notice_texts(language);
    std::string html = "<!doctype html>\n<html lang=\"" + std::string(texts.language) + "\">\n<head>\n";
    html += kNoticeStyle;
    html += "<h1>" + std::string(texts.heading) + "</h1>\n<p>" + std::string(texts.what) + "</p>\n";
    html += "<p><button type=\"button\" id=\"again\" autofocus>" + std::string(texts.again) + "</button></p>\n";
    html += "<p>" + std::string(texts.advice) + "</p>\n</main>\n<script>\n";
    html += "document.getElementById(\"again\").addEventListener(\"click\", () => location.assign(" +
            script_string(page) + "));";
    html += kNoticeTail;
    // The encoding covers the whole document, since a bare # or % would otherwise be read as part
    // of the address syntax.
    return std::string(kNoticePrefix) + percent_encoded(html);
}

bool is_page_stopped_notice(const std::string& url) { return url.starts_with(kNoticePrefix); }

PageReloadLimit page_reload_limit() {
    auto& value = current();
    std::lock_guard lock(value.mutex);
    return value.limit;
}

// Counters already made keep their own copy of the old limit; only those made afterwards take the
// new one.
void set_page_reload_limit(const PageReloadLimit& limit) {
    auto& value = current();
    std::lock_guard lock(value.mutex);
    value.limit = limit;
}

void PageReloads::start_over() {
    // notice_loaded_at_ stays, so pressing the button does not shorten the distance between two
    // notices.
    quick_ = 0;
    last_.reset();
}

PageReloads::Clock::duration PageReloads::notice_wait(Clock::time_point now, Clock::duration spacing) const {
    if (!notice_loaded_at_) return Clock::duration::zero();
    const auto since = now - *notice_loaded_at_;
    // With a spacing of 1000 ms and a notice loaded 300 ms ago this gives 700 ms.
    return since >= spacing ? Clock::duration::zero() : spacing - since;
}

// With limit 3 and a window of 60 s, process ends at 0, 10 and 20 s are granted and one at 30 s is
// refused. A refusal leaves last_ at 20 s, so from 80 s on the count starts again at zero. A limit
// of zero or less grants nothing.
bool PageReloads::take(Clock::time_point now) {
    if (last_ && now - *last_ >= limit_.window) quick_ = 0;
    if (quick_ >= limit_.limit) return false;
    ++quick_;
    last_ = now;
    return true;
}

namespace {

// The time is kept so that the next showing keeps its distance.
void show_notice(webview::Window& window, const std::string& notice, PageReloads& reloads) {
    // A true result from navigate ends the function here, so neither the flag nor the time is set.
    if (window.navigate(notice)) return;
    reloads.notice_shown = true;
    reloads.notice_loaded(PageReloads::Clock::now());
}

}  // namespace

void recover_page(const framework::AppHandle& app, const std::string& label, webview::ContentProcessEnd why,
                  const std::shared_ptr<PageReloads>& reloads) {
    const auto data = backend::shell_data_dir(app.path());
    auto* window = app.get_window(label);
    // A missing window gives an empty address, which is no notice, so the end is still counted and
    // logged below.
    const std::string shown = window != nullptr ? window->url() : std::string();
    // A page without its process answers nothing, not even the notice's Try
    // again, so the notice is shown again, as often as its process ends.
    if (is_page_stopped_notice(shown)) {
        backend::append_shell_log(data, "[shell] the process of the notice that the page stopped ended (" +
                                            cause(why) + "); showing the notice again");
        // A load already waiting will cover this end too; a second one would break the spacing.
        if (window == nullptr || reloads->notice_pending) return;
        const auto wait = reloads->notice_wait(PageReloads::Clock::now(), kNoticeSpacing);
        if (wait <= PageReloads::Clock::duration::zero()) {
            show_notice(*window, shown, *reloads);
            return;
        }
        reloads->notice_pending = true;
        // Rounding up keeps the timer from being set too short: 0.4 ms becomes 1 ms, not 0. The
        // callback holds weak references and looks the window up by label, since application,
        // counter or window may be gone by then.
        app.run_on_main_thread_after(
            std::chrono::ceil<std::chrono::milliseconds>(wait),
            [weak = app.downgrade(), label, notice = shown, later = std::weak_ptr<PageReloads>(reloads)] {
                auto running = weak.lock();
                auto kept = later.lock();
                if (!running || !kept) return;
                // Cleared before the load so that a later end of the notice can schedule again.
                kept->notice_pending = false;
                if (auto* target = running->get_window(label)) show_notice(*target, notice, *kept);
            });
        return;
    }
    // Only the notice's "Try again" leads from it to the page.
    if (reloads->notice_shown) {
        reloads->notice_shown = false;
        reloads->start_over();
    }
    if (!reloads->take(PageReloads::Clock::now())) {
        backend::append_shell_log(data, "[shell] the page's process ended (" + cause(why) +
                                            ") again right after it was loaded; showing a notice instead of "
                                            "loading it again");
        if (window == nullptr) return;
        const auto& windows = app.context().config.windows;
        const std::string start =
            std::string(framework::kAppOrigin) + "/" + (windows.empty() ? std::string("index.html") : windows.front().page);
        std::string language = "en";
        // Without a PageLanguage state the notice stays English; the text is copied while the
        // temporary lock is still held.
        if (auto* known = app.try_state<PageLanguage>()) language = *known->code.lock();
        // Try again returns to the address the window showed if it is a local page, otherwise to
        // the configured start page.
        show_notice(*window, page_stopped_notice(framework::is_local_page(shown) ? shown : start, language), *reloads);
        return;
    }
    backend::append_shell_log(data, "[shell] the page's process ended (" + cause(why) + "); loading the page again");
    if (window != nullptr) (void)window->reload();
}

}  // namespace quorvel::startup
