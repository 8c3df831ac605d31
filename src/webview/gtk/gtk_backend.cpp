/*
 * Implements the window backend on GTK and WebKitGTK: one main loop, windows that each hold a web
 * view, the app's own address scheme, messages from the page, downloads and file dialogs. GTK and
 * the shared web context start with the first window, so scheme, data folder and last words must
 * be set before then. Work from other threads enters through post, and toolkit events reach the
 * program through the callbacks given with each window. Toolkit callbacks carry plain pointers to
 * these objects, so much of the code settles who frees what and which end comes first. A window
 * object can outlive its GTK window, and a download can outlive both.
 */
#include "webview/gtk/gtk_backend.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/plain_text.hpp"
#include "platform/removal.hpp"
#include "webview/gtk/x_errors.hpp"

namespace quorvel::webview {
namespace {

// A view carries its window object under this key, which is how a download, knowing just its view,
// finds the callbacks to use.
constexpr const char* kWindowKey = "quorvel-window";
constexpr const char* kBridgeWorld = "quorvel-bridge";

// The toolkit's name for a script world; none for the page's own.
const char* world_name(ScriptWorld world) { return world == ScriptWorld::bridge ? kBridgeWorld : nullptr; }

// Takes the error over and frees it, so the message is copied first. The fallback serves when
// there is no error or it has no message.
std::string take_gerror(GError* error, const char* fallback) {
    std::string text = error != nullptr && error->message != nullptr ? error->message : fallback;
    if (error != nullptr) g_error_free(error);
    return text;
}

class GtkWindowImpl;

// Signal sources, the scheme handler and posted quits hold a plain pointer to the backend, so it
// must live for as long as the loop can still run them.
class GtkBackend final : public Backend {
public:
    ~GtkBackend() override {
        if (context_ != nullptr) g_object_unref(context_);
        if (loop_ != nullptr) g_main_loop_unref(loop_);
    }

    // The two handlers run on different threads: `ready` on the main loop, where it must be quick,
    // `handler` on a worker, where it may take its time. The scheme name is read once, when the
    // web context is made.
    void set_app_scheme(const std::string& scheme, SchemeHandler handler, ReadySchemeHandler ready) override {
        scheme_ = scheme;
        scheme_handler_ = std::move(handler);
        ready_scheme_handler_ = std::move(ready);
    }
    // Read once, when the web context is made. An empty folder means that nothing of the web views
    // is kept on disk.
    void set_data_folder(const std::filesystem::path& folder) override { data_folder_ = folder; }

    // Passed on once, when GTK starts with the first window; a function set after that is not
    // picked up.
    void on_forced_end(std::function<void()> last_words) override { last_words_ = std::move(last_words); }

    // Blocks until quit. `ready` is posted rather than called, so it runs with the loop already
    // turning and may itself call quit.
    std::variant<int, std::string> run(std::function<void()> ready) override {
        loop_ = g_main_loop_new(nullptr, FALSE);
        // Asked from outside to end (the session ending, a service manager),
        // the program ends as when its last window closes, so what it
        // started is stopped on the way out.
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            // GLib delivers these from the main loop and not from inside the signal handler, so
            // the callback may allocate and post like ordinary code.
            g_unix_signal_add_full(
                G_PRIORITY_DEFAULT, signal,
                [](gpointer data) -> gboolean {
                    const auto* request = static_cast<EndRequest*>(data);
                    // The usual shell code for an end by signal: SIGTERM is 15 and gives 143,
                    // SIGINT is 2 and gives 130.
                    request->backend->quit(128 + request->signal);
                    // Keeps the source, so a second signal during the shutdown is caught here too
                    // instead of killing the program midway.
                    return G_SOURCE_CONTINUE;
                },
                new EndRequest{this, signal}, [](gpointer data) { delete static_cast<EndRequest*>(data); });
        }
        post(std::move(ready));
        g_main_loop_run(loop_);
        return exit_code_.load();
    }

    // Callable from other threads: the code is stored atomically and the loop is stopped by posted
    // work. When called more than once before the loop ends, the last code stored wins.
    void quit(int code) override {
        exit_code_.store(code);
        post([this] {
            if (loop_ != nullptr) g_main_loop_quit(loop_);
        });
    }

    // Can be called from any thread, since GLib guards its source list. The function moves to the
    // heap and belongs to the source, whose destroy notice deletes it whether or not it ran.
    void post(std::function<void()> work) override {
        auto* boxed = new std::function<void()>(std::move(work));
        // Default priority instead of the lower idle one, so posted work is not held back behind
        // redraws.
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }

    void post_after(std::chrono::milliseconds delay, std::function<void()> work) override {
        auto* boxed = new std::function<void()>(std::move(work));
        // The delay is forced into what GLib's unsigned milliseconds can hold: -5 becomes 0, and
        // the upper end is about 49 days. Without the clamp a negative delay would wrap to a huge
        // one.
        g_timeout_add_full(
            G_PRIORITY_DEFAULT, static_cast<guint>(std::clamp<std::chrono::milliseconds::rep>(delay.count(), 0, G_MAXUINT)),
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }

    std::variant<std::unique_ptr<Window>, std::string> create_window(const WindowOptions& options,
                                                                    WindowCallbacks callbacks) override;

    void show_open_dialog(Window* parent, const OpenDialogOptions& options,
                          std::function<void(std::vector<std::string>)> done) override;

    // Made on first use and shared by all windows of this backend.
    WebKitWebContext* web_context();

private:
    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
    static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self);

