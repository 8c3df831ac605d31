#pragma once
#include <string>
#include <vector>

#include "framework/embedded_ui.hpp"
#include "webview/webview.hpp"

namespace quorvel::startup {

// The program entry: chooses the start mode from the arguments, assembles
// the application and runs it. Answers the process's exit code.
int program_entry(const std::vector<std::string>& args, webview::Backend& backend,
                  const framework::EmbeddedAssets& assets);

}  // namespace quorvel::startup
