#pragma once
#include <string>
#include <vector>

#include "framework/embedded_ui.hpp"
#include "webview/webview.hpp"

namespace quorvel::startup {

// The program entry: chooses the start mode from the arguments, assembles
// the application and runs it. Returns only with the process's exit code on
// a fatal ending; a normal end exits from inside the run.
int program_entry(const std::vector<std::string>& args, webview::Backend& backend,
                  const framework::EmbeddedAssets& assets);

}  // namespace quorvel::startup
