/*
 * Decides whether a page's call may run, from the command's full name and the caller's window and
 * origin. The separator in the name picks the rule: facility commands need local content, the
 * granted window and an entry in the sorted allow list, while application commands need only local
 * content. The list is a compile-time constant and nothing here keeps state, so the answer depends
 * on the arguments alone.
 */
#include "startup/page_permissions.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "framework/app.hpp"

namespace quorvel::startup {
namespace {

using namespace std::string_view_literals;

// The one capability the application grants, resolved: window `main`, local
// content only, every command of the default sets of the built-in facilities
// plus the folder dialog's and the shell's `open`. Sorted for lookup.
constexpr std::array kAllowList = {
    "app/bundle_type"sv,
    "app/framework_version"sv,
    "app/identifier"sv,
    "app/name"sv,
    "app/register_listener"sv,
    "app/remove_listener"sv,
    "app/supports_multiple_windows"sv,
    "app/version"sv,
    "dialog/open"sv,
    "event/emit"sv,
    "event/emit_to"sv,
    "event/listen"sv,
    "event/unlisten"sv,
    "image/from_bytes"sv,
    "image/from_path"sv,
    "image/new"sv,
    "image/rgba"sv,
    "image/size"sv,
    "menu/append"sv,
    "menu/create_default"sv,
    "menu/get"sv,
    "menu/insert"sv,
    "menu/is_checked"sv,
    "menu/is_enabled"sv,
    "menu/items"sv,
    "menu/new"sv,
    "menu/popup"sv,
    "menu/prepend"sv,
    "menu/remove"sv,
    "menu/remove_at"sv,
    "menu/set_accelerator"sv,
    "menu/set_as_app_menu"sv,
    "menu/set_as_help_menu_for_nsapp"sv,
    "menu/set_as_window_menu"sv,
    "menu/set_as_windows_menu_for_nsapp"sv,
    "menu/set_checked"sv,
    "menu/set_enabled"sv,
    "menu/set_icon"sv,
    "menu/set_text"sv,
    "menu/text"sv,
    "path/basename"sv,
    "path/dirname"sv,
    "path/extname"sv,
    "path/is_absolute"sv,
    "path/join"sv,
    "path/normalize"sv,
    "path/resolve"sv,
    "path/resolve_directory"sv,
    "resources/close"sv,
    "shell/open"sv,
    "tray/get_by_id"sv,
    "tray/new"sv,
    "tray/remove_by_id"sv,
    "tray/set_icon"sv,
    "tray/set_icon_as_template"sv,
    "tray/set_icon_with_as_template"sv,
    "tray/set_menu"sv,
    "tray/set_show_menu_on_left_click"sv,
    "tray/set_temp_dir_path"sv,
    "tray/set_title"sv,
    "tray/set_tooltip"sv,
    "tray/set_visible"sv,
    "webview/get_all_webviews"sv,
    "webview/internal_toggle_devtools"sv,
    "webview/webview_position"sv,
    "webview/webview_size"sv,
    "window/activity_name"sv,
    "window/available_monitors"sv,
    "window/current_monitor"sv,
    "window/cursor_position"sv,
    "window/get_all_windows"sv,
    "window/inner_position"sv,
    "window/inner_size"sv,
    "window/internal_toggle_maximize"sv,
    "window/is_always_on_top"sv,
    "window/is_closable"sv,
    "window/is_decorated"sv,
    "window/is_enabled"sv,
    "window/is_focused"sv,
    "window/is_fullscreen"sv,
    "window/is_maximizable"sv,
    "window/is_maximized"sv,
    "window/is_minimizable"sv,
    "window/is_minimized"sv,
    "window/is_resizable"sv,
    "window/is_visible"sv,
    "window/monitor_from_point"sv,
    "window/outer_position"sv,
    "window/outer_size"sv,
    "window/primary_monitor"sv,
    "window/scale_factor"sv,
    "window/scene_identifier"sv,
    "window/theme"sv,
    "window/title"sv,
};

// Compared exactly with the caller's label, so a window under another label gets no facility
// command, even one on the list.
constexpr std::string_view kGrantedWindow = "main";

}  // namespace

bool allow_list_contains(std::string_view full_name) {
    // Binary search is right only while the list stays in ascending byte order; a new entry in the
    // wrong place can make listed names look absent. The underscore sorts before lower-case
    // letters, so menu/set_as_window_menu comes before menu/set_as_windows_menu_for_nsapp.
    return std::binary_search(kAllowList.begin(), kAllowList.end(), full_name);
}

std::size_t allow_list_size() { return kAllowList.size(); }

std::optional<std::string> check_page_access(std::string_view full_name, const framework::Caller& caller) {
    // A name without the separator counts as an application command and skips the window and list
    // tests below.
    const bool facility_command = full_name.find(framework::kFacilitySeparator) != std::string_view::npos;
    // The text is built only when a call is refused; it names the command but not which condition
    // failed.
    const auto refused = [&] { return "Command " + std::string(full_name) + " not allowed by ACL"; };
    if (facility_command) {
        // All three conditions must hold: window/title from local content in main passes, while
        // the same call from another window, or a name not listed such as window/close, gets the
        // rejection text.
        if (!caller.local || caller.window_label != kGrantedWindow || !allow_list_contains(full_name)) return refused();
        return std::nullopt;
    }
    // Application commands are not subject to the allow list, but only the
    // application's own content may send them.
    if (!caller.local) return refused();
    return std::nullopt;
}

}  // namespace quorvel::startup
