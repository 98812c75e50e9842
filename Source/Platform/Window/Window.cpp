/*
 * Keeps a table of window objects that answers the Windows calls, with an SDL window behind each
 * top-level one when video is up. CreateWindowExA builds an object from a registered class, and
 * DestroyWindow takes it down with its children. Stored rectangles are outer ones, frame included,
 * while SDL's cover the client area alone, so geometry passes through FrameOf in both directions.
 * Classes, windows and cursor live in one unlocked state object, and window procedures are called
 * from inside many of these functions, so a window may be gone when such a call returns.
 */
#include "Platform/Window/Window.h"
#include "Platform/Window/WindowObject.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

// The description's class name pointer is set to the string beside it, so a filled entry must not
// be copied or moved. The map keeps its entries in place.
struct WindowClass {
    WNDCLASSA   desc{};
    std::string name;
};

struct WindowState {
    std::map<std::string, WindowClass>          classes;   // by lower-cased name
    // Owns the objects. A handle is its object's address, but is looked up here before use, so a
    // stale one is not followed.
    std::map<HWND, std::unique_ptr<HWND__>>     windows;
    bool        videoTried = false;
    bool        videoUp = false;
    // SDL flags for the next window created; used once.
    DWORD       nextFlags = 0;
    // Counts up before use, so the first window has 1 and FrontWindow can use 0 for none yet.
    unsigned    nextSerial = 0;
    int         cursorCount = 0;
    HCURSOR     cursor = nullptr;
    POINT       cursorPos{0, 0};      // where the pointer is when no one can see it
};

WindowState& State()
{
    static WindowState state;
    return state;
}

