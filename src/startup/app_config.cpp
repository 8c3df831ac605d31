/*
 * Builds the constant description of the application that the framework runs with. The built-in
 * configuration joins the identity, the single window and the page's content security policy. The
 * context then wraps that configuration with package data, the default icon, the embedded assets
 * and the page access check. Neither the start mode nor the program's arguments have a say here.
 */
#include "startup/app_config.hpp"

#include "startup/page_permissions.hpp"
#include "startup/window_icon.hpp"

namespace quorvel::startup {
namespace {

// The outside origins the page needs: the video site's players and player
// script, its thumbnails, and the web-font service's style sheets and files.
constexpr const char* kVideoSiteOrigin = "https://www.youtube.com";
constexpr const char* kThumbnailOrigin = "https://i.ytimg.com";
constexpr const char* kFontStylesheetOrigin = "https://fonts.googleapis.com";
constexpr const char* kFontFileOrigin = "https://fonts.gstatic.com";

// A fetch directive that is not listed falls back to default-src, the page's own origin. A listed
// one inherits nothing from it, so 'self' and the backend origin are repeated wherever they are
// needed.
framework::SecurityPolicy page_policy() {
    return {
        {"default-src", {"'self'"}},
        {"script-src", {"'self'", kVideoSiteOrigin}},
        {"style-src", {"'self'", "'unsafe-inline'", kFontStylesheetOrigin}},
        {"font-src", {"'self'", "data:", kFontFileOrigin}},
        {"img-src", {"'self'", "data:", "blob:", kBackendOrigin, kThumbnailOrigin}},
        {"media-src", {"'self'", "blob:", kBackendOrigin}},
        {"connect-src", {"'self'", kBackendOrigin}},
        {"frame-src", {"'self'", kVideoSiteOrigin}},
        {"object-src", {"'none'"}},
        {"base-uri", {"'self'"}},
        {"form-action", {"'self'"}},
    };
}

framework::WindowConfig main_window() {
    framework::WindowConfig window;
    window.label = "main";
    window.page = "index.html";
    window.title = kProductName;
    window.width = 1180;
    window.height = 760;
    window.min_size = std::pair{1100, 720};
    window.create = false;  // a setup step makes it
    window.background = webview::Rgba{255, 247, 230, 255};
    return window;
}

}  // namespace

framework::AppConfig builtin_config() {
    framework::AppConfig config;
    config.identity = {kProductName, kVersion, kIdentifier};
    config.windows = {main_window()};
    config.security_policy = page_policy();
    config.dev_url = "http://127.0.0.1:5173/";
    config.frontend_dist = "../frontend/dist";
    config.icons = {"icons/icon.ico", "icons/icon.png"};
    config.external_programs = {"binaries/backend_api"};
    return config;
}

framework::ApplicationContext generated_context(const framework::EmbeddedAssets& assets) {
    framework::ApplicationContext context;
    context.config = builtin_config();
    // The version stands here as numbers and in kVersion as the text "0.2.2"; both must change
    // together.
    context.package = {kProductName, {0, 2, 2}, kProductName, "Quorvel desktop shell", "quorvel"};
    context.default_icon = default_window_icon();
    // Only the address is kept, so the assets must outlive the context.
    context.assets = &assets;
    context.access_check = &check_page_access;
    return context;
}

}  // namespace quorvel::startup
