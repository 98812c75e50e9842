/*
 * Runs one X window that shows the tail of a text. The window's thread loops in GetMessage, which
 * waits on both the X connection and a pipe. Other threads change text or flags under the mutex
 * and write a byte to the pipe; TakeWake then turns the flags into a repaint or a Close message on
 * the window's thread. That keeps drawing away from the threads that call SetText.
 */
#include "Platform/LogWindow/LogView.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

struct CLogView::XState {
    Display*     display = nullptr;
    Window       window = 0;
    GC           gc = nullptr;
    XFontStruct* font = nullptr;
    Atom         deleteWindow = 0;
    int          width = 0;
    int          height = 0;
};

namespace {

constexpr int MARGIN = 2;

// Has to run before XOpenDisplay below; call_once lets views on several threads reach it together.
void InitThreadsOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { XInitThreads(); });
}

void SetAtomProperty(Display* display, Window window, const char* name, const char* value)
{
    // For format 32 Xlib reads an array of longs, also where long has 64 bits. Atom is an unsigned
    // long, so its address can be passed as it is.
    Atom atom = XInternAtom(display, value, False);
    XChangeProperty(display, window, XInternAtom(display, name, False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&atom), 1);
}

} // namespace

// Searches backwards, so the cost depends on the lines shown and not on the whole text. For
// "a\r\nb\n" a count of 1 gives "b", a count of 2 gives "a", "b". The views point into the
// caller's text, which must outlive them.
std::vector<std::string_view> LastLines(std::string_view text, size_t count)
{
    std::vector<std::string_view> lines;
    if (text.empty())
        return lines;
    std::string_view rest = text;
    if (rest.back() == '\n')
        rest.remove_suffix(1);          // the end of the last line opens no new one
    while (lines.size() < count) {
        const size_t found = rest.rfind('\n');
        std::string_view line = found == std::string_view::npos ? rest : rest.substr(found + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (found == std::string_view::npos)
            break;
        rest = rest.substr(0, found);
    }
    // Lines were gathered newest first; the caller gets them in reading order.
    return {lines.rbegin(), lines.rend()};
}

CLogView::CLogView()
{
    int fds[2];
    // Non-blocking at both ends: draining stops when the pipe is empty, and a writer holding the
    // lock does not wait on a full one.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead = fds[0];
        wakeWrite = fds[1];
    }
}

CLogView::~CLogView()
{
    Destroy();
    if (wakeRead >= 0)
        close(wakeRead);
    if (wakeWrite >= 0)
        close(wakeWrite);
}

