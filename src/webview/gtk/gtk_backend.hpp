#pragma once
#include <memory>

#include "webview/webview.hpp"

namespace quorvel::webview {

// The GTK 3 + WebKitGTK 4.1 backend. GTK itself is brought up by the first
// window, so an event loop runs (and a setup step can report the failure)
// even where no display can be opened.
std::unique_ptr<Backend> make_gtk_backend();

}  // namespace quorvel::webview
