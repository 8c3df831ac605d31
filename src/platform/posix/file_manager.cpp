#include "platform/file_manager.hpp"

#include <gio/gio.h>

#include "platform/shell_open.hpp"

namespace quorvel::platform {
namespace {

// How long the file manager may take to answer before its folder is opened
// instead.
constexpr int kShowItemsTimeoutMs = 3000;

// Whether the session's file manager answered that it shows the file.
bool file_manager_shows(const std::filesystem::path& file) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return false;
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    if (uri == nullptr) {
        g_object_unref(bus);
        return false;
    }
    const gchar* uris[] = {uri, nullptr};
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs, nullptr,
        nullptr);
    g_free(uri);
    g_object_unref(bus);
    if (reply == nullptr) return false;
    g_variant_unref(reply);
    return true;
}

}  // namespace

// The answer is the real outcome: the file manager's, else that of opening
// the folder. Both are bounded in time; the caller runs off the event loop.
std::optional<std::string> reveal_in_file_manager(const std::filesystem::path& file) {
    if (file_manager_shows(file)) return std::nullopt;
    return open_with_default_handler(file.parent_path().string());
}

}  // namespace quorvel::platform
