// Does to a window what another X client can do to it, for the program
// tests, to every top-level window of one process on $DISPLAY (matched by
// _NET_WM_PID, so programs of other tests on the same display are spared):
//   x_window destroy PID        destroys it, as a window tool's "close
//                               window" does;
//   x_window kill-client PID    cuts the connection of the client that made
//                               it, as a window killer does;
//   x_window tooltips PID       prints WIDTHxHEIGHT+X+Y, one a line, of each
//                               shown tooltip window of PID (a toolkit's
//                               tooltip is a top-level window of its own).
// Exits 0 when it found one, 2 when none belonged to PID (for tooltips: when
// none is shown), 1 when the display is out of reach.
// And to the pointer, as a mouse moves it (real motion events follow):
//   x_window pointer X Y        puts the pointer at X,Y of the screen.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The 32-bit values of a window's property of the given type (none when it is
// missing or of another type or format).
std::vector<unsigned long> property_values(Display* display, Window window, Atom property, Atom of_type, long most) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, most, False, of_type, &type, &format, &items, &after, &data) !=
            Success ||
        data == nullptr) {
        return {};
    }
    std::vector<unsigned long> values;
    if (format == 32) values.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + items);
    XFree(data);
    return values;
}

bool belongs_to(Display* display, Window window, Atom pid_atom, unsigned long pid) {
    return property_values(display, window, pid_atom, XA_CARDINAL, 1) == std::vector<unsigned long>{pid};
}

// Windows can go while the list is walked (a cut connection takes all of
// its client's windows); such an error only means there is one fewer.
int ignore_error(Display*, XErrorEvent*) { return 0; }

bool is_tooltip(Display* display, Window window) {
    const Atom type_atom = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    const Atom tooltip_atom = XInternAtom(display, "_NET_WM_WINDOW_TYPE_TOOLTIP", False);
    const auto types = property_values(display, window, type_atom, XA_ATOM, 16);
    return std::find(types.begin(), types.end(), tooltip_atom) != types.end();
}

bool shown(Display* display, Window window, XWindowAttributes& attributes) {
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

}  // namespace

int main(int argc, char** argv) {
    const bool destroy = argc == 3 && std::strcmp(argv[1], "destroy") == 0;
    const bool kill_client = argc == 3 && std::strcmp(argv[1], "kill-client") == 0;
    const bool tooltips = argc == 3 && std::strcmp(argv[1], "tooltips") == 0;
    const bool pointer = argc == 4 && std::strcmp(argv[1], "pointer") == 0;
    if (!destroy && !kill_client && !tooltips && !pointer) {
        std::fprintf(stderr, "usage: x_window destroy|kill-client|tooltips PID, x_window pointer X Y\n");
        return 1;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "x_window: cannot open the display\n");
        return 1;
    }
    if (pointer) {
        XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, std::atoi(argv[2]), std::atoi(argv[3]));
        XSync(display, False);
        XCloseDisplay(display);
        return 0;
    }
    const unsigned long pid = std::strtoul(argv[2], nullptr, 10);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    int found = 0;
    XSetErrorHandler(ignore_error);
    const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count; ++i) {
            if (!belongs_to(display, children[i], pid_atom, pid)) continue;
            if (tooltips) {
                XWindowAttributes attributes;
                if (!is_tooltip(display, children[i]) || !shown(display, children[i], attributes)) continue;
                std::printf("%dx%d+%d+%d\n", attributes.width, attributes.height, attributes.x, attributes.y);
            }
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
