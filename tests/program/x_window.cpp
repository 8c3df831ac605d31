// Does to a window what another X client can do to it, for the program
// tests, to every top-level window with that title on $DISPLAY:
//   x_window destroy TITLE      destroys it, as a window tool's "close
//                               window" does;
//   x_window kill-client TITLE  cuts the connection of the client that made
//                               it, as a window killer does.
// Exits 0 when it found one, 2 when none had the title, 1 when the display is
// out of reach.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool has_title(Display* display, Window window, const std::string& title) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) == 0 || name == nullptr) return false;
    const bool same = title == name;
    XFree(name);
    return same;
}

}  // namespace

int main(int argc, char** argv) {
    const bool destroy = argc == 3 && std::strcmp(argv[1], "destroy") == 0;
    const bool kill_client = argc == 3 && std::strcmp(argv[1], "kill-client") == 0;
    if (!destroy && !kill_client) {
        std::fprintf(stderr, "usage: x_window destroy|kill-client TITLE\n");
        return 1;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "x_window: cannot open the display\n");
        return 1;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    int found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count; ++i) {
            if (!has_title(display, children[i], argv[2])) continue;
            if (destroy) XDestroyWindow(display, children[i]);
            if (kill_client) XKillClient(display, children[i]);
            ++found;
        }
        if (children != nullptr) XFree(children);
    }
    XSync(display, False);
    XCloseDisplay(display);
    return found > 0 ? 0 : 2;
}