    // What a signal source needs to know; one is made per signal and deleted together with its
    // source.
    struct EndRequest {
        GtkBackend* backend;
        int signal;
    };

    GMainLoop* loop_ = nullptr;
    // Atomic because quit may store it from another thread while run reads it after the loop.
    std::atomic<int> exit_code_{0};
    std::function<void()> last_words_;
    std::string scheme_;
    SchemeHandler scheme_handler_;
    ReadySchemeHandler ready_scheme_handler_;
    std::filesystem::path data_folder_;
    WebKitWebContext* context_ = nullptr;
    // Set once GTK has started. A failed start leaves it false, so the next create_window tries
    // again.
    bool gtk_ready_ = false;
};

// Wraps one top-level window and its web view. GTK may destroy the window first; the object then
// stays usable, with window_ and view_ null, and its methods answer that the window is closed.
class GtkWindowImpl final : public Window {
public:
    GtkWindowImpl(const WindowOptions& options, WindowCallbacks callbacks, WebKitWebContext* context)
        : label_(options.label), callbacks_(std::move(callbacks)) {
        // Both the content manager and the context can be given to a view just at its
        // construction. The reference made here stays with this object and is released in the
        // destructor, after the view is gone.
        content_ = webkit_user_content_manager_new();
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                             content_, nullptr));
        g_object_set_data(G_OBJECT(view_), kWindowKey, this);
        WebKitSettings* settings = webkit_web_view_get_settings(view_);
        webkit_settings_set_enable_developer_extras(settings, options.devtools ? TRUE : FALSE);
        // Stops scripts from opening windows on their own, without an act of the user.
        webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window_), options.title.c_str());
        gtk_window_set_default_size(GTK_WINDOW(window_), options.width, options.height);
        // GTK reads just the fields whose bit is in the mask. With a minimum alone, the zeroes
        // left in the maximum fields are therefore not taken as a maximum of 0 by 0.
        if (options.min_size || options.max_size) {
            GdkGeometry hints{};
            int mask = 0;
            if (options.min_size) {
                hints.min_width = options.min_size->first;
                hints.min_height = options.min_size->second;
                mask |= GDK_HINT_MIN_SIZE;
            }
            if (options.max_size) {
                hints.max_width = options.max_size->first;
                hints.max_height = options.max_size->second;
                mask |= GDK_HINT_MAX_SIZE;
            }
            gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, static_cast<GdkWindowHints>(mask));
        }
        gtk_window_set_resizable(GTK_WINDOW(window_), options.resizable ? TRUE : FALSE);
        gtk_window_set_decorated(GTK_WINDOW(window_), options.decorations ? TRUE : FALSE);
        gtk_window_set_deletable(GTK_WINDOW(window_), options.closable ? TRUE : FALSE);
        gtk_window_set_keep_above(GTK_WINDOW(window_), options.always_on_top ? TRUE : FALSE);
        gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), options.skip_taskbar ? TRUE : FALSE);
        gtk_window_set_accept_focus(GTK_WINDOW(window_), options.focus ? TRUE : FALSE);
        if (options.background) {
            // Channels go from 0..255 to 0..1, so 128 becomes about 0.502.
            const GdkRGBA colour{options.background->red / 255.0, options.background->green / 255.0,
                                 options.background->blue / 255.0, options.background->alpha / 255.0};
            webkit_web_view_set_background_color(view_, &colour);
            // The window gets the colour as well as the view, so the area behind a view that is
            // see-through or has not painted yet matches. CSS takes the colours as 0..255 but the
            // alpha as 0..1.
            const std::string css = "window { background-color: rgba(" + std::to_string(options.background->red) + "," +
                                    std::to_string(options.background->green) + "," +
                                    std::to_string(options.background->blue) + "," +
                                    platform::fixed_decimal(options.background->alpha / 255.0, 3) + "); }";
            GtkCssProvider* provider = gtk_css_provider_new();
            gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
            gtk_style_context_add_provider(gtk_widget_get_style_context(window_), GTK_STYLE_PROVIDER(provider),
                                           GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
            // The style context holds its own reference to the provider.
            g_object_unref(provider);
        }
        // Four bytes per pixel: a size of 32 needs exactly 4096 bytes. Anything else means no
        // icon, because the pixbuf trusts the size and would read past a shorter buffer.
        if (!options.icon_rgba.empty() && options.icon_size > 0 &&
            options.icon_rgba.size() == static_cast<std::size_t>(options.icon_size * options.icon_size * 4)) {
            // The pixbuf points into this buffer and does not copy it, so the pixels are kept in a
            // member instead of relying on the caller's options. A row is size * 4 bytes, 128 for
            // a size of 32.
            icon_pixels_ = options.icon_rgba;
            GdkPixbuf* icon = gdk_pixbuf_new_from_data(icon_pixels_.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                       options.icon_size, options.icon_size, options.icon_size * 4, nullptr,
                                                       nullptr);
            gtk_window_set_icon(GTK_WINDOW(window_), icon);
            g_object_unref(icon);
        }
        // The window takes over the new view's floating reference, so destroying the window lets
        // go of the view too.
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

        g_signal_connect(window_, "delete-event", G_CALLBACK(&GtkWindowImpl::on_delete), this);
        g_signal_connect(window_, "destroy", G_CALLBACK(&GtkWindowImpl::on_destroy), this);
        g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkWindowImpl::on_decide_policy), this);
        g_signal_connect(view_, "create", G_CALLBACK(&GtkWindowImpl::on_create), this);
        g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&GtkWindowImpl::on_process_terminated), this);
        // The channel exists only in the bridge's world, so neither the page's
        // scripts nor any frame's can post to it.
        if (webkit_user_content_manager_register_script_message_handler_with_reply(content_, "quorvel",
                                                                                   kBridgeWorld)) {
            g_signal_connect(content_, "script-message-with-reply-received::quorvel",
                             G_CALLBACK(&GtkWindowImpl::on_script_message), this);
        }

        // Scripts and the load-changed handler must be in place before the load starts; otherwise
        // the first document would run without the scripts and its commit could go unseen.
        for (const auto& script : options.document_start_scripts) add_document_start_script(script);
        g_signal_connect(view_, "load-changed", G_CALLBACK(&GtkWindowImpl::on_load_changed), this);
        webkit_web_view_load_uri(view_, options.url.c_str());
        if (options.maximized) gtk_window_maximize(GTK_WINDOW(window_));
        if (options.fullscreen) gtk_window_fullscreen(GTK_WINDOW(window_));
        // A window that starts hidden still gets its view marked visible, so the view appears as
        // soon as the window itself is shown.
        if (options.visible) {
            gtk_widget_show_all(window_);
            // Presenting asks for the focus, so it is left out for windows that should not take
            // it.
            if (options.focus) gtk_window_present(GTK_WINDOW(window_));
        } else {
            gtk_widget_show(GTK_WIDGET(view_));
        }
    }

    // Handlers are cut before the window is destroyed, so an end that starts here calls neither
    // on_destroy nor the `destroyed` callback. If GTK destroyed the window earlier, on_destroy has
    // done this part and just the content manager is left.
    ~GtkWindowImpl() override {
        if (window_ != nullptr) {
            g_signal_handlers_disconnect_by_data(window_, this);
            g_signal_handlers_disconnect_by_data(view_, this);
            g_signal_handlers_disconnect_by_data(content_, this);
            gtk_widget_destroy(window_);
        }
        if (content_ != nullptr) g_object_unref(content_);
    }

    const std::string& label() const override { return label_; }

    // Like the other commands of the window, returns nothing on success and an error text once the
    // window is closed.
    std::optional<std::string> show() override {
        if (window_ == nullptr) return std::string("the window is closed");
        gtk_widget_show_all(window_);
        return std::nullopt;
    }
    std::optional<std::string> hide() override {
        if (window_ == nullptr) return std::string("the window is closed");
        gtk_widget_hide(window_);
        return std::nullopt;
    }
    std::optional<std::string> unminimize() override {
        if (window_ == nullptr) return std::string("the window is closed");
        gtk_window_deiconify(GTK_WINDOW(window_));
        return std::nullopt;
    }
    std::optional<std::string> set_focus() override {
        if (window_ == nullptr) return std::string("the window is closed");
        gtk_window_present(GTK_WINDOW(window_));
        return std::nullopt;
    }
    std::optional<std::string> set_title(const std::string& title) override {
        if (window_ == nullptr) return std::string("the window is closed");
        gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
        return std::nullopt;
    }
    std::optional<std::string> set_resizable(bool resizable) override {
        if (window_ == nullptr) return std::string("the window is closed");
        gtk_window_set_resizable(GTK_WINDOW(window_), resizable ? TRUE : FALSE);
        return std::nullopt;
    }
    std::string title() const override {
        if (window_ == nullptr) return {};
        const char* title = gtk_window_get_title(GTK_WINDOW(window_));
        return title != nullptr ? title : "";
    }
    bool is_resizable() const override {
        return window_ != nullptr && gtk_window_get_resizable(GTK_WINDOW(window_)) == TRUE;
    }
    bool is_visible() const override { return window_ != nullptr && gtk_widget_get_visible(window_) == TRUE; }
    // The size of the web view, not of the window with its frame; 0 by 0 once the window is
    // closed.
    std::pair<int, int> inner_size() const override {
        if (window_ == nullptr) return {0, 0};
        return {gtk_widget_get_allocated_width(GTK_WIDGET(view_)), gtk_widget_get_allocated_height(GTK_WIDGET(view_))};
    }
    // Can already name a page that was merely asked for. Decisions that depend on the page really
    // shown use document_url_ instead.
    std::string url() const override {
        if (view_ == nullptr) return {};
        const char* uri = webkit_web_view_get_uri(view_);
        return uri != nullptr ? uri : "";
    }
    std::optional<std::string> navigate(const std::string& target) override {
        if (view_ == nullptr) return std::string("the window is closed");
        webkit_web_view_load_uri(view_, target.c_str());
        return std::nullopt;
    }
    std::optional<std::string> reload() override {
        if (view_ == nullptr) return std::string("the window is closed");
        webkit_web_view_reload(view_);
        return std::nullopt;
    }

    // `done` is called once: at once when the window is closed, otherwise later from the event
    // loop, with the value as JSON or an error text.
    void evaluate_script(const std::string& script, std::function<void(ScriptResult)> done,
                         ScriptWorld world) override {
        if (view_ == nullptr) {
            done(ScriptResult(std::in_place_index<kScriptError>, "the window is closed"));
            return;
        }
        // Crosses the C interface as a plain pointer; the completion callback puts it back into a
        // unique_ptr, so it is freed on both of its ways out.
        auto* boxed = new std::function<void(ScriptResult)>(std::move(done));
        webkit_web_view_evaluate_javascript(
            view_, script.c_str(), static_cast<gssize>(script.size()), world_name(world), nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::function<void(ScriptResult)>> callback(
                    static_cast<std::function<void(ScriptResult)>*>(data));
                GError* error = nullptr;
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
                // A null value means that the script threw or could not be run; the error then
                // holds the reason and take_gerror frees it.
                if (value == nullptr) {
                    (*callback)(ScriptResult(std::in_place_index<kScriptError>, take_gerror(error, "script failed")));
                    return;
                }
                // JSON has no form for undefined or for a function, so a script ending in one of
                // these reports "null" instead of failing.
                std::string json = "null";
                if (!jsc_value_is_undefined(value)) {
                    if (char* text = jsc_value_to_json(value, 0)) {
                        json = text;
                        g_free(text);
                    }
                }
                g_object_unref(value);
                (*callback)(ScriptResult(std::in_place_index<kScriptValue>, json));
            },
            boxed);
    }

    // Affects documents loaded from now on; the one already shown does not run the script.
    void add_document_start_script(const DocumentScript& script) override {
        const std::string pattern = script.origin ? *script.origin + "/*" : std::string();
        const gchar* only_on[] = {pattern.c_str(), nullptr};
        const gchar* const* allow = script.origin ? only_on : nullptr;
        // The toolkit takes no world name for the page's own world.
        const char* world = world_name(script.world);
        // Limited to the top frame, so embedded frames do not get the script, and run before the
        // page's own scripts.
        WebKitUserScript* user_script =
            world != nullptr
                ? webkit_user_script_new_for_world(script.source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, allow, nullptr)
                : webkit_user_script_new(script.source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
        webkit_user_content_manager_add_script(content_, user_script);
        // The content manager holds its own reference to the script.
        webkit_user_script_unref(user_script);
    }

    // Goes through delete-event like a click on the close button, so close_requested may still
    // refuse it.
    void close() override {
        if (window_ != nullptr) gtk_window_close(GTK_WINDOW(window_));
    }

    WindowCallbacks& callbacks() { return callbacks_; }
    // Null once the window is closed; a dialog then opens without an owner.
    GtkWindow* gtk_window() const { return window_ != nullptr ? GTK_WINDOW(window_) : nullptr; }

private:
    // GTK reads TRUE as "handled, keep the window", the reverse of `allow`. Without a
    // close_requested callback the window may close.
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self) {
        auto* window = static_cast<GtkWindowImpl*>(self);
        const bool allow = !window->callbacks_.close_requested || window->callbacks_.close_requested();
        return allow ? FALSE : TRUE;
    }

    // GTK has destroyed the window, whoever asked for it. WebKit may hold the view a little
    // longer, so the handlers pointing here are cut first.
    static void on_destroy(GtkWidget*, gpointer self) {
        auto* window = static_cast<GtkWindowImpl*>(self);
        g_signal_handlers_disconnect_by_data(window->view_, window);
        g_signal_handlers_disconnect_by_data(window->content_, window);
        window->window_ = nullptr;
        window->view_ = nullptr;
        // Called last, with the pointers already null: the callback finds a window that answers as
        // closed, and nothing of the object is read afterwards.
        if (window->callbacks_.destroyed) window->callbacks_.destroyed();
    }

    // Only a committed load replaces the document: a navigation that turns
    // into a download starts but never commits.
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
        auto* window = static_cast<GtkWindowImpl*>(self);
        if (event != WEBKIT_LOAD_COMMITTED) return;
        // Updated before page_replaced, so whatever the callback asks next is judged against the
        // new page.
        window->document_url_ = window->url();
        if (window->callbacks_.page_replaced) window->callbacks_.page_replaced();
    }

    // Runs when the process behind the page is gone while the window stays. Reasons other than the
    // memory limit and an end by request are told as a crash.
    static void on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
        auto* window = static_cast<GtkWindowImpl*>(self);
        if (!window->callbacks_.content_process_ended) return;
        switch (reason) {
            case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
                window->callbacks_.content_process_ended(ContentProcessEnd::memory_limit);
                return;
            case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
                window->callbacks_.content_process_ended(ContentProcessEnd::ended_by_request);
                return;
            default:
                window->callbacks_.content_process_ended(ContentProcessEnd::crashed);
                return;
        }
    }

    // TRUE tells WebKit that the decision has been made here, FALSE leaves it to go ahead by
    // default.
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self) {
        auto* window = static_cast<GtkWindowImpl*>(self);
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            const auto request = window->action_request(
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
            // The policy sees both the page now shown and the address wanted. Without a usable
            // address or without a callback, the navigation simply loads.
            const NavigationChoice choice = request && window->callbacks_.navigation_policy
                                                ? window->callbacks_.navigation_policy(request->page_url, request->url)
                                                : NavigationChoice::load;
            switch (choice) {
                case NavigationChoice::load:
                    return FALSE;
                case NavigationChoice::keep_page:
                    webkit_policy_decision_ignore(decision);
                    return TRUE;
                case NavigationChoice::download:
                    // Decided before any answer arrives, so whatever the
                    // server sends never becomes the page.
                    webkit_policy_decision_download(decision);
                    return TRUE;
            }
            return FALSE;
        }
        // Decisions about a response that has arrived stay with WebKit.
        if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
        // The program is told and may act on the address elsewhere. Ignoring the decision then
        // keeps WebKit from going on to "create", which would ask a second time.
        window->ask_new_window(
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    // Reached when a page opens a window without a policy decision first. The request is passed on
    // the same way, and null refuses the view.
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
        static_cast<GtkWindowImpl*>(self)->ask_new_window(action);
        return nullptr;  // never a second web view
    }

    // Nothing when the action carries no address. The page recorded is the document shown, not the
    // one being loaded, so the receiver knows who asked.
    std::optional<NewWindowRequest> action_request(WebKitNavigationAction* action) const {
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
        if (uri == nullptr) return std::nullopt;
        return NewWindowRequest{uri, document_url_, webkit_navigation_action_is_user_gesture(action) == TRUE};
    }

    // Without a callback the request is dropped and no window opens.
    void ask_new_window(WebKitNavigationAction* action) {
        const auto request = action_request(action);
        if (request && callbacks_.new_window_requested) callbacks_.new_window_requested(*request);
    }

    // One script context for every answer, made on the event-loop thread and
    // kept for the life of the process. A context per answer built and tore
    // down a whole script engine each time, and the teardown now and then
    // failed inside the engine's allocator and ended the process.
    static JSCContext* reply_context() {
        static JSCContext* context = jsc_context_new();
        return context;
    }

    static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                      gpointer self) {
        auto* window = static_cast<GtkWindowImpl*>(self);
        // FALSE leaves the message unhandled; TRUE below promises an answer, which may come after
        // this handler has returned.
        if (!window->callbacks_.page_message) return FALSE;
        PageMessage message;
        // The body is JSON text, so a page that posts the string hi is seen here as "hi" with its
        // quotes. A value without a JSON form leaves the body empty.
        if (char* json = jsc_value_to_json(value, 0)) {
            message.body = json;
            g_free(json);
        }
        // The toolkit does not say which frame sent a message, and need not:
        // the channel lives in the bridge's world, where only the top frame
        // of the app's own pages runs a script.
        message.page_url = window->document_url_;
        window->callbacks_.page_message(message, page_reply(reply));
        return TRUE;
    }

    // The answer function holds one reference to the reply; the last copy of
    // it gives the reference back, answered or not (WebKit then settles an
    // unanswered call with no value).
    static PageReply page_reply(WebKitScriptMessageReply* reply) {
        // Not copyable, since each copy would release the one reference again. The answer function
        // must be copyable, so its copies share one Held.
        struct Held {
            explicit Held(WebKitScriptMessageReply* held) : reply(webkit_script_message_reply_ref(held)) {}
            Held(const Held&) = delete;
            Held& operator=(const Held&) = delete;
            WebKitScriptMessageReply* reply;
            bool answered = false;
            ~Held() {
                // Copies may die on a worker thread; the reply belongs to the
                // event loop.
                g_main_context_invoke(
                    nullptr,
                    [](gpointer data) -> gboolean {
                        webkit_script_message_reply_unref(static_cast<WebKitScriptMessageReply*>(data));
                        return G_SOURCE_REMOVE;
                    },
                    reply);
            }
        };
        auto held = std::make_shared<Held>(reply);
        return [held](bool ok, const std::string& text) {
            // The first answer counts and later ones are ignored. The flag is a plain bool and the
            // answers use the script engine, so answering belongs on the event-loop thread; just
            // the release may start elsewhere.
            if (held->answered) return;
            held->answered = true;
            if (ok) {
                // The answer travels as JSON text: handing over an object
                // would lose the order of its keys on the way.
                JSCValue* result = jsc_value_new_string(reply_context(), text.c_str());
                webkit_script_message_reply_return_value(held->reply, result);
                g_object_unref(result);
            } else {
                // The toolkit takes a C string: a NUL would cut the text.
                std::string shown;
                // Each NUL becomes the replacement character, so "a", NUL, "b" reaches the page as
                // three characters instead of a lone "a".
                for (const char c : text) shown += c == '\0' ? std::string("\uFFFD") : std::string(1, c);
                webkit_script_message_reply_return_error_message(held->reply, shown.c_str());
            }
        };
    }

    std::string label_;
    WindowCallbacks callbacks_;
    // window_ and view_ become null together in on_destroy, so a check of either tells whether the
    // window is closed.
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    // Held by an own reference, so it stays valid when GTK has already destroyed the view.
    WebKitUserContentManager* content_ = nullptr;
    // Backs the window icon, which points into it; it must not be changed or resized while the
    // window exists.
    std::vector<std::uint8_t> icon_pixels_;
    // The address of the document the main frame shows. The view's own
    // address turns to a requested one as soon as a load is asked for, before
    // anything replaces the page.
    std::string document_url_;
};

