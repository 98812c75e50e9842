#pragma once
// A test's own look at an X server: finding top-level windows by title,
// focusing them, sending them keys and the window manager's close request,
// pressing keys on them through xdotool as a person would, reading pixels.
// For test programs that link X11.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
// Xlib's macros of these names break GoogleTest's headers.
#undef None
#undef Bool
#undef Status

#include "Support/ProgramRun.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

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

    // The first mapped top-level window with this title that fits, or 0.
    Window FindWindow(const char* title, const std::function<bool(Window)>& fits = {}) const
    {
        Window root = 0, parent = 0, *children = nullptr, found = 0;
        unsigned count = 0;
        XSync(display, False);
        if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
            return 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            char* name = nullptr;
            if (XFetchName(display, children[i], &name) && name) {
                if (std::strcmp(name, title) == 0 && IsShown(children[i]) && (!fits || fits(children[i])))
                    found = children[i];
                XFree(name);
            }
        }
        if (children)
            XFree(children);
        return found;
    }

    // Waits for such a window. A step's window is waited for only once the
    // window of the step before it has gone, so an old one is never taken.
    Window WaitForWindow(const char* title, std::chrono::milliseconds limit = Patience,
                         const std::function<bool(Window)>& fits = {}) const
    {
        Window found = 0;
        WaitFor([&] { return (found = FindWindow(title, fits)) != 0; }, limit);
        return found;
    }

    // Mapped and viewable: false once the window is closed, hidden or destroyed.
    bool IsShown(Window window) const
    {
        XWindowAttributes attributes{};
        XSync(display, False);
        return window && XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
    }

    XWindowAttributes AttributesOf(Window window) const
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, window, &attributes);
        return attributes;
    }

    // The keyboard focus on the window, as a click on it would put it there
    // (no window manager runs). False when it went before it got the focus.
    bool Focus(Window window, std::chrono::milliseconds limit = Patience) const
    {
        return WaitFor(
            [&] {
                if (!IsShown(window))
                    return false;
                Window focus = 0;
                int revert = 0;
                XGetInputFocus(display, &focus, &revert);
                if (focus == window)
                    return true;
                XSetInputFocus(display, window, RevertToParent, CurrentTime);
                XSync(display, False);
                return false;
            },
            limit);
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

    // Presses the keys with xdotool, to the focus as a person's keyboard
    // would, until the program shows it reacted. A key pressed before the
    // program looks at its window can go unseen, so it is pressed again, but
    // only while the window is still shown and has the focus: the press goes
    // where the first one was meant and does nothing twice.
    bool PressUntil(Window window, const char* keys, const std::function<bool()>& reacted,
                    std::chrono::milliseconds limit = Patience) const
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        const auto left = [&] {
            return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()),
                            std::chrono::milliseconds(0));
        };
        for (std::chrono::milliseconds wait = std::chrono::seconds(2);; wait = std::min(wait * 2, MaxReaction)) {
            if (!Focus(window, left()))
                return reacted();
            if (wait > std::chrono::seconds(2))
                std::fprintf(stderr, "(no reaction to %s yet: pressed again)\n", keys);
            if (RunProgram({"xdotool", "key", keys}) != 0)
                return false;
            if (WaitFor(reacted, std::min(wait, left())))
                return true;
            if (left().count() == 0)
                return false;
        }
    }

    bool PressUntilGone(Window window, const char* keys, std::chrono::milliseconds limit = Patience) const
    {
        return PressUntil(window, keys, [&] { return !IsShown(window); }, limit);
    }

    // Holds the keys down on the focused window until the program shows it
    // saw them, or a while has passed, as a person watching the screen does:
    // a press and release quicker than one of its frames can go unseen.
    bool HoldUntil(Window window, const char* keys, const std::function<bool()>& reacted,
                   std::chrono::milliseconds limit = MaxReaction) const
    {
        // Held keys must not type again.
        XAutoRepeatOff(display);
        XSync(display, False);
        if (!Focus(window) || RunProgram({"xdotool", "keydown", keys}) != 0)
            return false;
        const bool seen = WaitFor(reacted, limit);
        return RunProgram({"xdotool", "keyup", keys}) == 0 && seen;
    }

    // Generous: the program runs under the sanitizers beside many other tests.
    static constexpr std::chrono::milliseconds Patience = std::chrono::seconds(90);
    // The longest wait for one reaction before a key is pressed again.
    static constexpr std::chrono::milliseconds MaxReaction = std::chrono::seconds(8);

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

    // The window's pixels in the rectangle at (x, y), as 0x00RRGGBB; empty when they cannot be read.
    std::vector<unsigned long> Pixels(Window window, int x, int y, int width, int height) const
    {
        std::vector<unsigned long> out;
        XImage* image = XGetImage(display, window, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
        if (!image)
            return out;
        out.reserve(size_t(width) * size_t(height));
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                out.push_back(XGetPixel(image, column, row) & 0xFFFFFF);
        XDestroyImage(image);
        return out;
    }

private:
    Display*      display = nullptr;
    XErrorHandler previousHandler = nullptr;
};