std::string Lower(const char* text)
{
    std::string out = text ? text : "";
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

const char* ClassNameOf(LPCSTR name)
{
    // An integer resource name is no string and must not be read as one. It becomes the empty
    // name, which RegisterClassA refuses, so no class is found for it.
    return IS_INTRESOURCE(name) ? "" : name;
}

// Handles with no objects behind them: only their being non-null counts.
template <typename Handle>
Handle Token(std::uintptr_t value)
{
    return reinterpret_cast<Handle>(value);
}

HCURSOR const ArrowCursor = Token<HCURSOR>(32512);

// WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so the whole mask is compared; a bare border
// is not a caption.
bool HasCaption(DWORD style)
{
    // An overlapped window always carries a caption, whatever its style says.
    return (style & WS_CAPTION) == WS_CAPTION || !(style & (WS_POPUP | WS_CHILD));
}

struct Insets {
    int left, top, right, bottom;
};

// What the frame takes from each side of the outer rectangle. The first matching style decides the
// edge. A captioned window with a thick frame has edge 8 and caption 19, so left 8, top 27, right
// 8, bottom 8. A child has at most a border of 1 and no caption; WS_EX_CLIENTEDGE adds 2 on each
// side.
Insets FrameOf(DWORD style, DWORD exStyle)
{
    int edge = 0;
    if (style & WS_CHILD)
        edge = (style & WS_BORDER) ? GetSystemMetrics(SM_CXBORDER) : 0;
    else if (style & WS_THICKFRAME)
        edge = GetSystemMetrics(SM_CXFRAME);
    else if (HasCaption(style) || (style & WS_DLGFRAME))
        edge = GetSystemMetrics(SM_CXDLGFRAME);
    else if (style & WS_BORDER)
        edge = GetSystemMetrics(SM_CXBORDER);
    if (exStyle & WS_EX_CLIENTEDGE)
        edge += 2;
    const int caption = !(style & WS_CHILD) && HasCaption(style) ? GetSystemMetrics(SM_CYCAPTION) : 0;
    return {edge, edge + caption, edge, edge};
}

// The client area in the same coordinates as the stored rectangle: the screen for a top-level
// window, the parent's client area for a child. With a thick frame and caption, (100, 100, 500,
// 400) gives (108, 127, 492, 392). A window smaller than its frame gets an empty area, not a
// negative one.
RECT ClientScreenRect(const HWND__& w)
{
    const Insets f = FrameOf(w.style, w.exStyle);
    RECT r{w.rect.left + f.left, w.rect.top + f.top, w.rect.right - f.right, w.rect.bottom - f.bottom};
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    return r;
}

// A child's rectangle is kept relative to its parent's client area; an owned
// top-level window (a dialog over the main window) has screen coordinates.
POINT ScreenOrigin(const HWND__& w)
{
    // Ends the climb at the first window that is not a child. If the parent's client area starts
    // at (108, 127), a child stored at (10, 20) is at (118, 147) on the screen.
    if (!(w.style & WS_CHILD) || !w.parent || !IsWindow(w.parent))
        return {0, 0};
    const RECT client = ClientScreenRect(*w.parent);
    const POINT above = ScreenOrigin(*w.parent);
    return {client.left + above.x, client.top + above.y};
}

void ApplyGeometryToSdl(HWND__& w)
{
    if (!w.sdl)
        return;
    const RECT c = ClientScreenRect(w);
    SDL_SetWindowPosition(w.sdl, c.left, c.top);
    // The client area may be empty, but SDL gets at least one pixel each way.
    SDL_SetWindowSize(w.sdl, std::max<LONG>(1, c.right - c.left), std::max<LONG>(1, c.bottom - c.top));
}

void ApplyCursor()
{
    WindowState& s = State();
    // Needs both a cursor and a count of 0 or more: a null cursor hides the pointer whatever the
    // count.
    if (s.videoUp)
        SDL_ShowCursor(s.cursor && s.cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
}

} // namespace

// Starts SDL video on the first call and remembers the outcome, so a failure is reported once and
// not retried. Callers use it as the test for whether SDL may be asked at all.
bool StartVideo()
{
    WindowState& s = State();
    if (!s.videoTried) {
        s.videoTried = true;
        s.videoUp = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (!s.videoUp)
            std::fprintf(stderr, "No video: %s; windows have no picture.\n", SDL_GetError());
        // The GL library stays loaded for the process: unloading it with each
        // last GL window would throw away the driver's state every time.
        else if (SDL_GL_LoadLibrary(nullptr) != 0)
            SDL_ClearError();
    }
    return s.videoUp;
}

// The pointer is good until DestroyWindow erases the window. Look it up again after any call that
// can run a window procedure.
HWND__* FindWindowObject(HWND window)
{
    auto& windows = State().windows;
    auto it = windows.find(window);
    return it == windows.end() ? nullptr : it->second.get();
}

HWND WindowFromSdl(unsigned sdlId)
{
    // Child windows have no SDL window, so events arrive for top-level windows only.
    for (auto& [handle, w] : State().windows)
        if (w->sdl && SDL_GetWindowID(w->sdl) == sdlId)
            return handle;
    return nullptr;
}

void SetWindowClientFromSdl(HWND window, int x, int y, int width, int height, bool* moved, bool* sized)
{
    HWND__* w = FindWindowObject(window);
    if (!w)
        return;
    const RECT c = ClientScreenRect(*w);
    *moved = c.left != x || c.top != y;
    *sized = (c.right - c.left) != width || (c.bottom - c.top) != height;
    // The reverse of ClientScreenRect: a client area at x 120 with an edge of 8 is stored as left
    // 112. The flags above must be worked out before this overwrites the old rectangle.
    const Insets f = FrameOf(w->style, w->exStyle);
    w->rect = {x - f.left, y - f.top, x + width + f.right, y + height + f.bottom};
}

ATOM RegisterClassA(const WNDCLASSA* windowClass)
{
    if (!windowClass || !windowClass->lpfnWndProc || !windowClass->lpszClassName)
        return 0;
    const std::string key = Lower(windowClass->lpszClassName);
    auto& classes = State().classes;
    // Refuses a second class of the same name in any letter case, so existing entries are not
    // overwritten.
    if (key.empty() || classes.count(key))
        return 0;
    WindowClass& c = classes[key];
    c.desc = *windowClass;
    c.name = windowClass->lpszClassName;
    // The caller's string may go away after the call; the entry points at its own copy.
    c.desc.lpszClassName = c.name.c_str();
    return ATOM(0xC000 + classes.size());
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE)
{
    // Windows already made from the class go on working, since they hold their own copies of its
    // name, procedure and cursor.
    return State().classes.erase(Lower(ClassNameOf(className))) ? TRUE : FALSE;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style,
                     int x, int y, int width, int height, HWND parent, HMENU menu,
                     HINSTANCE instance, LPVOID parameter)
{
    WindowState& s = State();
    auto cls = s.classes.find(Lower(ClassNameOf(className)));
    if (cls == s.classes.end())
        return nullptr;
    // A child needs a living parent because its rectangle is relative to it; for a top-level
    // window the parent is optional.
    if ((style & WS_CHILD) && !IsWindow(parent))
        return nullptr;

    auto object = std::make_unique<HWND__>();
    HWND__& w = *object;
    w.className = cls->second.name;
    w.title = title ? title : "";
    w.style = style;
    w.exStyle = exStyle;
    w.proc = cls->second.desc.lpfnWndProc;
    w.cursor = cls->second.desc.hCursor;
    w.parent = parent;
    w.instance = instance;
    w.rect = {x, y, x + std::max(0, width), y + std::max(0, height)};
    // For a child window the menu argument carries its control id.
    if (style & WS_CHILD)
        w.id = LONG_PTR(menu);
    w.serial = ++s.nextSerial;
    HWND handle = object.get();
    // Entered in the table and in the parent's list before WM_CREATE is sent, so the procedure can
    // already use the handle.
    s.windows[handle] = std::move(object);
    if (parent && IsWindow(parent))
        FindWindowObject(parent)->children.push_back(handle);

    // Taken and cleared here whether or not an SDL window follows, so a child window created in
    // between uses them up.
    const DWORD extra = s.nextFlags;
    s.nextFlags = 0;
    if (!(style & WS_CHILD) && StartVideo()) {
        const RECT c = ClientScreenRect(w);
        // Created hidden; ShowWindow below brings it up once WM_CREATE has succeeded.
        DWORD flags = SDL_WINDOW_HIDDEN | extra;
        if (!HasCaption(style))
            flags |= SDL_WINDOW_BORDERLESS;
        if (style & WS_THICKFRAME)
            flags |= SDL_WINDOW_RESIZABLE;
        if (exStyle & WS_EX_TOPMOST)
            flags |= SDL_WINDOW_ALWAYS_ON_TOP;
        if (exStyle & WS_EX_TOOLWINDOW)
            flags |= SDL_WINDOW_UTILITY;
        const int cw = std::max<LONG>(1, c.right - c.left), ch = std::max<LONG>(1, c.bottom - c.top);
        w.sdl = SDL_CreateWindow(w.title.c_str(), c.left, c.top, cw, ch, flags);
        if (!w.sdl && (extra & SDL_WINDOW_OPENGL))   // a driver without GL still gives a window
            w.sdl = SDL_CreateWindow(w.title.c_str(), c.left, c.top, cw, ch, flags & ~DWORD(SDL_WINDOW_OPENGL));
        if (!w.sdl)
            std::fprintf(stderr, "SDL_CreateWindow: %s\n", SDL_GetError());
    }

    // The message's parameter points at a structure whose first member is the creation parameter,
    // as in CREATESTRUCT. It has only that member and lives only until the procedure returns.
    struct CreateInfo { LPVOID parameter; } info{parameter};
    // A result of -1 refuses the window, which still gets WM_DESTROY on its way out.
    if (w.proc(handle, WM_CREATE, 0, LPARAM(&info)) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    // The procedure may have destroyed the window during WM_CREATE, which would leave w dangling,
    // so the handle is checked before w is touched.
    if (IsWindow(handle) && (style & WS_VISIBLE)) {
        w.style &= ~WS_VISIBLE;
        ShowWindow(handle, SW_SHOW);
    }
    return IsWindow(handle) ? handle : nullptr;
}

// The newest visible top-level window, or the newest hidden one if none is visible. Age stands for
// stacking order here: with a visible main window 1 and dialog 2 the dialog is in front, and once
// it is hidden the main window is.
HWND FrontWindow()
{
    HWND front = nullptr, newest = nullptr;
    unsigned frontSerial = 0, newestSerial = 0;
    for (auto& [handle, w] : State().windows) {
        if ((w->style & WS_CHILD) || w->destroying)
            continue;
        if (w->serial > newestSerial) {
            newest = handle;
            newestSerial = w->serial;
        }
        if ((w->style & WS_VISIBLE) && w->serial > frontSerial) {
            front = handle;
            frontSerial = w->serial;
        }
    }
    return front ? front : newest;
}

BOOL IsWindow(HWND window)
{
    return window && FindWindowObject(window) ? TRUE : FALSE;
}

// Sends WM_DESTROY while the window and its children still exist, then destroys the children, and
// only then unlinks and frees the window itself. The object is gone after the erase.
BOOL DestroyWindow(HWND window)
{
    HWND__* w = FindWindowObject(window);
    // A procedure may call this again from WM_DESTROY; the mark turns that into a harmless success
    // instead of a second teardown.
    if (!w || w->destroying)
        return w ? TRUE : FALSE;
    w->destroying = true;
    w->proc(window, WM_DESTROY, 0, 0);
    // A copy, because each child takes itself out of the parent's list as it goes. The list holds
    // owned top-level windows as well, so dialogs go with their owner.
    const std::vector<HWND> children = w->children;
    for (HWND child : children)
        DestroyWindow(child);
    if (HWND__* p = FindWindowObject(w->parent))
        std::erase(p->children, window);
    if (w->sdl)
        SDL_DestroyWindow(w->sdl);
    ForgetQueuedMessages(window);
    State().windows.erase(window);
    return TRUE;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_SYSCOMMAND:
        // Windows keeps the low four bits of a system command for itself, so they are masked off.
        // WM_CLOSE is sent, not called directly, to let the window's own procedure answer it
        // before it comes back here to destroy the window.
        if ((wParam & 0xFFF0) == SC_CLOSE)
            SendMessageA(window, WM_CLOSE, 0, 0);
        return 0;
    case WM_SETCURSOR:
        if (HWND__* w = FindWindowObject(window); w && w->cursor && LOWORD(lParam) == HTCLIENT)
            SetCursor(w->cursor);
        return 0;
    default:
        return 0;
    }
}

// The class is compared without regard to case, the title exactly; a null or integer class and a
// null title match anything. The table is ordered by handle, so among several matches the one
// returned is not necessarily the oldest or newest.
HWND FindWindowA(LPCSTR className, LPCSTR title)
{
    const std::string wanted = Lower(className && !IS_INTRESOURCE(className) ? className : nullptr);
    for (auto& [handle, w] : State().windows) {
        if (w->style & WS_CHILD)
            continue;
        if (!wanted.empty() && Lower(w->className.c_str()) != wanted)
            continue;
        if (title && w->title != title)
            continue;
        return handle;
    }
    return nullptr;
}

HWND GetParent(HWND window)
{
    HWND__* w = FindWindowObject(window);
    return w ? w->parent : nullptr;
}

HWND GetWindow(HWND window, UINT relation)
{
    HWND__* w = FindWindowObject(window);
    if (!w)
        return nullptr;
    // Children are listed in creation order, so GW_CHILD gives the oldest one left and GW_HWNDNEXT
    // steps towards newer ones.
    if (relation == GW_CHILD)
        return w->children.empty() ? nullptr : w->children.front();
    if (relation == GW_HWNDNEXT) {
        HWND__* p = FindWindowObject(w->parent);
        if (!p)
            return nullptr;
        auto it = std::find(p->children.begin(), p->children.end(), window);
        return it == p->children.end() || it + 1 == p->children.end() ? nullptr : *(it + 1);
    }
    return nullptr;
}

int GetClassNameA(HWND window, LPSTR buffer, int size)
{
    HWND__* w = FindWindowObject(window);
    if (!buffer || size <= 0)
        return 0;
    // Emptied before the window is checked, so an unknown window leaves a valid empty string.
    buffer[0] = 0;
    if (!w)
        return 0;
    // Leaves room for the terminator: size 4 and class "Button" give "But" and a result of 3.
    const int n = std::min<int>(size - 1, int(w->className.size()));
    std::memcpy(buffer, w->className.data(), n);
    buffer[n] = 0;
    return n;
}

// Returns whether the window was visible before, not whether the call worked. Every command but
// SW_HIDE sets the visible bit, minimizing included. For a child the bit is all that changes.
BOOL ShowWindow(HWND window, int command)
{
    HWND__* w = FindWindowObject(window);
    if (!w)
        return FALSE;
    const BOOL was = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    if (command == SW_HIDE)
        w->style &= ~WS_VISIBLE;
    else
        w->style |= WS_VISIBLE;
    if (w->sdl) {
        switch (command) {
        case SW_HIDE:          SDL_HideWindow(w->sdl); break;
        case SW_MINIMIZE:      SDL_MinimizeWindow(w->sdl); break;
        case SW_RESTORE:       SDL_RestoreWindow(w->sdl); SDL_ShowWindow(w->sdl); break;
        case SW_SHOWMAXIMIZED: SDL_ShowWindow(w->sdl); SDL_MaximizeWindow(w->sdl); break;
        default:               SDL_ShowWindow(w->sdl); break;
        }
    }
    return was;
}

BOOL IsWindowVisible(HWND window)
{
    HWND__* w = FindWindowObject(window);
    return w && (w->style & WS_VISIBLE) ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND window)
{
    // Nothing is pending to be painted here, so only the window's existence is reported.
    return IsWindow(window);
}

// Returns whether the window was disabled before. Only the style bit changes.
BOOL EnableWindow(HWND window, BOOL enable)
{
    HWND__* w = FindWindowObject(window);
    if (!w)
        return FALSE;
    const BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    if (enable)
        w->style &= ~WS_DISABLED;
    else
        w->style |= WS_DISABLED;
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND window)
{
    HWND__* w = FindWindowObject(window);
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL SetWindowTextA(HWND window, LPCSTR text)
{
    HWND__* w = FindWindowObject(window);
    if (!w)
        return FALSE;
    w->title = text ? text : "";
    if (w->sdl)
        SDL_SetWindowTitle(w->sdl, w->title.c_str());
    return TRUE;
}

int GetWindowTextA(HWND window, LPSTR buffer, int size)
{
    HWND__* w = FindWindowObject(window);
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = 0;
    if (!w)
        return 0;
    const int n = std::min<int>(size - 1, int(w->title.size()));
    std::memcpy(buffer, w->title.data(), n);
    buffer[n] = 0;
    return n;
}

int GetWindowTextLengthA(HWND window)
{
    HWND__* w = FindWindowObject(window);
    return w ? int(w->title.size()) : 0;
}

LONG_PTR GetWindowLongPtrA(HWND window, int index)
{
    HWND__* w = FindWindowObject(window);
    if (!w)
        return 0;
    switch (index) {
    case GWL_STYLE:     return LONG_PTR(w->style);
    case GWLP_ID:       return w->id;
    case GWLP_USERDATA: return w->userData;
    default:            return 0;
    }
}

LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value)
{
    HWND__* w = FindWindowObject(window);
    if (!w)
        return 0;
    LONG_PTR previous = GetWindowLongPtrA(window, index);
    switch (index) {
    // Only the stored bits change: the SDL window keeps the flags it was created with. The frame
    // is worked out from the style on each use, so a new style also changes the client area of the
    // same outer rectangle.
    case GWL_STYLE:     w->style = DWORD(value); break;
    case GWLP_ID:       w->id = value; break;
    case GWLP_USERDATA: w->userData = value; break;
    default:            return 0;
    }
    return previous;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    HWND__* w = FindWindowObject(window);
    if (!w)
        return FALSE;
    // The client area before the change, to tell below whether it moved or grew.
    const RECT before = ClientScreenRect(*w);
    RECT r = w->rect;
    if (!(flags & SWP_NOMOVE)) {
        // Shifts the far edges by the same distance so the size is kept: moving 10..110 to x 50
        // gives 50..150.
        r.right += x - r.left;
        r.bottom += y - r.top;
        r.left = x;
        r.top = y;
    }
    if (!(flags & SWP_NOSIZE)) {
        r.right = r.left + std::max(0, width);
        r.bottom = r.top + std::max(0, height);
    }
    w->rect = r;
    // Only the two topmost values have an effect; placing a window behind another one is ignored.
    if (!(flags & SWP_NOZORDER) && (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST)) {
        if (insertAfter == HWND_TOPMOST)
            w->exStyle |= WS_EX_TOPMOST;
        else
            w->exStyle &= ~WS_EX_TOPMOST;
        if (w->sdl)
            SDL_SetWindowAlwaysOnTop(w->sdl, insertAfter == HWND_TOPMOST ? SDL_TRUE : SDL_FALSE);
    }
    // The new rectangle is already stored at this point, so the event SDL sends back for it
    // compares as unchanged and is not announced twice.
    ApplyGeometryToSdl(*w);
    if (flags & SWP_SHOWWINDOW)
        ShowWindow(window, SW_SHOW);
    if (flags & SWP_HIDEWINDOW)
        ShowWindow(window, SW_HIDE);

    // Copied out of the object because the messages below run the window's procedure. It may
    // destroy the window on WM_MOVE, hence the check before WM_SIZE.
    const RECT after = ClientScreenRect(*w);
    if (after.left != before.left || after.top != before.top)
        SendMessageA(window, WM_MOVE, 0, MAKELPARAM(after.left, after.top));
    if (IsWindow(window) && (after.right - after.left != before.right - before.left ||
                             after.bottom - after.top != before.bottom - before.top))
        SendMessageA(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(after.right - after.left, after.bottom - after.top));
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL)
{
    // The last argument, whether to repaint, is ignored.
    return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL GetWindowRect(HWND window, RECT* rect)
{
    HWND__* w = FindWindowObject(window);
    if (!w || !rect)
        return FALSE;
    const POINT origin = ScreenOrigin(*w);
    *rect = {w->rect.left + origin.x, w->rect.top + origin.y, w->rect.right + origin.x, w->rect.bottom + origin.y};
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect)
{
    HWND__* w = FindWindowObject(window);
    if (!w || !rect)
        return FALSE;
    const RECT c = ClientScreenRect(*w);
    *rect = {0, 0, c.right - c.left, c.bottom - c.top};
    return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point)
{
    HWND__* w = FindWindowObject(window);
    if (!w || !point)
        return FALSE;
    // Two steps: the client area relative to the parent, then the parent's own place on the
    // screen, which is (0, 0) for a top-level window.
    const RECT c = ClientScreenRect(*w);
    const POINT origin = ScreenOrigin(*w);
    point->x += c.left + origin.x;
    point->y += c.top + origin.y;
    return TRUE;
}

// Grows a client rectangle to the outer one using the same insets ClientScreenRect takes off, so a
// window created with the result has the client size asked for. The menu argument adds no height.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD exStyle)
{
    if (!rect)
        return FALSE;
    const Insets f = FrameOf(style, exStyle);
    rect->left -= f.left;
    rect->top -= f.top;
    rect->right += f.right;
    rect->bottom += f.bottom;
    return TRUE;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu)
{
    return AdjustWindowRectEx(rect, style, menu, 0);
}

// FrameOf builds on these sizes, so changing one changes the client area of each window with that
// frame.
int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
        SDL_DisplayMode mode;
        if (StartVideo() && SDL_GetDesktopDisplayMode(0, &mode) == 0)
            return index == SM_CXSCREEN ? mode.w : mode.h;
        // Stands in for the desktop size when there is no video or SDL cannot tell.
        return index == SM_CXSCREEN ? 1024 : 768;
    }
    case SM_CYCAPTION:  return 19;
    case SM_CXBORDER:
    case SM_CYBORDER:   return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    // A thick frame is the dialog frame and 5 pixels more, as the show's own
    // sizing ("+ 10" on each axis) expects.
    case SM_CXFRAME:
    case SM_CYFRAME:    return 8;
    default:            return 0;
    }
}