// Made once and returned to each later window, so all of them share cookies, storage and the
// registered scheme. Later changes of scheme name or data folder do not reach it.
WebKitWebContext* GtkBackend::web_context() {
    if (context_ != nullptr) return context_;
    WebKitWebsiteDataManager* manager = nullptr;
    if (!data_folder_.empty()) {
        // The cache sits inside the data folder, so "/home/u/x" gets "/home/u/x/cache".
        const std::string data = data_folder_.string();
        const std::string cache = (data_folder_ / "cache").string();
        manager = webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory",
                                                  cache.c_str(), nullptr);
    } else {
        // Without a folder the data lives in memory and is gone when the program ends.
        manager = webkit_website_data_manager_new_ephemeral();
    }
    context_ = webkit_web_context_new_with_website_data_manager(manager);
    // The context holds its own reference to the manager.
    g_object_unref(manager);
    if (!scheme_.empty()) {
        webkit_web_context_register_uri_scheme(context_, scheme_.c_str(), &GtkBackend::on_scheme_request, this,
                                               nullptr);
        // Secure makes the app's pages count as a secure context, which many web features demand.
        // CORS-enabled lets scripts send cross-origin requests to the scheme under the usual CORS
        // rules.
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme_.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme_.c_str());
    }
    // Downloads are announced on the context, not on a view, so one handler serves all windows and
    // has to find out which one a download belongs to.
    g_signal_connect(context_, "download-started", G_CALLBACK(&GtkBackend::on_download_started), this);
    return context_;
}

