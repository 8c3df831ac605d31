// Does to a window what another X client can do to it, for the program
// tests, to every top-level window of one process on $DISPLAY (matched by
// _NET_WM_PID, so programs of other tests on the same display are spared):
//   x_window destroy PID        destroys it, as a window tool's "close
//                               window" does;
//   x_window kill-client PID    cuts the connection of the client that made
//                               it, as a window killer does.
// Exits 0 when it found one, 2 when none belonged to PID, 1 when the display
// is out of reach.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool belongs_to(Display* display, Window window, Atom pid_atom, unsigned long pid) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) !=
            Success ||
        data == nullptr) {
        return false;
    }
    const bool same = format == 32 && items == 1 && *reinterpret_cast<unsigned long*>(data) == pid;
    XFree(data);
    return same;
}

// Windows can go while the list is walked (a cut connection takes all of
// its client's windows); such an error only means there is one fewer.
int ignore_error(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
    const bool destroy = argc == 3 && std::strcmp(argv[1], "destroy") == 0;
    const bool kill_client = argc == 3 && std::strcmp(argv[1], "kill-client") == 0;
    if (!destroy && !kill_client) {
        std::fprintf(stderr, "usage: x_window destroy|kill-client PID\n");
        return 1;
    }
    const unsigned long pid = std::strtoul(argv[2], nullptr, 10);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "x_window: cannot open the display\n");
        return 1;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    int found = 0;
    XSetErrorHandler(ignore_error);
    const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count; ++i) {
            if (!belongs_to(display, children[i], pid_atom, pid)) continue;
            if (destroy) XDestroyWindow(display, children[i]);
            ++found;
            if (kill_client) {
                XKillClient(display, children[i]);
                break;
            }
        }
        if (children != nullptr) XFree(children);
    }
    XSync(display, False);
    XCloseDisplay(display);
    return found > 0 ? 0 : 2;
}
