/*
 * Checks the decisions around the main window: what a navigation turns into, how often the page
 * may be reloaded, and what the notice about a stopped page contains. The reload tests hand
 * PageReloads made-up time points, so nothing sleeps and a boundary such as exactly 60 s can be
 * hit. Calls on one PageReloads build on each other: take() uses up the limit, start_over() gives
 * it back, and notice_loaded() sets the moment notice_wait() measures from. The notice tests undo
 * the percent-encoding first and then search the HTML inside.
 */
#include "startup/main_window.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "startup/page_recovery.hpp"

namespace quorvel::startup {
namespace {

using webview::NavigationChoice;

// A download needs both halves: the current page is the app's own, with or without a fragment, and
// the target has the backend's exact scheme, host and port. The port is compared whole: 473910
// begins with 47391 and 4739 is the start of it, yet both load. A path or query after the port is
// optional.
TEST(MainWindowNavigation, TheAppsPageNeverGivesWayToTheBackend) {
    const std::string app = "quorvel://app/index.html";
    struct Case {
        std::string from, to;
        NavigationChoice expected;
    };
    const std::vector<Case> cases = {
        {app, "http://127.0.0.1:47391/api/sessions/a/clips/0/download?title=x", NavigationChoice::download},
        {app, "http://127.0.0.1:47391", NavigationChoice::download},
        {app, "http://127.0.0.1:47391?x=1", NavigationChoice::download},
        {app + "#library", "http://127.0.0.1:47391/api/support/bundle", NavigationChoice::download},
        // Other places are another rule's business.
        {app, "http://127.0.0.1:473910/api", NavigationChoice::load},
        {app, "http://127.0.0.1:4739/api", NavigationChoice::load},
        {app, "http://localhost:47391/api", NavigationChoice::load},
        {app, "https://127.0.0.1:47391/api", NavigationChoice::load},
        {app, "quorvel://app/index.html#update-helper", NavigationChoice::load},
        {app, "https://example.com/", NavigationChoice::load},
        // Only the app's own page is kept.
        {"https://example.com/", "http://127.0.0.1:47391/api/health", NavigationChoice::load},
        {"", "http://127.0.0.1:47391/", NavigationChoice::load},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(main_window_navigation(c.from, c.to), c.expected) << c.from << " -> " << c.to;
    }
}

// With 3 reloads per 60 s, a reload belongs to the spell when it comes less than 60 s after the
// last allowed one. Exactly 60 s resets the count, as from 2 to 62 s. In the third case 0, 50 and
// 100 s make one spell because each gap is 50 s. The refusal at 120 s does not move the window:
// 161 s is allowed, being 61 s after 100 although only 41 s after 120.
TEST(PageReloads, QuickReloadsCountTowardsTheLimitAndASpellWithoutEndsResetsThem) {
    using std::chrono::seconds;
    const PageReloads::Clock::time_point start{};
    struct Step {
        seconds at;
        bool allowed;
    };
    const std::vector<std::pair<std::string, std::vector<Step>>> cases = {
        {"three quick ones, the fourth refused",
         {{seconds(0), true}, {seconds(1), true}, {seconds(2), true}, {seconds(3), false}, {seconds(4), false}}},
        {"a minute after the last reload counts afresh",
         {{seconds(0), true}, {seconds(1), true}, {seconds(2), true}, {seconds(62), true}, {seconds(63), true}}},
        {"the window runs from the last allowed reload",
         {{seconds(0), true}, {seconds(50), true}, {seconds(100), true}, {seconds(120), false}, {seconds(161), true}}},
    };
    for (const auto& [name, steps] : cases) {
        PageReloads reloads(PageReloadLimit{3, std::chrono::milliseconds(60000)});
        for (const auto& step : steps) {
            EXPECT_EQ(reloads.take(start + step.at), step.allowed) << name << " at " << step.at.count() << " s";
        }
    }
}

// The user's "Try again" on the notice starts the count over: the ends that
// follow are not part of the spell that brought the notice up.
TEST(PageReloads, StartingOverCountsAfresh) {
    using std::chrono::seconds;
    const PageReloads::Clock::time_point start{};
    PageReloads reloads(PageReloadLimit{3, std::chrono::milliseconds(60000)});
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(reloads.take(start + seconds(i)));
    EXPECT_FALSE(reloads.take(start + seconds(3)));
    // Without this call the reload at 4 s would be refused like the one at 3 s, both being within
    // 60 s of the one at 2 s. After it, 4, 5 and 6 s pass again.
    reloads.start_over();
    for (int i = 4; i < 7; ++i) EXPECT_TRUE(reloads.take(start + seconds(i))) << i;
    EXPECT_FALSE(reloads.take(start + seconds(7)));
}

// The notice whose own process ended is loaded again, but never sooner than
// a spacing after its last load: a web process that cannot start at all must
// not become a loop of process starts.
TEST(PageReloads, TheNoticeIsLoadedAgainAtMostOncePerSpacing) {
    using std::chrono::milliseconds;
    const PageReloads::Clock::time_point start{std::chrono::hours(1)};
    struct Case {
        std::string name;
        std::optional<milliseconds> loaded;  // before `start`
        milliseconds wait;
    };
    const std::vector<Case> cases = {
        {"never loaded", std::nullopt, milliseconds(0)},
        {"loaded a moment ago", milliseconds(200), milliseconds(800)},
        {"loaded just now", milliseconds(0), milliseconds(1000)},
        {"loaded a spacing ago", milliseconds(1000), milliseconds(0)},
        {"loaded long ago", milliseconds(5000), milliseconds(0)},
    };
    for (const auto& c : cases) {
        PageReloads reloads(PageReloadLimit{});
        if (c.loaded) reloads.notice_loaded(start - *c.loaded);
        // The wait is the spacing minus the time since the last load, never below zero: 1000 - 200
        // gives 800 ms, while a load 5000 ms ago gives 0 and not -4000.
        EXPECT_EQ(reloads.notice_wait(start, milliseconds(1000)), c.wait) << c.name;
    }
}

// Turns each %XX into one byte and copies the rest. The bound on i + 2 leaves an escape cut off at
// the end as plain text; the extra step of 2 plus the loop's own passes all three characters.
std::string percent_decoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The page's address, with whatever its route holds, goes into the notice's
// script only as a string: it can neither end the script nor the address.
TEST(PageStoppedNotice, CarriesThePageOnlyAsAString) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"quorvel://app/index.html", R"("quorvel://app/index.html")"},
        {"quorvel://app/index.html#library", R"("quorvel://app/index.html#library")"},
        {"quorvel://app/#x</script><script>alert(1)</script>\"%41 é",
         R"("quorvel://app/#x\u003c/script>\u003cscript>alert(1)\u003c/script>\"%41 é")"},
    };
    for (const auto& [page, literal] : cases) {
        const auto notice = page_stopped_notice(page);
        EXPECT_TRUE(is_page_stopped_notice(notice)) << page;
        const std::string prefix = "data:text/html;charset=utf-8,";
        ASSERT_TRUE(notice.starts_with(prefix)) << page;
        // These characters must be percent-encoded in the address. A raw # would start its
        // fragment and cut the document off there.
        EXPECT_EQ(notice.find_first_of(" #?\"<>'", prefix.size()), std::string::npos) << page;
        const auto html = percent_decoded(notice.substr(prefix.size()));
        // The literal must come back unchanged after one decoding. The page's own %41 survives
        // only if its percent sign was encoded as %25; otherwise it would return as the letter A.
        EXPECT_NE(html.find("location.assign(" + literal + ")"), std::string::npos) << html;
        // One script element: the page's text opened none.
        EXPECT_EQ(html.find("<script>"), html.rfind("<script>")) << html;
        EXPECT_EQ(html.find("</script>"), html.rfind("</script>")) << html;
    }
    EXPECT_FALSE(is_page_stopped_notice("quorvel://app/index.html"));
    EXPECT_FALSE(is_page_stopped_notice(""));
}

// The notice speaks the interface's language, the one the page last showed;
// a language the interface does not have reads as English.
TEST(PageStoppedNotice, SpeaksTheInterfaceLanguage) {
    struct Case {
        std::string language;
        std::string lang;
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases = {
        {"en", "en", {"Quorvel's window stopped working", "ended several times in a row", ">Try again<"}},
        {"id", "id", {"Jendela Quorvel berhenti bekerja", "beberapa kali berturut-turut", ">Coba lagi<"}},
        {"ms", "ms", {"Tetingkap Quorvel berhenti berfungsi", "beberapa kali berturut-turut", ">Cuba lagi<"}},
        {"zh-CN", "zh-CN", {"Quorvel 窗口已停止工作", "连续多次意外结束", ">重试<"}},
        {"fr", "en", {"Quorvel's window stopped working", ">Try again<"}},
        {"", "en", {"Quorvel's window stopped working"}},
    };
    for (const auto& c : cases) {
        const auto notice = page_stopped_notice("quorvel://app/index.html", c.language);
        const auto html = percent_decoded(notice.substr(std::string("data:text/html;charset=utf-8,").size()));
        EXPECT_NE(html.find("<html lang=\"" + c.lang + "\">"), std::string::npos) << c.language;
        for (const auto& text : c.texts) EXPECT_NE(html.find(text), std::string::npos) << c.language << ": " << text;
        // Ties the notice to interface_language(): both must settle on the same language, so fr
        // gives en in each.
        EXPECT_EQ(interface_language(c.language), c.lang);
    }
}

}  // namespace
}  // namespace quorvel::startup