// Hands `answer` to the web view as the answer to `request`. The stream
// holds a reference to the body, not a copy, and lets go of it when the web
// view is done: a body kept for later answers stays with its other holders.
void finish_scheme_request(WebKitURISchemeRequest* request, SchemeResponse& answer) {
    using Held = std::shared_ptr<const std::string>;
    // A missing body becomes an empty one, so the stream has something to read from. The pointer
    // is moved out, which leaves the answer without its body.
    auto* held = new Held(answer.body != nullptr ? std::move(answer.body) : std::make_shared<const std::string>());
    // The boxed pointer keeps the text alive for as long as the bytes are in use; the free
    // function deletes the box when the last user lets go.
    GBytes* bytes = g_bytes_new_with_free_func((*held)->data(), (*held)->size(),
                                               [](gpointer data) { delete static_cast<Held*>(data); }, held);
    const auto size = static_cast<gint64>(g_bytes_get_size(bytes));
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    // The stream has its own reference to the bytes; the size was read before this one is given
    // up.
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (!answer.media_type.empty()) {
        // The web view keeps the response's type for itself; the page
        // sees only the headers.
        webkit_uri_scheme_response_set_content_type(response, answer.media_type.c_str());
        soup_message_headers_replace(headers, "Content-Type", answer.media_type.c_str());
    }
    // Appended, not replaced, so a name that occurs twice is sent twice.
    for (const auto& [name, value] : answer.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response);
    // The request keeps what it still needs of response and stream, so these references can go
    // although sending may not be done.
    g_object_unref(response);
    g_object_unref(stream);
}

