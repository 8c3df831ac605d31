#pragma once
#include <functional>

namespace quorvel::webview {

// Lets the program live through the X errors that follow when another
// client destroys one of its windows. Call once the toolkit has opened its
// display; does nothing on a display that is not X11.
void survive_errors_of_gone_windows();

// When the display connection is lost the program cannot go on: it says
// `last_words` and ends with 1, as the toolkit would end it without them.
void say_last_words_when_the_display_is_lost(std::function<void()> last_words);

}  // namespace quorvel::webview
