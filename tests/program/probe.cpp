// Test instrumentation for the whole program: when QUORVEL_PROBE_SOCKET names
// a Unix socket, every window the framework creates is reported there, and
// the test can run scripts in a window, read its state, take a screenshot of
// it, resize it and close it. One JSON
// object per line each way.
#include "probe.hpp"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "framework/app.hpp"

namespace quorvel::testing {
namespace {

struct Probe {
    GSocketConnection* connection = nullptr;
    GDataInputStream* input = nullptr;
    GOutputStream* output = nullptr;
    std::unique_ptr<framework::AppHandle> app;
};

Probe& probe() {
    static Probe instance;
    return instance;
}

void send(const nlohmann::ordered_json& message) {
    auto& p = probe();
    if (p.output == nullptr) return;
    const std::string line = message.dump() + "\n";
    g_output_stream_write_all(p.output, line.data(), line.size(), nullptr, nullptr, nullptr);
    g_output_stream_flush(p.output, nullptr, nullptr);
}

void read_next();

WebKitWebView* find_web_view(GtkWidget* widget) {
    if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    WebKitWebView* found = nullptr;
    for (GList* item = children; item != nullptr && found == nullptr; item = item->next) {
        found = find_web_view(GTK_WIDGET(item->data));
    }
    g_list_free(children);
    return found;
}

// Saves what the page in the toplevel with this title shows as a PNG, then
// answers `done` with an empty text or the reason it could not. The web view
// draws the snapshot itself, so it matches the page's state at the request.
void save_screenshot(const std::string& title, const std::string& path, std::function<void(std::string)> done) {
    GList* toplevels = gtk_window_list_toplevels();
    WebKitWebView* view = nullptr;
    for (GList* item = toplevels; item != nullptr; item = item->next) {
        auto* candidate = GTK_WINDOW(item->data);
        const char* text = gtk_window_get_title(candidate);
        if (text != nullptr && title == text) view = find_web_view(GTK_WIDGET(candidate));
    }
    g_list_free(toplevels);
    if (view == nullptr) return done("no web view in a window titled " + title);
    struct Pending {
        std::string path;
        std::function<void(std::string)> done;
    };
    webkit_web_view_get_snapshot(
        view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            GError* error = nullptr;
            cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (surface == nullptr) {
                pending->done(error != nullptr ? error->message : "no snapshot");
                if (error != nullptr) g_error_free(error);
                return;
            }
            const cairo_status_t status = cairo_surface_write_to_png(surface, pending->path.c_str());
            cairo_surface_destroy(surface);
            pending->done(status == CAIRO_STATUS_SUCCESS ? std::string() : cairo_status_to_string(status));
        },
        new Pending{path, std::move(done)});
}

// Presses and releases keys in the toplevel with this title, as the keyboard
// does: each entry is a key name ("Tab", "BackSpace") or one character. The
// events go through GTK to the focused web view, so the page sees trusted
// key events with their default actions (focus moves, text input).
std::string press_keys(const std::string& title, const nlohmann::ordered_json& keys) {
    GList* toplevels = gtk_window_list_toplevels();
    GtkWidget* toplevel = nullptr;
    for (GList* item = toplevels; item != nullptr; item = item->next) {
        const char* text = gtk_window_get_title(GTK_WINDOW(item->data));
        if (text != nullptr && title == text) toplevel = GTK_WIDGET(item->data);
    }
    g_list_free(toplevels);
    WebKitWebView* view = toplevel != nullptr ? find_web_view(toplevel) : nullptr;
    GdkWindow* target = toplevel != nullptr ? gtk_widget_get_window(toplevel) : nullptr;
    if (view == nullptr || target == nullptr) return "no web view in a window titled " + title;
    if (!keys.is_array()) return "keys must be a list";
    gtk_widget_grab_focus(GTK_WIDGET(view));
    GdkDisplay* display = gtk_widget_get_display(toplevel);
    GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
    GdkKeymap* keymap = gdk_keymap_get_for_display(display);
    for (const auto& key : keys) {
        if (!key.is_string()) return "each key must be a text";
        const std::string name = key.get<std::string>();
        guint keyval = GDK_KEY_VoidSymbol;
        if (g_utf8_strlen(name.c_str(), -1) == 1) {
            keyval = gdk_unicode_to_keyval(g_utf8_get_char(name.c_str()));
        } else {
            keyval = gdk_keyval_from_name(name.c_str());
        }
        if (keyval == GDK_KEY_VoidSymbol || keyval == 0) return "unknown key " + name;
        guint16 code = 0;
        guint state = 0;
        GdkKeymapKey* entries = nullptr;
        gint count = 0;
        if (gdk_keymap_get_entries_for_keyval(keymap, keyval, &entries, &count) && count > 0) {
            code = static_cast<guint16>(entries[0].keycode);
            if (entries[0].level == 1) state = GDK_SHIFT_MASK;
        }
        g_free(entries);
        for (const GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
            GdkEvent* event = gdk_event_new(type);
            event->key.window = GDK_WINDOW(g_object_ref(target));
            event->key.send_event = TRUE;
            event->key.time = GDK_CURRENT_TIME;
            event->key.state = state;
            event->key.keyval = keyval;
            event->key.hardware_keycode = code;
            event->key.group = 0;
            gdk_event_set_device(event, keyboard);
            gtk_main_do_event(event);
            gdk_event_free(event);
        }
    }
    return {};
}

// Gives the toplevel with this title the size asked for, below the
// program's own smallest size too, as a smaller screen or a larger text
// scale would leave it: the page's layout at that width is what is looked
// at. There is no window manager here to hold the window to its hints.
std::string resize_window(const std::string& title, int width, int height) {
    GList* toplevels = gtk_window_list_toplevels();
    GtkWindow* window = nullptr;
    for (GList* item = toplevels; item != nullptr; item = item->next) {
        const char* text = gtk_window_get_title(GTK_WINDOW(item->data));
        if (text != nullptr && title == text) window = GTK_WINDOW(item->data);
    }
    g_list_free(toplevels);
    if (window == nullptr) return "no window titled " + title;
    GdkGeometry hints{};
    hints.min_width = 1;
    hints.min_height = 1;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_resize(window, width, height);
    return {};
}

void handle(const nlohmann::ordered_json& request) {
    auto& p = probe();
    const auto id = request.value("id", 0);
    const std::string label = request.value("window", std::string("main"));
    webview::Window* window = p.app ? p.app->get_window(label) : nullptr;
    const std::string op = request.value("op", std::string());
    if (window == nullptr) {
        send({{"id", id}, {"ok", false}, {"error", "no window " + label}});
        return;
    }
    if (op == "eval") {
        const auto world = request.value("world", std::string()) == "bridge" ? webview::ScriptWorld::bridge
                                                                             : webview::ScriptWorld::page;
        window->evaluate_script(
            request.value("script", std::string("null")),
            [id](webview::ScriptResult result) {
                if (result.index() == webview::kScriptValue) {
                    send({{"id", id},
                          {"ok", true},
                          {"value", nlohmann::ordered_json::parse(std::get<0>(result), nullptr, false)}});
                } else {
                    send({{"id", id}, {"ok", false}, {"error", std::get<1>(result)}});
                }
            },
            world);
    } else if (op == "state") {
        const auto [width, height] = window->inner_size();
        send({{"id", id},
              {"ok", true},
              {"value",
               {{"title", window->title()},
                {"resizable", window->is_resizable()},
                {"visible", window->is_visible()},
                {"width", width},
                {"height", height},
                {"url", window->url()}}}});
    } else if (op == "navigate") {
        // Answers the address the window reports right after the request.
        if (auto failure = window->navigate(request.value("url", std::string()))) {
            send({{"id", id}, {"ok", false}, {"error", *failure}});
        } else {
            send({{"id", id}, {"ok", true}, {"value", window->url()}});
        }
    } else if (op == "hide") {
        (void)window->hide();
        send({{"id", id}, {"ok", true}, {"value", nullptr}});
    } else if (op == "emit") {
        p.app->emit(request.value("event", std::string()),
                    nlohmann::ordered_json::parse(request.value("payload", nlohmann::ordered_json()).dump()));
        send({{"id", id}, {"ok", true}, {"value", nullptr}});
    } else if (op == "screenshot") {
        save_screenshot(window->title(), request.value("path", std::string()), [id](const std::string& failure) {
            if (failure.empty()) {
                send({{"id", id}, {"ok", true}, {"value", nullptr}});
            } else {
                send({{"id", id}, {"ok", false}, {"error", failure}});
            }
        });
    } else if (op == "resize") {
        const std::string failure =
            resize_window(window->title(), request.value("width", 0), request.value("height", 0));
        if (failure.empty()) {
            send({{"id", id}, {"ok", true}, {"value", nullptr}});
        } else {
            send({{"id", id}, {"ok", false}, {"error", failure}});
        }
    } else if (op == "fault") {
        // A broken invariant met on the event-loop thread, as a command could meet it.
        send({{"id", id}, {"ok", true}, {"value", nullptr}});
        p.app->run_on_main_thread([] { throw std::logic_error("the test probe's fault"); });
    } else if (op == "keys") {
        const std::string failure = press_keys(window->title(), request.value("keys", nlohmann::ordered_json::array()));
        if (failure.empty()) {
            send({{"id", id}, {"ok", true}, {"value", nullptr}});
        } else {
            send({{"id", id}, {"ok", false}, {"error", failure}});
        }
    } else if (op == "close") {
        send({{"id", id}, {"ok", true}, {"value", nullptr}});
        window->close();
    } else {
        send({{"id", id}, {"ok", false}, {"error", "unknown op " + op}});
    }
}

void on_line(GObject* source, GAsyncResult* result, gpointer) {
    gsize length = 0;
    char* line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, &length, nullptr);
    if (line == nullptr) return;  // the test went away
    const auto request = nlohmann::ordered_json::parse(line, nullptr, false);
    g_free(line);
    if (!request.is_discarded()) handle(request);
    read_next();
}

