/*
 * Pins down which commands a page may call, depending on the command's name and on the caller's
 * window and origin. The first test samples the allow list directly; the second goes through
 * check_page_access(), which returns nothing when access is granted and the refusal text
 * otherwise.
 */
#include "startup/page_permissions.hpp"

#include <gtest/gtest.h>

namespace quorvel::startup {
namespace {

TEST(PagePermissions, AllowListHoldsTheGrantedFacilityCommands) {
    // The exact size makes an added or dropped command fail here even when it is not among the
    // samples below.
    EXPECT_EQ(allow_list_size(), 94u);
    for (const char* granted : {"app/version", "app/name", "app/identifier", "event/listen", "event/unlisten",
                                "event/emit_to", "dialog/open", "shell/open", "window/inner_size",
                                "window/internal_toggle_maximize", "webview/internal_toggle_devtools",
                                "menu/set_as_help_menu_for_nsapp", "tray/set_show_menu_on_left_click",
                                "resources/close", "path/is_absolute", "image/rgba"}) {
        EXPECT_TRUE(allow_list_contains(granted)) << granted;
    }
    // Grants go by full name, not by the part before the slash: dialog/open is on the list while
    // dialog/save is not.
    for (const char* refused : {"window/close", "window/hide", "window/set_title", "window/show", "dialog/message",
                                "dialog/save", "shell/execute", "shell/spawn", "app/app_hide",
                                "webview/create_webview_window", "app/default_window_icon"}) {
        EXPECT_FALSE(allow_list_contains(refused)) << refused;
    }
}

// Names with a slash pass only if they are listed, letter case included, and the caller is the
// local main window. Names without one skip the list and the window label, so restart_backend
// passes from the local window "other", but a remote caller is still refused.
TEST(PagePermissions, AccessCheckInItsOrder) {
    const framework::Caller main_local{"main", true};
    const framework::Caller main_remote{"main", false};
    const framework::Caller other_local{"other", true};
    struct Case {
        const char* name;
        framework::Caller caller;
        std::optional<std::string> refusal;
    } cases[] = {
        {"app/version", main_local, std::nullopt},
        {"dialog/open", main_local, std::nullopt},
        {"window/close", main_local, "Command window/close not allowed by ACL"},
        {"window/set_title", main_local, "Command window/set_title not allowed by ACL"},
        {"dialog/save", main_local, "Command dialog/save not allowed by ACL"},
        {"App/version", main_local, "Command App/version not allowed by ACL"},
        {"nosuch/thing", main_local, "Command nosuch/thing not allowed by ACL"},
        {"app/version", other_local, "Command app/version not allowed by ACL"},
        {"app/version", main_remote, "Command app/version not allowed by ACL"},
        {"restart_backend", main_local, std::nullopt},
        {"update_helper_status", main_local, std::nullopt},  // the table decides whether it knows it
        {"restart_backend", other_local, std::nullopt},
        {"restart_backend", main_remote, "Command restart_backend not allowed by ACL"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check_page_access(c.name, c.caller), c.refusal) << c.name << " from " << c.caller.window_label;
    }
}

}  // namespace
}  // namespace quorvel::startup
