#pragma once
// The narrow web-view interface the framework is written against. One
// backend per platform implements it (gtk/ here); nothing above this layer
// touches a toolkit.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quorvel::webview {

struct Rgba {
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};

// Where a script runs: with the page's own scripts, or in the bridge's world,
// the only one that holds the page message channel. Scripts of different
// worlds see the same document but not each other's globals.
enum class ScriptWorld { page, bridge };

// A script run at document start in the main frame: of every page, or only
// of pages on `origin` (scheme://host) when it is given.
struct DocumentScript {
    std::string source;
    std::optional<std::string> origin;
    ScriptWorld world = ScriptWorld::page;
};

// What a window is made from: the options a backend can honour.
struct WindowOptions {
    std::string label;
    std::string url;  // absolute, e.g. quorvel://app/index.html
    std::string title;
    int width = 800, height = 600;
    std::optional<std::pair<int, int>> min_size;
    std::optional<std::pair<int, int>> max_size;
    bool resizable = true, maximizable = true, minimizable = true, closable = true;
    bool decorations = true, visible = true, focus = true, maximized = false, fullscreen = false;
    bool always_on_top = false, skip_taskbar = false;
    std::optional<Rgba> background;
    bool zoom_hotkeys = false;
    bool devtools = false;
    // Scripts run at document start in the main frame.
    std::vector<DocumentScript> document_start_scripts;
    // 16 x 16 RGBA pixels, rows top to bottom; empty for none.
    std::vector<std::uint8_t> icon_rgba;
    int icon_size = 0;
};

// A served answer of the application's own scheme. Its body may be shared
// with later answers: the web view holds a reference while it reads the
// bytes, and never changes them.
struct SchemeResponse {
    int status = 200;
    std::shared_ptr<const std::string> body;
    std::string media_type;
    std::vector<std::pair<std::string, std::string>> headers;
};
using SchemeHandler = std::function<SchemeResponse(const std::string& path)>;
// Answers a request at once when its answer costs nothing to make (its
// bytes are at hand), else nothing. Called on the event-loop thread.
using ReadySchemeHandler = std::function<std::optional<SchemeResponse>(const std::string& path)>;

// A download the page started. On request the handler may replace
// `destination`; it answers whether the download goes on.
struct DownloadRequested {
    std::string url;
    std::filesystem::path destination;
    // The web view first writes the download beside its destination, under
    // the destination's name with this added (WebKitGTK ".wkdownload",
    // WebView2 ".crdownload"): a name chosen for it leaves room for this.
    std::string part_suffix;
};
struct DownloadFinished {
    std::string url;
    std::optional<std::filesystem::path> path;
    bool success = false;
};

// What becomes of a main-frame navigation: the new page replaces the one
// shown, the shown page stays, or the address is fetched as a download while
// the shown page stays.
enum class NavigationChoice { load, keep_page, download };

// Why the process that runs a window's page ended.
enum class ContentProcessEnd { crashed, memory_limit, ended_by_request };

// One page message through the bridge, with the page it came from. Only the
// bridge's world of the top frame can send one.
struct PageMessage {
    std::string body;
    std::string page_url;
};
// Resolves the page's promise with a JSON text (ok=true), or rejects it with
// a plain text.
using PageReply = std::function<void(bool ok, const std::string& json)>;

// A page that wants a new window: a target=_blank link or form, or
// window.open().
struct NewWindowRequest {
    std::string url;
    std::string page_url;  // the page that asked
    bool user_gesture = false;
};

struct WindowCallbacks {
    // A close request; answer true to let the window close.
    std::function<bool()> close_requested;
    std::function<void()> destroyed;
    // A new document replaced the page in the main frame (a navigation that
    // turns into a download, or a fragment change, does not count).
    std::function<void()> page_replaced;
    // The main frame wants to go from `from` to `to`.
    std::function<NavigationChoice(const std::string& from, const std::string& to)> navigation_policy;
    // The process that runs the page ended: the window keeps its last picture
    // and answers nothing until the page is loaded again.
    std::function<void(ContentProcessEnd)> content_process_ended;
    std::function<bool(DownloadRequested&)> download_requested;
    std::function<void(const DownloadFinished&)> download_finished;
    std::function<void(const PageMessage&, PageReply)> page_message;
    // A page that wants a new window; answer true when handled. No second web
    // view is ever made.
    std::function<bool(const NewWindowRequest&)> new_window_requested;
};