// An answer whose bytes are at hand is given at once, here on the main loop.
// Making one can mean unpacking a large file, so that is done on a worker
// thread, and the request is finished back on the main loop, where it began.
void GtkBackend::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
    // Holds all that the worker touches: a copy of the handler, the path and room for the answer.
    // The worker therefore reads nothing of the backend, which belongs to the main loop.
    struct Job {
        SchemeHandler handler;
        std::string path;
        SchemeResponse answer;
    };
    auto* backend = static_cast<GtkBackend*>(self);
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    std::string path = raw_path != nullptr ? raw_path : "/";
    if (backend->ready_scheme_handler_) {
        // Stays empty when the bytes are not at hand, and the request then goes on to the worker.
        std::optional<SchemeResponse> ready;
        try {
            ready = backend->ready_scheme_handler_(path);
        } catch (...) {
            // Nothing thrown may end the main loop: the worker tries again.
            ready.reset();
        }
        if (ready) {
            finish_scheme_request(request, *ready);
            return;
        }
    }
    auto* job = new Job{backend->scheme_handler_, std::move(path), {}};
    // With the request as its source object, the task keeps it alive until it is answered. The
    // callback runs in the main context the task was made in, which brings the answer back to the
    // main loop.
    GTask* task = g_task_new(
        request, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer) {
            // Runs after the worker has returned, so the job is no longer shared; the task deletes
            // it afterwards.
            SchemeResponse& answer = static_cast<Job*>(g_task_get_task_data(G_TASK(result)))->answer;
            finish_scheme_request(WEBKIT_URI_SCHEME_REQUEST(source), answer);
        },
        nullptr);
    g_task_set_task_data(task, job, [](gpointer data) { delete static_cast<Job*>(data); });
    g_task_run_in_thread(task, [](GTask* running, gpointer, gpointer data, GCancellable*) {
        auto* work = static_cast<Job*>(data);
        try {
            // Without a handler the page gets a 404, whose null body finish_scheme_request turns
            // into an empty one.
            work->answer = work->handler ? work->handler(work->path) : SchemeResponse{404, {}, "text/plain", {}};
        } catch (...) {
            // A fault here must not end the worker; the page gets a plain error.
            work->answer = SchemeResponse{500, std::make_shared<const std::string>("the file could not be served"),
                                          "text/plain; charset=utf-8", {}};
        }
        // Signals just that the job is done; the value is not read, as errors travel as status
        // codes inside the answer.
        g_task_return_boolean(running, TRUE);
    });
    // The running task has its own reference, so it goes on after this one is dropped.
    g_object_unref(task);
}

