#pragma once
// A test's own look at an X server: finding top-level windows by title,
// sending them keys and the window manager's close request, reading pixels.
// For test programs that link X11.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
// Xlib's macros of these names break GoogleTest's headers.
#undef None
#undef Bool
#undef Status

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

class CXProbe {
public:
    CXProbe()
    {
        XInitThreads();
        // Windows come and go under the probe's feet: a request on one that
        // is gone must not end the test program.
        previousHandler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        display = XOpenDisplay(nullptr);
    }
    ~CXProbe()
    {
        if (display)
            XCloseDisplay(display);
        XSetErrorHandler(previousHandler);
    }
    CXProbe(const CXProbe&) = delete;
    CXProbe& operator=(const CXProbe&) = delete;

    Display* Get() const { return display; }

    // The first mapped top-level window with this title, or 0.
    Window FindWindow(const char* title) const
    {
        Window root = 0, parent = 0, *children = nullptr, found = 0;
        unsigned count = 0;
        XSync(display, False);
        if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
            return 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            char* name = nullptr;
            XWindowAttributes attributes{};
            if (XFetchName(display, children[i], &name) && name) {
                if (std::strcmp(name, title) == 0 && XGetWindowAttributes(display, children[i], &attributes) &&
                    attributes.map_state == IsViewable)
                    found = children[i];
                XFree(name);
            }
        }
        if (children)
            XFree(children);
        return found;
    }

    std::string ClassOf(Window window) const
    {
        XClassHint hint{};
        if (!XGetClassHint(display, window, &hint))
            return {};
        std::string name = hint.res_class ? hint.res_class : "";
        XFree(hint.res_name);
        XFree(hint.res_class);
        return name;
    }

    void SendKey(Window window, KeySym symbol) const
    {
        XEvent event{};
        event.xkey.type = KeyPress;
        event.xkey.display = display;
        event.xkey.window = window;
        event.xkey.root = DefaultRootWindow(display);
        event.xkey.keycode = XKeysymToKeycode(display, symbol);
        event.xkey.same_screen = True;
        XSendEvent(display, window, True, KeyPressMask, &event);
        XFlush(display);
    }

    // What a window manager sends when its close button is pressed.
    void SendCloseRequest(Window window) const
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
    }

    // Pixels darker than mid-grey in the rows [top, bottom) of the window.
    int DarkPixels(Window window, int top, int bottom) const
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, window, &attributes);
        XImage* image = XGetImage(display, window, 0, top, unsigned(attributes.width), unsigned(bottom - top),
                                  AllPlanes, ZPixmap);
        if (!image)
            return -1;
        int dark = 0;
        for (int y = 0; y < bottom - top; ++y)
            for (int x = 0; x < attributes.width; ++x)
                if ((XGetPixel(image, x, y) & 0xFF) < 0x80)
                    ++dark;
        XDestroyImage(image);
        return dark;
    }

    static bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

private:
    Display*      display = nullptr;
    XErrorHandler previousHandler = nullptr;
};