// The result of running a script: its JSON value, or an error text.
using ScriptResult = std::variant<std::string, std::string>;
enum ScriptResultIndex { kScriptValue = 0, kScriptError = 1 };

class Window {
public:
    virtual ~Window() = default;
    virtual const std::string& label() const = 0;
    // Each request answers an error text when it fails.
    virtual std::optional<std::string> show() = 0;
    virtual std::optional<std::string> hide() = 0;
    virtual std::optional<std::string> unminimize() = 0;
    virtual std::optional<std::string> set_focus() = 0;
    virtual std::optional<std::string> set_title(const std::string& title) = 0;
    virtual std::optional<std::string> set_resizable(bool resizable) = 0;
    virtual std::string title() const = 0;
    virtual bool is_resizable() const = 0;
    virtual bool is_visible() const = 0;
    virtual std::pair<int, int> inner_size() const = 0;
    virtual std::string url() const = 0;
    virtual std::optional<std::string> navigate(const std::string& url) = 0;
    // Loads the shown document again; also after its process has ended.
    virtual std::optional<std::string> reload() = 0;
    // Runs a script in the main frame; the callback gets its JSON value.
    virtual void evaluate_script(const std::string& script, std::function<void(ScriptResult)> done,
                                 ScriptWorld world = ScriptWorld::page) = 0;
    // Adds a script that runs at document start in the main frame.
    virtual void add_document_start_script(const DocumentScript& script) = 0;
    virtual void close() = 0;
};

// The native open dialog's options.
struct OpenDialogOptions {
    bool directory = false;
    bool multiple = false;
    std::optional<std::string> default_path;
    std::optional<std::string> title;
};

// The platform's event loop and window factory.
class Backend {
public:
    virtual ~Backend() = default;

    // The scheme under which the application's own files are served, and
    // the handlers that answer it. Set before the first window is created.
    // `ready`, when given, is asked first and answers on the event loop;
    // what it leaves goes to `handler`, which may run on a worker thread,
    // several requests at a time.
    virtual void set_app_scheme(const std::string& scheme, SchemeHandler handler, ReadySchemeHandler ready = {}) = 0;
    // Where the web view keeps its data (local storage and the like).
    virtual void set_data_folder(const std::filesystem::path& folder) = 0;

    // What must be done when the platform ends the process on its own, with
    // no way back to the loop (the display connection was lost). Set before
    // run().
    virtual void on_forced_end(std::function<void()> last_words) = 0;

    // Runs the event loop on the calling thread; `ready` runs once first. A
    // request from outside to end the process (SIGTERM, SIGINT, SIGHUP) ends
    // the loop with 128 + the signal's number.
    // Returns the code passed to quit(), or an error text when no loop ran.
    virtual std::variant<int, std::string> run(std::function<void()> ready) = 0;
    // Ends the loop with a code; callable from any thread.
    virtual void quit(int code) = 0;
    // Runs a function on the event-loop thread; callable from any thread.
    virtual void post(std::function<void()> work) = 0;
    // Runs a function on the event-loop thread once `delay` has passed;
    // event-loop thread only. Nothing runs after the loop has ended.
    virtual void post_after(std::chrono::milliseconds delay, std::function<void()> work) = 0;

    virtual std::variant<std::unique_ptr<Window>, std::string> create_window(const WindowOptions& options,
                                                                            WindowCallbacks callbacks) = 0;

    // Shows the native open dialog over `parent` (may be null); `done` gets
    // the chosen paths, none when the user cancelled. Event-loop thread.
    virtual void show_open_dialog(Window* parent, const OpenDialogOptions& options,
                                  std::function<void(std::vector<std::string>)> done) = 0;
};

}  // namespace quorvel::webview