bool CLogView::Create(const char* className, const char* title, int left, int top, int width, int height)
{
    // Refuses a second window before Destroy, and refuses to start without the pipe, as other
    // threads could not wake the loop.
    if (x || wakeRead < 0)
        return false;
    InitThreadsOnce();
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    x = std::make_unique<XState>();
    x->display = display;
    x->width = width;
    x->height = height;

    const int screen = DefaultScreen(display);
    x->window = XCreateSimpleWindow(display, RootWindow(display, screen), left, top, unsigned(width),
                                    unsigned(height), 0, BlackPixel(display, screen), WhitePixel(display, screen));
    XSelectInput(display, x->window, ExposureMask | KeyPressMask | StructureNotifyMask);
    XStoreName(display, x->window, title);
    std::string name = className;
    XClassHint classHint{name.data(), name.data()};
    XSetClassHint(display, x->window, &classHint);
    // A fixed-size tool window that does not take the focus when it appears.
    XSizeHints size{};
    size.flags = PPosition | PMinSize | PMaxSize;
    size.x = left;
    size.y = top;
    // Equal minimum and maximum sizes ask the window manager to offer no resizing.
    size.min_width = size.max_width = width;
    size.min_height = size.max_height = height;
    XSetWMNormalHints(display, x->window, &size);
    SetAtomProperty(display, x->window, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_UTILITY");
    // A user time of 0 asks the window manager not to give focus on mapping, so it has to be set
    // before XMapWindow.
    long userTime = 0;
    XChangeProperty(display, x->window, XInternAtom(display, "_NET_WM_USER_TIME", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&userTime), 1);
    x->deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    // With this protocol set, the close button sends a ClientMessage; otherwise the window manager
    // may cut the whole connection.
    XSetWMProtocols(display, x->window, &x->deleteWindow, 1);

    x->font = XLoadQueryFont(display, "6x10");
    if (!x->font)
        x->font = XLoadQueryFont(display, "fixed");
    x->gc = XCreateGC(display, x->window, 0, nullptr);
    XSetForeground(display, x->gc, BlackPixel(display, screen));
    if (x->font)
        XSetFont(display, x->gc, x->font->fid);
    XMapWindow(display, x->window);
    XFlush(display);
    return true;
}

void CLogView::Move(int left, int top)
{
    if (!x)
        return;
    XMoveWindow(x->display, x->window, left, top);
    XFlush(x->display);
}

bool CLogView::TakeWake(LogViewMessage* message)
{
    char drained[64];
    // The pipe is emptied before the flags are read. A byte written after that stays for the next
    // poll; draining last could swallow the wake for a flag not yet seen.
    while (read(wakeRead, drained, sizeof(drained)) > 0) {
    }
    bool repaint = false;
    {
        std::lock_guard guard(lock);
        // Close goes first. A pending textChanged stays set and is found by the next call, even
        // with the pipe empty.
        if (closePosted) {
            closePosted = false;
            message->kind = LogViewMessage::Close;
            return true;
        }
        repaint = textChanged;
        textChanged = false;
    }
    if (!repaint)
        return false;
    // Outside the lock, because Paint calls GetText, which takes the same mutex.
    Paint();
    message->kind = LogViewMessage::Other;
    return true;
}

bool CLogView::GetMessage(LogViewMessage* message)
{
    if (!x)
        return false;
    *message = {};
    for (;;) {
        if (TakeWake(message))
            return true;
        // Xlib may have read events into its own queue already, and poll would not report those,
        // so the queue is checked before waiting.
        if (XPending(x->display) > 0) {
            XEvent event;
            XNextEvent(x->display, &event);
            switch (event.type) {
            case Expose:
                // count tells how many Expose events still follow; painting on the last one avoids
                // repeated work.
                if (event.xexpose.count == 0)
                    Paint();
                break;
            case ConfigureNotify:
                x->width = event.xconfigure.width;
                x->height = event.xconfigure.height;
                break;
            case KeyPress:
                message->kind = LogViewMessage::Key;
                message->key = std::uint32_t(XLookupKeysym(&event.xkey, 0));
                break;
            case ClientMessage:
                if (Atom(event.xclient.data.l[0]) == x->deleteWindow)
                    message->kind = LogViewMessage::Close;
                break;
            default:
                break;
            }
            return true;
        }
        XFlush(x->display);
        pollfd waits[2] = {{ConnectionNumber(x->display), POLLIN, 0}, {wakeRead, POLLIN, 0}};
        // After an interrupting signal revents is still 0, so the loop simply starts again.
        if (poll(waits, 2, -1) < 0 && errno != EINTR)
            return false;
        if (waits[0].revents & (POLLERR | POLLHUP | POLLNVAL))
            return false;
    }
}

void CLogView::Paint()
{
    if (!x)
        return;
    const int ascent = x->font ? x->font->ascent : 9;
    const int lineHeight = x->font ? x->font->ascent + x->font->descent : 11;
    // Without a font a line is 11 high: a height of 114 gives (114 - 4) / 11 = 10 rows. A very low
    // window still gets one.
    const int rows = std::max(1, (x->height - 2 * MARGIN) / lineHeight);
    // A copy, kept until the end of the function because lines points into it.
    const std::string shown = GetText();
    const std::vector<std::string_view> lines = LastLines(shown, size_t(rows));

    XClearWindow(x->display, x->window);
    // XDrawString places the baseline, not the top, hence the ascent.
    int y = MARGIN + ascent;
    for (std::string_view line : lines) {
        XDrawString(x->display, x->window, x->gc, MARGIN, y, line.data(), int(line.size()));
        y += lineHeight;
    }
    XFlush(x->display);
}

// Font, graphics context and window need the open display, so it is closed last. Afterwards Create
// may be called again; a repeated Destroy does nothing.
void CLogView::Destroy()
{
    if (!x)
        return;
    if (x->font)
        XFreeFont(x->display, x->font);
    if (x->gc)
        XFreeGC(x->display, x->gc);
    XDestroyWindow(x->display, x->window);
    XCloseDisplay(x->display);
    x.reset();
}

void CLogView::SetText(std::string newText)
{
    std::lock_guard guard(lock);
    text = std::move(newText);
    // Several SetText calls before the loop wakes cost one byte and one repaint, which shows the
    // newest text.
    if (!textChanged && wakeWrite >= 0) {
        textChanged = true;
        const char wake = 't';
        (void)!write(wakeWrite, &wake, 1);   // a full pipe already wakes the loop
    }
}

std::string CLogView::GetText() const
{
    std::lock_guard guard(lock);
    return text;
}

void CLogView::PostClose()
{
    std::lock_guard guard(lock);
    closePosted = true;
    if (wakeWrite >= 0) {
        const char wake = 'c';
        (void)!write(wakeWrite, &wake, 1);
    }
}