void read_next() {
    g_data_input_stream_read_line_async(probe().input, G_PRIORITY_DEFAULT, nullptr, &on_line, nullptr);
}

bool connect_probe(const char* path) {
    auto& p = probe();
    if (p.connection != nullptr) return true;
    GSocketClient* client = g_socket_client_new();
    GSocketAddress* address = g_unix_socket_address_new(path);
    p.connection = g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, nullptr);
    g_object_unref(address);
    g_object_unref(client);
    if (p.connection == nullptr) return false;
    p.input = g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(p.connection)));
    p.output = g_io_stream_get_output_stream(G_IO_STREAM(p.connection));
    read_next();
    return true;
}

// QUORVEL_TEST_PAGE_RETRY "attempts,delay_ms" shortens the page's start-up
// retries, so a test that waits for the backend-down panel does not wait out
// the page's minute. Written as numbers only: nothing of the text reaches the
// page as script.
std::string page_retry_script() {
    const char* text = std::getenv("QUORVEL_TEST_PAGE_RETRY");
    if (text == nullptr) return {};
    unsigned long attempts = 0;
    unsigned long delay_ms = 0;
    char rest = 0;
    if (std::sscanf(text, "%lu,%lu%c", &attempts, &delay_ms, &rest) != 2) return {};
    return "window.__QUORVEL_RETRY__ = Object.freeze({ attempts: " + std::to_string(attempts) +
           ", delayMs: " + std::to_string(delay_ms) + " });";
}

