#include <string>
#include <vector>

#include "framework/embedded_ui.hpp"
#include "startup/entry.hpp"
#include "webview/gtk/gtk_backend.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    auto backend = quorvel::webview::make_gtk_backend();
    return quorvel::startup::program_entry(args, *backend, quorvel::framework::embedded_ui());
}