// What the shell knows of one download. It carries its own copies of the
// window's download callbacks: a download can outlive its window.
struct DownloadState {
    std::function<bool(DownloadRequested&)> requested;
    std::function<void(const DownloadFinished&)> finished;
    std::string url;
    // Set once a path has been given to the engine, so the cleanup never touches a path that was
    // merely proposed.
    std::optional<std::filesystem::path> destination;
    bool created = false;   // the engine made the file at the destination
    bool failed = false;
    bool reported = false;  // the shell has told of its end
};

// WebKitGTK writes a download under its destination's name with this added,
// and renames it when done.
constexpr const char* kPartSuffix = ".wkdownload";

// Settles the place before it returns: TRUE tells the engine on each path that no default choice
// is needed.
gboolean on_decide_destination(WebKitDownload* item, gchar* suggested, gpointer data) {
    auto* current = static_cast<DownloadState*>(data);
    // Null when the desktop has no download folder set up; "Downloads" in the home folder then
    // stands in.
    const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    const std::filesystem::path folder =
        downloads != nullptr ? downloads : (std::filesystem::path(g_get_home_dir()) / "Downloads");
    // Without a suggested name the destination has none: the handler names it.
    DownloadRequested requested{current->url, folder / (suggested != nullptr ? suggested : ""), kPartSuffix};
    // The callback may change the destination in `requested` or refuse by returning false. A
    // cancelled download comes back through the "failed" signal, so its end is still told, as
    // unsuccessful.
    if (current->requested && !current->requested(requested)) {
        webkit_download_cancel(item);
        return TRUE;
    }
    if (gchar* uri = g_filename_to_uri(requested.destination.c_str(), nullptr, nullptr)) {
        webkit_download_set_destination(item, uri);
        g_free(uri);
        current->destination = requested.destination;
    }
    return TRUE;
}