// QUORVEL_TEST_DOCUMENT_SCRIPT names a file whose script runs at document
// start on the application's pages, before the page's own scripts: tests use
// it to stand in for outside scripts that cannot load here.
std::string test_document_script() {
    const char* path = std::getenv("QUORVEL_TEST_DOCUMENT_SCRIPT");
    if (path == nullptr || *path == '\0') return {};
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path, &contents, &length, nullptr)) {
        std::fprintf(stderr, "probe: cannot read the document script %s\n", path);
        return {};
    }
    std::string script(contents, length);
    g_free(contents);
    return script;
}

}  // namespace

void install_probe() {
    const char* path = std::getenv("QUORVEL_PROBE_SOCKET");
    if (path == nullptr || *path == '\0') return;
    const std::string socket_path = path;
    framework::add_window_created_hook([socket_path](const framework::AppHandle& app, webview::Window& window) {
        if (const std::string retry = page_retry_script(); !retry.empty()) window.add_document_start_script({retry, std::string(framework::kAppOrigin)});
        if (const std::string script = test_document_script(); !script.empty()) {
            window.add_document_start_script({script, std::string(framework::kAppOrigin)});
        }
        if (!connect_probe(socket_path.c_str())) return;
        if (!probe().app) probe().app = std::make_unique<framework::AppHandle>(app);
        send({{"event", "window"}, {"label", window.label()}});
    });
}

}  // namespace quorvel::testing
