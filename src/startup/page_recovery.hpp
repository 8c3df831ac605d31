#pragma once
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/app.hpp"
#include "framework/guarded.hpp"

namespace quorvel::startup {

// How often a page is loaded again after its process ended: reloads closer
// than `window` to the one before count towards `limit`. A page that takes
// its process down as soon as it loads is not loaded forever, while one
// that fails now and then always comes back.
struct PageReloadLimit {
    int limit = 3;
    std::chrono::milliseconds window{60000};
};

PageReloadLimit page_reload_limit();
void set_page_reload_limit(const PageReloadLimit& limit);

class PageReloads {
public:
    using Clock = std::chrono::steady_clock;
    explicit PageReloads(PageReloadLimit limit) : limit_(limit) {}
    // Whether the page may be loaded again at `now`; a reload it allows counts.
    bool take(Clock::time_point now);
    // The user loads the page from the notice: what ends after that is not
    // part of the spell that brought the notice up.
    void start_over();

    // How long to wait at `now` before the notice is loaded again after its
    // own process ended: it is loaded at most once per `spacing`, so a web
    // process that cannot start at all does not turn into a loop of starts.
    Clock::duration notice_wait(Clock::time_point now, Clock::duration spacing) const;
    void notice_loaded(Clock::time_point at) { notice_loaded_at_ = at; }

    // Whether the window was last sent to the notice.
    bool notice_shown = false;
    // Whether a load of the notice waits for its turn.
    bool notice_pending = false;

private:
    PageReloadLimit limit_;
    int quick_ = 0;
    std::optional<Clock::time_point> last_;
    std::optional<Clock::time_point> notice_loaded_at_;
};

// The least time between two loads of the notice.
inline constexpr std::chrono::milliseconds kNoticeSpacing{1000};

// The interface language the page last showed (its <html lang> as the
// page's scripts set it, never as its markup has it), which the page's own
// world tells the shell whenever it changes: the notice speaks it once the
// page is gone. A page that ends before it has set one leaves the last.
struct PageLanguage {
    framework::Guarded<std::string> code{std::string("en")};
};
// One of the interface's languages ("en", "id", "ms", "zh-CN"); anything
// else reads as English.
std::string interface_language(std::string_view code);
// The document-start script that tells the shell the page's language, and
// the command it calls.
inline constexpr std::string_view kPageLanguageCommand = "page_language";
std::string page_language_script();
std::unique_ptr<framework::Plugin> page_language_facility();

// The shell's own notice, shown in place of a page it no longer loads by
// itself: a self-contained address (it needs nothing the page's files or the
// page bridge give) that says what happened, in `language`, and loads `page`
// again on the user's word.
std::string page_stopped_notice(const std::string& page, std::string_view language = "en");
bool is_page_stopped_notice(const std::string& url);

// What the shell does when the page of window `label` lost its process: it
// notes it in the shell log and loads the page again while `reloads` allows,
// else shows the notice. A notice that lost its process is shown again, so
// the window never stays without a page that answers.
void recover_page(const framework::AppHandle& app, const std::string& label, webview::ContentProcessEnd why,
                  const std::shared_ptr<PageReloads>& reloads);

}  // namespace quorvel::startup