// Tells a file the engine made from one that was there before; the cleanup removes just the
// former.
void on_created_destination(WebKitDownload*, gchar*, gpointer data) { static_cast<DownloadState*>(data)->created = true; }

// Merely noted, because "finished" follows a failure as well and the end should be told once, from
// there.
void on_download_failed(WebKitDownload*, GError*, gpointer data) { static_cast<DownloadState*>(data)->failed = true; }

// Comes after success and failure alike. `reported` is set first, so the later release of the
// download does not tell of a second end.
void on_download_finished(WebKitDownload* item, gpointer data) {
    auto* current = static_cast<DownloadState*>(data);
    current->reported = true;
    DownloadFinished finished{current->url, std::nullopt, !current->failed};
    // The file URI is turned back into a path. A destination that is not a file URI is taken as
    // the path itself, and without a destination the path stays empty.
    if (const char* destination = webkit_download_get_destination(item)) {
        if (gchar* path = g_filename_from_uri(destination, nullptr, nullptr)) {
            finished.path = std::filesystem::path(path);
            g_free(path);
        } else {
            finished.path = std::filesystem::path(destination);
        }
    }
    if (current->finished) current->finished(finished);
}

// The engine lets go of a download it never ended when the process that
// fetched it dies: no "failed" and no "finished" come. The download then
// ends here as failed, and what the engine left under its name goes: the
// part file, and the empty file that held the name.
void end_download_let_go(DownloadState* current) {
    if (current->destination) {
        // The suffix goes after the whole name, extension included: "a.zip" gives
        // "a.zip.wkdownload".
        auto part = current->destination->native();
        part += kPartSuffix;
        (void)platform::remove_own_entry(part);
        if (current->created) (void)platform::remove_empty_file(*current->destination);
    }
    // Told from the main loop, not from inside the engine's own release.
    struct Ending {
        std::function<void(const DownloadFinished&)> tell;
        DownloadFinished finished;
    };
    // Takes copies, since the state is deleted as soon as this function returns, before the loop
    // gets round to telling.
    auto* ending = new Ending{current->finished, {current->url, current->destination, false}};
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) {
            const auto* told = static_cast<Ending*>(data);
            if (told->tell) told->tell(told->finished);
            return G_SOURCE_REMOVE;
        },
        ending, [](gpointer data) { delete static_cast<Ending*>(data); });
}

