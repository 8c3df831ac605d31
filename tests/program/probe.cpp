// Test instrumentation for the whole program: when QUORVEL_PROBE_SOCKET names
// a Unix socket, every window the framework creates is reported there, and
// the test can run scripts in a window, read its state and close it. One JSON
// object per line each way.
#include "probe.hpp"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>

#include <cstdlib>
#include <memory>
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
        window->evaluate_script(request.value("script", std::string("null")), [id](webview::ScriptResult result) {
            if (result.index() == webview::kScriptValue) {
                send({{"id", id}, {"ok", true}, {"value", nlohmann::ordered_json::parse(std::get<0>(result), nullptr, false)}});
            } else {
                send({{"id", id}, {"ok", false}, {"error", std::get<1>(result)}});
            }
        });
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
    } else if (op == "hide") {
        (void)window->hide();
        send({{"id", id}, {"ok", true}, {"value", nullptr}});
    } else if (op == "emit") {
        p.app->emit(request.value("event", std::string()),
                    nlohmann::ordered_json::parse(request.value("payload", nlohmann::ordered_json()).dump()));
        send({{"id", id}, {"ok", true}, {"value", nullptr}});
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

}  // namespace

void install_probe() {
    const char* path = std::getenv("QUORVEL_PROBE_SOCKET");
    if (path == nullptr || *path == '\0') return;
    const std::string socket_path = path;
    framework::add_window_created_hook([socket_path](const framework::AppHandle& app, webview::Window& window) {
        if (!connect_probe(socket_path.c_str())) return;
        if (!probe().app) probe().app = std::make_unique<framework::AppHandle>(app);
        send({{"event", "window"}, {"label", window.label()}});
    });
}

}  // namespace quorvel::testing