// A counter, not a switch: two hides need two shows. The pointer can be seen from 0 upwards.
int ShowCursor(BOOL show)
{
    WindowState& s = State();
    s.cursorCount += show ? 1 : -1;
    ApplyCursor();
    return s.cursorCount;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    WindowState& s = State();
    HCURSOR previous = s.cursor;
    s.cursor = cursor;
    ApplyCursor();
    return previous;
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR name)
{
    // Other names give null, which hides the pointer once it is passed to SetCursor. SDL is told
    // only to show or hide, not which shape to use.
    return name == IDC_ARROW ? ArrowCursor : nullptr;
}

HICON LoadIconA(HINSTANCE, LPCSTR name)
{
    return name ? Token<HICON>(0x1C0) : nullptr;
}

HGDIOBJ GetStockObject(int object)
{
    return Token<HGDIOBJ>(0x5700 + std::uintptr_t(object));
}

BOOL GetCursorPos(POINT* point)
{
    if (!point)
        return FALSE;
    // Without a display the position last given to SetCursorPos is returned, so the two calls
    // still agree.
    if (WindowSystem::HasDisplay()) {
        int x = 0, y = 0;
        SDL_GetGlobalMouseState(&x, &y);
        *point = {x, y};
    } else {
        *point = State().cursorPos;
    }
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    State().cursorPos = {x, y};
    if (WindowSystem::HasDisplay())
        SDL_WarpMouseGlobal(x, y);
    return TRUE;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    // Written in every case, so the text is not lost when no box can be shown.
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    // The box blocks until it is dismissed; without a display the call returns at once. The answer
    // is IDOK either way.
    if (WindowSystem::HasDisplay()) {
        const Uint32 flags = (type & 0xF0) == MB_ICONERROR ? SDL_MESSAGEBOX_ERROR
                           : (type & 0xF0) == MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION;
        SDL_ShowSimpleMessageBox(flags, caption ? caption : "", text ? text : "", WindowSystem::GetSdlWindow(owner));
    }
    return IDOK;
}

