#include "platform/file_manager.hpp"

#include <gio/gio.h>

#include "platform/shell_open.hpp"

namespace quorvel::platform {
namespace {

// Asks a running (or activatable) file manager on the session bus to show
// the item. False when there is no bus or no such service.
bool show_items_over_dbus(const std::filesystem::path& file) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        g_clear_error(&error);
        return false;
    }
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    bool shown = false;
    if (uri != nullptr) {
        const gchar* uris[] = {uri, nullptr};
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
            "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, &error);
        shown = reply != nullptr;
        if (reply != nullptr) g_variant_unref(reply);
        g_clear_error(&error);
        g_free(uri);
    }
    g_object_unref(bus);
    return shown;
}

}  // namespace

std::optional<std::string> reveal_in_file_manager(const std::filesystem::path& file) {
    if (show_items_over_dbus(file)) return std::nullopt;
    return open_with_default_handler(file.parent_path().string());
}

}  // namespace quorvel::platform
