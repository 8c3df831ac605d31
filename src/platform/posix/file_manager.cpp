#include "platform/file_manager.hpp"

#include <gio/gio.h>

#include "platform/shell_open.hpp"

namespace quorvel::platform {
namespace {

// How long the file manager may take to answer before its folder is opened
// instead.
constexpr int kShowItemsTimeoutMs = 3000;

void on_show_items_answered(GObject* bus, GAsyncResult* result, gpointer folder_pointer) {
    auto* folder = static_cast<std::string*>(folder_pointer);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (reply != nullptr) {
        g_variant_unref(reply);
    } else {
        g_error_free(error);
        // The page has its answer already; a folder that cannot be opened
        // either has no one left to tell.
        (void)open_with_default_handler(*folder);
    }
    delete folder;
}

}  // namespace

// The file manager's ShowItems goes out without waiting for its answer: a
// slow or hung file manager must not hold the window. Its answer arrives on
// the calling thread's event loop, where a refusal opens the folder instead.
std::optional<std::string> reveal_in_file_manager(const std::filesystem::path& file) {
    const std::string folder = file.parent_path().string();
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return open_with_default_handler(folder);
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    if (uri == nullptr) {
        g_object_unref(bus);
        return open_with_default_handler(folder);
    }
    const gchar* uris[] = {uri, nullptr};
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs, nullptr, &on_show_items_answered,
                           new std::string(folder));
    g_free(uri);
    g_object_unref(bus);
    return std::nullopt;
}

}  // namespace quorvel::platform
