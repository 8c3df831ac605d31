#include "update/update_helper.hpp"

#include "startup/main_window.hpp"

namespace quorvel::update {

std::optional<std::string> setup_update_helper(const framework::AppHandle& app) {
    auto made = startup::create_main_window(app);
    if (auto* error = std::get_if<std::string>(&made)) return *error;
    if (webview::Window* window = app.get_window("main")) {
        (void)window->hide();
        (void)window->set_title("Quorvel Update");
        (void)window->set_resizable(false);
    }
    return std::nullopt;
}

}  // namespace quorvel::update
