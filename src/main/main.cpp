#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/embedded_ui.hpp"
#include "startup/entry.hpp"
#include "webview/gtk/gtk_backend.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    auto backend = quorvel::webview::make_gtk_backend();
    const int code = quorvel::startup::program_entry(args, *backend, quorvel::framework::embedded_ui());
    // Threads of the shell (supervision, workers) may still run: end here
    // without tearing down what they use.
    std::fflush(nullptr);
    std::_Exit(code);
}
