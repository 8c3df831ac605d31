#pragma once

namespace quorvel::webview {

// Lets the program live through the X errors that follow when another
// client destroys one of its windows. Call once the toolkit has opened its
// display; does nothing on a display that is not X11.
void survive_errors_of_gone_windows();

}  // namespace quorvel::webview
