#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/asset_server.hpp"
#include "framework/embedded_ui.hpp"
#include "webview/webview.hpp"

namespace quorvel::framework {

// One configured window: what the framework builds a window from.
struct WindowConfig {
    std::string label;
    std::string page = "index.html";
    std::string title;
    int width = 800, height = 600;
    std::optional<std::pair<int, int>> min_size;
    std::optional<std::pair<int, int>> max_size;
    bool create = true;  // made when the event loop starts
    std::optional<webview::Rgba> background;
    bool resizable = true, maximizable = true, minimizable = true, closable = true;
    bool decorations = true, visible = true, focus = true, fullscreen = false, maximized = false;
    bool always_on_top = false, skip_taskbar = false;
    bool zoom_hotkeys = false;
};

struct Identity {
    std::string product_name;
    std::string version;
    std::string identifier;
};

struct AppConfig {
    Identity identity;
    std::vector<WindowConfig> windows;
    SecurityPolicy security_policy;
    std::string dev_url;
    std::string frontend_dist;
    std::vector<std::string> icons;
    std::vector<std::string> external_programs;
};

struct SemanticVersion {
    unsigned major = 0, minor = 0, patch = 0;
};

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string short_name;
};

struct WindowIcon {
    int width = 0, height = 0;
    std::span<const std::uint8_t> rgba;
};

// Who sends a page call: the label of the calling window and whether its
// page shows the application's own content.
struct Caller {
    std::string window_label;
    bool local = false;
};

// The page permissions: answers the rejection text for a call that may not
// go on, or nothing.
using AccessCheck = std::optional<std::string> (*)(std::string_view full_name, const Caller& caller);

// Everything the framework needs to run the application, built once.
struct ApplicationContext {
    AppConfig config;
    PackageInfo package;
    WindowIcon default_icon;
    const EmbeddedAssets* assets = nullptr;
    AccessCheck access_check = nullptr;  // none: every call is refused
};

}  // namespace quorvel::framework