void GtkBackend::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    WebKitWebView* view = webkit_download_get_web_view(download);
    auto* window = view != nullptr ? static_cast<GtkWindowImpl*>(g_object_get_data(G_OBJECT(view), kWindowKey))
                                   : nullptr;
    // A download without a view, or from a view without a window object, has no callbacks to ask
    // and is left to the engine's defaults.
    if (window == nullptr) return;
    auto* state = new DownloadState{window->callbacks().download_requested, window->callbacks().download_finished};
    if (WebKitURIRequest* request = webkit_download_get_request(download)) {
        if (const char* uri = webkit_uri_request_get_uri(request)) state->url = uri;
    }
    // Ties the state to the download object: the signal handlers below may use the plain pointer,
    // and the notice runs when the engine releases the download. If no end was reported by then,
    // it is made up for here, before the delete.
    g_object_set_data_full(G_OBJECT(download), "quorvel-download", state, [](gpointer data) {
        auto* current = static_cast<DownloadState*>(data);
        if (!current->reported) end_download_let_go(current);
        delete current;
    });
    g_signal_connect(download, "decide-destination", G_CALLBACK(&on_decide_destination), state);
    g_signal_connect(download, "created-destination", G_CALLBACK(&on_created_destination), state);
    g_signal_connect(download, "failed", G_CALLBACK(&on_download_failed), state);
    g_signal_connect(download, "finished", G_CALLBACK(&on_download_finished), state);
}

// Gives the window or the text of why there is none. GTK is started here and not in run, so a
// program without a window never needs a display.
std::variant<std::unique_ptr<Window>, std::string> GtkBackend::create_window(const WindowOptions& options,
                                                                            WindowCallbacks callbacks) {
    if (!gtk_ready_) {
        // The checking form returns FALSE where gtk_init would end the process, so a missing
        // display becomes an error text the caller can show.
        if (gtk_init_check(nullptr, nullptr) == FALSE) {
            // Names the display that was tried: the one from the command line, else the DISPLAY
            // variable, else nothing. For window "main" and ":0" the text ends in "cannot open
            // display: :0".
            const char* display = gdk_get_display_arg_name();
            if (display == nullptr) display = g_getenv("DISPLAY");
            return std::string("failed to create window `") + options.label + "`: cannot open display: " +
                   (display != nullptr ? display : "");
        }
        // Reached once, after the first successful start, so the two handlers below are not
        // installed again for later windows.
        gtk_ready_ = true;
        survive_errors_of_gone_windows();
        say_last_words_when_the_display_is_lost(last_words_);
    }
    return std::unique_ptr<Window>(std::make_unique<GtkWindowImpl>(options, std::move(callbacks), web_context()));
}

// Returns at once; the choice comes later through `done`, as a list that is empty when the user
// cancels. Without a started GTK the empty list is given straight away.
void GtkBackend::show_open_dialog(Window* parent, const OpenDialogOptions& options,
                                  std::function<void(std::vector<std::string>)> done) {
    if (!gtk_ready_) {
        done({});
        return;
    }
    // The cast holds because create_window makes no other kind of window, so `parent` must come
    // from this backend.
    GtkWindow* owner = parent != nullptr ? static_cast<GtkWindowImpl*>(parent)->gtk_window() : nullptr;
    const std::string title = options.title.value_or(options.directory ? "Select folder" : "Open");
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title.c_str(), owner,
        options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, options.multiple ? TRUE : FALSE);
    // A folder is opened itself; any other path is taken as a file to select in its folder. The
    // overload with an error code keeps an unreadable path from throwing and treats it as not a
    // folder.
    if (options.default_path && !options.default_path->empty()) {
        std::error_code error;
        if (std::filesystem::is_directory(*options.default_path, error)) {
            gtk_file_chooser_set_current_folder(chooser, options.default_path->c_str());
        } else {
            gtk_file_chooser_set_filename(chooser, options.default_path->c_str());
        }
    }
    // Owned by the response handler from here on. It runs once, since the dialog is released in
    // it.
    auto* boxed = new std::function<void(std::vector<std::string>)>(std::move(done));
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* native, gint response, gpointer data) {
                         std::unique_ptr<std::function<void(std::vector<std::string>)>> callback(
                             static_cast<std::function<void(std::vector<std::string>)>*>(data));
                         std::vector<std::string> chosen;
                         if (response == GTK_RESPONSE_ACCEPT) {
                             // Both the list and the names in it belong to the caller, so each
                             // name is freed after it is copied and the list itself afterwards.
                             GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(native));
                             for (GSList* item = files; item != nullptr; item = item->next) {
                                 chosen.emplace_back(static_cast<char*>(item->data));
                                 g_free(item->data);
                             }
                             g_slist_free(files);
                         }
                         // Gives back the reference from the dialog's creation, as the toolkit
                         // does not own native dialogs. It comes before the callback, so this
                         // dialog is let go of before the program acts on the choice.
                         g_object_unref(native);
                         (*callback)(std::move(chosen));
                     }),
                     boxed);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

// Touches neither GTK nor the display yet, so it succeeds on a machine without one; the first
// create_window finds out.
std::unique_ptr<Backend> make_gtk_backend() { return std::make_unique<GtkBackend>(); }

}  // namespace quorvel::webview

