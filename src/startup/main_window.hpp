#pragma once
#include <string>
#include <variant>

#include "framework/app.hpp"

namespace quorvel::startup {

// Makes window `main` from the first configured window entry, with the
// shell's download handler on its web view. Answers the window, or the error
// text when the configuration has no window or the window cannot be made.
std::variant<webview::Window*, std::string> create_main_window(const framework::AppHandle& app);

// What window `main` does with a main-frame navigation from `from` to `to`:
// the app's page never gives way to an address of the backend (the page's
// download links to it, which a web view follows as navigations since they
// lead to another origin); those are fetched as downloads instead.
webview::NavigationChoice main_window_navigation(const std::string& from, const std::string& to);

// The normal mode's setup step.
std::optional<std::string> setup_app(const framework::AppHandle& app);

}  // namespace quorvel::startup
