#include "webview/gtk/x_errors.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/Xproto.h>
#include <gdk/gdkx.h>
#endif

namespace quorvel::webview {

#ifdef GDK_WINDOWING_X11
namespace {

using ErrorFilter = Bool (*)(Display*, XErrorEvent*, xError*);

// The filters in place before ours, by error code.
std::array<ErrorFilter, 256> earlier{};

// Whether the id was made by this connection: a window of the program's own,
// or a picture drawn into one.
bool ours(Display* display, XID id) { return (id & ~display->resource_mask) == display->resource_base; }

// When another client destroys one of the program's windows, drawing into
// it or asking about it fails until its destruction arrives as an event, and
// the toolkit ends the program on the first such error. The event itself
// closes the window as a close request does; the errors before it are
// dropped here, before any handler sees them. Errors about other clients'
// windows go on as before: the toolkit expects some of them.
Bool keep_error(Display* display, XErrorEvent* error, xError* wire) {
    if (ours(display, error->resourceid)) return False;
    const ErrorFilter before = earlier[error->error_code];
    return before != nullptr ? before(display, error, wire) : True;
}

void filter(Display* display, int code) {
    if (code <= 0 || code >= static_cast<int>(earlier.size())) return;
    earlier[code] = XESetWireToError(display, code, &keep_error);
}

std::function<void()>& words_for_a_lost_display() {
    static std::function<void()> words;
    return words;
}

int on_display_lost(Display*) {
    std::fputs("the connection to the X display was lost\n", stderr);
    std::fflush(stderr);
    if (words_for_a_lost_display()) words_for_a_lost_display()();
    std::_Exit(1);
}

}  // namespace
#endif

void say_last_words_when_the_display_is_lost(std::function<void()> last_words) {
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return;
    words_for_a_lost_display() = std::move(last_words);
    XSetIOErrorHandler(&on_display_lost);
#else
    (void)last_words;
#endif
}

void survive_errors_of_gone_windows() {
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return;
    Display* x_display = gdk_x11_display_get_xdisplay(display);
    filter(x_display, BadWindow);
    filter(x_display, BadDrawable);
    // Pixmaps made for a window's drawing can be gone with it when the
    // toolkit frees them after the destruction.
    filter(x_display, BadPixmap);
    // The server frees the pictures drawn into a window with the window.
    int opcode = 0, first_event = 0, first_error = 0;
    constexpr int kBadPicture = 1;  // the drawing extension's second error
    if (XQueryExtension(x_display, "RENDER", &opcode, &first_event, &first_error) != 0) {
        filter(x_display, first_error + kBadPicture);
    }
#endif
}

}  // namespace quorvel::webview
