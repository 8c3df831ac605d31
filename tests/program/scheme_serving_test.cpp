// The GTK backend's answers for the application's own scheme, in a real web
// view under the X display: what the page sees of an answer, that an answer
// being made (a large file being unpacked) leaves the window's event loop
// free, and that an answer at hand is given on the loop without a worker.
#include <gtest/gtest.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "webview/gtk/gtk_backend.hpp"

namespace quorvel::webview {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kLargeSize = 24 * 1024 * 1024;
// Bounds that only catch a hang: of the whole page, and of a task posted to
// the loop while it is free.
constexpr auto kHang = std::chrono::seconds(100);
constexpr auto kLoopHang = std::chrono::seconds(30);

// Byte i of the large file; the page checks a few of them.
char large_byte(std::size_t i) { return static_cast<char>((i * 131 + i / 7) & 0xff); }

// What happened while the large answer was being made: on which thread it
// was made, and whether the event loop ran a task posted to it meanwhile.
struct WhileMaking {
    std::mutex mutex;
    std::condition_variable changed;
    std::thread::id loop_thread;
    std::optional<std::thread::id> answer_thread;
    bool loop_ran = false;
    bool loop_ran_meanwhile = false;
    // The threads the kept answers were given on by the ready handler, and
    // the paths the worker's handler was asked for.
    std::vector<std::thread::id> ready_threads;
    std::vector<std::string> made;
};
WhileMaking while_making;

std::shared_ptr<const std::string> bytes(std::string text) {
    return std::make_shared<const std::string>(std::move(text));
}

// A body the handler keeps and hands to every request of one path, as the
// app keeps the files it has served: each answer shares it, none may change
// or free it, and the web view lets go of it once read.
constexpr std::size_t kKeptSize = 3 * 1024 * 1024 + 5;
char kept_byte(std::size_t i) { return static_cast<char>((i * 17 + i / 3) & 0xff); }
const std::shared_ptr<const std::string> kept_body = [] {
    std::string body(kKeptSize, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = kept_byte(i);
    return bytes(std::move(body));
}();
const std::string kept_copy = *kept_body;

SchemeResponse answer(const std::string& path) {
    {
        std::lock_guard lock(while_making.mutex);
        while_making.made.push_back(path);
    }
    if (path == "/large.bin") {
        // The answer is not finished until the loop has run a task posted
        // now: made on the loop's own thread, it would wait out the bound.
        {
            std::lock_guard lock(while_making.mutex);
            while_making.answer_thread = std::this_thread::get_id();
        }
        g_idle_add(
            [](gpointer) -> gboolean {
                std::lock_guard lock(while_making.mutex);
                while_making.loop_ran = true;
                while_making.changed.notify_all();
                return G_SOURCE_REMOVE;
            },
            nullptr);
        {
            std::unique_lock lock(while_making.mutex);
            while_making.loop_ran_meanwhile =
                while_making.changed.wait_for(lock, kLoopHang, [] { return while_making.loop_ran; });
        }
        std::string body(kLargeSize, '\0');
        for (std::size_t i = 0; i < body.size(); ++i) body[i] = large_byte(i);
        return {200, bytes(std::move(body)), "application/octet-stream", {}};
    }
    if (path == "/app.js") return {200, bytes("window.appLoaded = true;"), "text/javascript; charset=utf-8", {}};
    if (path == "/style.css") return {200, bytes("body{margin:0}"), "text/css; charset=utf-8", {}};
    if (path.starts_with("/kept/")) return {200, kept_body, "application/octet-stream", {}};
    if (path == "/" || path == "/index.html") {
        return {200, bytes("<!doctype html><html><head><script src=\"/app.js\"></script></head><body>ok</body></html>"),
                "text/html; charset=utf-8", {{"X-Probe", "kept"}}};
    }
    return {404, bytes("missing"), "text/plain", {}};
}

// The kept body is at hand: answered at once. Everything else is left to
// the worker.
std::optional<SchemeResponse> ready_answer(const std::string& path) {
    if (!path.starts_with("/kept/")) return std::nullopt;
    std::lock_guard lock(while_making.mutex);
    while_making.ready_threads.push_back(std::this_thread::get_id());
    return SchemeResponse{200, kept_body, "application/octet-stream", {}};
}

// One run of the loop: the backend, its window, and what the page reported.
struct Session {
    std::unique_ptr<Backend> backend = make_gtk_backend();
    std::unique_ptr<Window> window;
    std::string result = "null";
};

TEST(SchemeServing, AnswersCarryTheirTypeAndBytesWithoutStallingTheLoop) {
    ASSERT_NE(g_getenv("DISPLAY"), nullptr) << "needs an X display";
    Session s;
    s.backend->set_app_scheme("quorvel", &answer, &ready_answer);

    // The page records what it saw of each answer; the large one is asked
    // for once the page is up.
    const std::string script = R"JS((() => {
      // Until the app's page is in, the script runs in the blank first
      // document, where the page's paths mean nothing.
      if (location.protocol !== "quorvel:") return null;
      if (!window.__started) {
        window.__started = true;
        const seen = {};
        const look = (path) => fetch(path).then(async (r) => {
          const body = new Uint8Array(await r.arrayBuffer());
          seen[path] = { status: r.status, type: r.headers.get("content-type"), size: body.length,
                         probe: r.headers.get("x-probe"),
                         sample: [body[0], body[1], body[4096], body[body.length - 1]] };
        });
        Promise.all(["/index.html", "/app.js", "/style.css", "/large.bin", "/nothing", "/kept/1", "/kept/2",
                     "/kept/3"].map(look))
          .then(() => { window.__seen = seen; }, (e) => { window.__seen = { error: String(e) }; });
      }
      return window.__seen ? JSON.stringify(window.__seen) : null;
    })())JS";

    const auto started = Clock::now();
    Session* session = &s;
    const auto outcome = s.backend->run([session, script, started] {
        WindowOptions options;
        options.label = "main";
        options.url = "quorvel://app/index.html";
        options.title = "scheme test";
        auto made = session->backend->create_window(options, {});
        if (auto* error = std::get_if<std::string>(&made)) {
            ADD_FAILURE() << *error;
            session->backend->quit(1);
            return;
        }
        session->window = std::move(std::get<std::unique_ptr<Window>>(made));
        {
            std::lock_guard lock(while_making.mutex);
            while_making.loop_thread = std::this_thread::get_id();
        }
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [session, script, started, poll] {
            if (Clock::now() - started > kHang) {
                session->backend->quit(2);
                return;
            }
            session->window->evaluate_script(script, [session, poll](ScriptResult result) {
                if (result.index() == kScriptValue && std::get<kScriptValue>(result) != "null") {
                    session->result = std::get<kScriptValue>(result);
                }
                // Done once the page has seen every answer and the web view
                // has let go of the kept body it read three times.
                if (!session->result.empty() && session->result != "null" && kept_body.use_count() == 1) {
                    session->backend->quit(0);
                    return;
                }
                g_timeout_add(50, [](gpointer data) -> gboolean {
                    (*static_cast<std::shared_ptr<std::function<void()>>*>(data))->operator()();
                    return G_SOURCE_REMOVE;
                }, new std::shared_ptr<std::function<void()>>(poll));
            });
        };
        (*poll)();
    });
    ASSERT_TRUE(std::holds_alternative<int>(outcome));
    ASSERT_EQ(std::get<int>(outcome), 0) << "the page never reported its answers, or the web view kept "
                                          << kept_body.use_count() - 1 << " references to the kept body: "
                                          << s.result;

    // The page saw every answer with its media type; the large one whole.
    const std::string& seen = s.result;
    EXPECT_NE(seen.find(R"(\"/index.html\":{\"status\":200,\"type\":\"text/html; charset=utf-8\")"),
              std::string::npos) << seen;
    EXPECT_NE(seen.find(R"(\"probe\":\"kept\")"), std::string::npos) << seen;
    EXPECT_NE(seen.find(R"(\"/app.js\":{\"status\":200,\"type\":\"text/javascript; charset=utf-8\")"),
              std::string::npos) << seen;
    EXPECT_NE(seen.find(R"(\"/style.css\":{\"status\":200,\"type\":\"text/css; charset=utf-8\")"),
              std::string::npos) << seen;
    EXPECT_NE(seen.find(R"(\"/nothing\":{\"status\":404,\"type\":\"text/plain\")"), std::string::npos) << seen;
    const auto u = [](char c) { return std::to_string(static_cast<unsigned char>(c)); };
    const std::string large = R"(\"/large.bin\":{\"status\":200,\"type\":\"application/octet-stream\",\"size\":)" +
                              std::to_string(kLargeSize) + R"(,\"probe\":null,\"sample\":[)" + u(large_byte(0)) +
                              "," + u(large_byte(1)) + "," + u(large_byte(4096)) + "," +
                              u(large_byte(kLargeSize - 1)) + "]}";
    EXPECT_NE(seen.find(large), std::string::npos) << seen;
    for (const char* path : {"/kept/1", "/kept/2", "/kept/3"}) {
        const std::string kept = R"(\")" + std::string(path) +
                                 R"(\":{\"status\":200,\"type\":\"application/octet-stream\",\"size\":)" +
                                 std::to_string(kKeptSize) + R"(,\"probe\":null,\"sample\":[)" + u(kept_byte(0)) +
                                 "," + u(kept_byte(1)) + "," + u(kept_byte(4096)) + "," + u(kept_byte(kKeptSize - 1)) +
                                 "]}";
        EXPECT_NE(seen.find(kept), std::string::npos) << path << " in " << seen;
    }
    // Serving the kept body neither changed nor freed it.
    EXPECT_EQ(*kept_body, kept_copy);

    // The large answer was made on another thread while the loop went on.
    std::lock_guard lock(while_making.mutex);
    ASSERT_TRUE(while_making.answer_thread.has_value());
    EXPECT_NE(*while_making.answer_thread, while_making.loop_thread);
    EXPECT_TRUE(while_making.loop_ran_meanwhile) << "the loop ran nothing while the large answer was being made";

    // The kept answers were given on the loop itself, and the worker was
    // never asked for them.
    EXPECT_EQ(while_making.ready_threads,
              std::vector<std::thread::id>(3, while_making.loop_thread));
    for (const auto& path : while_making.made) EXPECT_FALSE(path.starts_with("/kept/")) << path;
    EXPECT_NE(std::find(while_making.made.begin(), while_making.made.end(), "/app.js"), while_making.made.end());
}

}  // namespace
}  // namespace quorvel::webview