namespace WindowSystem {

bool HasVideo()
{
    return StartVideo();
}

// The offscreen and dummy drivers do create windows, but nobody can see them or point at them, so
// they count as video and not as a display.
bool HasDisplay()
{
    if (!StartVideo())
        return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

SDL_Window* GetSdlWindow(HWND window)
{
    HWND__* w = FindWindowObject(window);
    return w ? w->sdl : nullptr;
}

DWORD GetSdlWindowFlags(HWND window)
{
    SDL_Window* sdl = GetSdlWindow(window);
    return sdl ? SDL_GetWindowFlags(sdl) : 0;
}

// The context is kept as a plain pointer and must stay valid while the sink is set. A null sink
// brings back the translated messages.
void SetEventSink(HWND window, EventSink sink, void* context)
{
    if (HWND__* w = FindWindowObject(window)) {
        w->sink = sink;
        w->sinkContext = context;
    }
}

void SetNextWindowFlags(DWORD sdlFlags)
{
    State().nextFlags = sdlFlags;
}

void ResetForTest()
{
    WindowState& s = State();
    // WM_DESTROY handlers may create or destroy windows, so the table is read afresh on each round
    // and no iterator is kept.
    while (!s.windows.empty()) {
        HWND top = s.windows.begin()->first;
        // Climbs to the root first, so that parents get WM_DESTROY before their children, as in an
        // ordinary close.
        for (HWND__* w = FindWindowObject(top); w && w->parent && IsWindow(w->parent); w = FindWindowObject(top))
            top = w->parent;
        DestroyWindow(top);
    }
    s.classes.clear();
    s.cursorCount = 0;
    s.cursor = nullptr;
    s.cursorPos = {0, 0};
    s.nextFlags = 0;
    // Comes last, because the procedures run above may have posted messages or a quit. Video stays
    // up and the serials go on counting, so a new window is not mistaken for the one
    // DeliverInterrupt last closed.
    ResetQueueForTest();
}

} // namespace WindowSystem
