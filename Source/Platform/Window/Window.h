#pragma once
// Windows and their message queue in the Windows shapes the shell uses, over
// SDL2. A top-level window is an SDL window when SDL's video starts (SDL's
// "offscreen" driver in the tests); without video the window still exists as
// an object with its geometry, so everything but the picture works headless.
// Child windows (the controls of a dialog) are objects only. All of this runs
// on the main thread, as SDL's video must.
#include "Platform/Kernel/Kernel.h"

#include <cstdint>

using UINT     = unsigned int;
using WPARAM   = std::uintptr_t;
using LPARAM   = std::intptr_t;
using LRESULT  = std::intptr_t;
using LONG_PTR = std::intptr_t;
using INT_PTR  = std::intptr_t;
using ATOM     = WORD;
using LPCSTR   = const char*;

struct HICON__;   using HICON   = HICON__*;
struct HCURSOR__; using HCURSOR = HCURSOR__*;
struct HBRUSH__;  using HBRUSH  = HBRUSH__*;
struct HMENU__;   using HMENU   = HMENU__*;
struct HGDIOBJ__; using HGDIOBJ = HGDIOBJ__*;
struct HFONT__;   using HFONT   = HFONT__*;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct WNDCLASSA {
    UINT      style;
    WNDPROC   lpfnWndProc;
    int       cbClsExtra;
    int       cbWndExtra;
    HINSTANCE hInstance;
    HICON     hIcon;
    HCURSOR   hCursor;
    HBRUSH    hbrBackground;
    LPCSTR    lpszMenuName;
    LPCSTR    lpszClassName;
};

struct MSG {
    HWND   hwnd;
    UINT   message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD  time;       // milliseconds since SDL started
    POINT  pt;
};

constexpr WORD  LOWORD(std::uintptr_t v) { return WORD(v & 0xFFFF); }
constexpr WORD  HIWORD(std::uintptr_t v) { return WORD((v >> 16) & 0xFFFF); }
constexpr LPARAM MAKELPARAM(int low, int high) { return LPARAM(DWORD(WORD(low)) | (DWORD(WORD(high)) << 16)); }
constexpr WPARAM MAKEWPARAM(int low, int high) { return WPARAM(DWORD(WORD(low)) | (DWORD(WORD(high)) << 16)); }
inline LPCSTR MAKEINTRESOURCEA(WORD id) { return reinterpret_cast<LPCSTR>(std::uintptr_t(id)); }
inline bool IS_INTRESOURCE(const void* p) { return (reinterpret_cast<std::uintptr_t>(p) >> 16) == 0; }

// Messages.
constexpr UINT WM_NULL        = 0x0000;
constexpr UINT WM_CREATE      = 0x0001;
constexpr UINT WM_DESTROY     = 0x0002;
constexpr UINT WM_MOVE        = 0x0003;
constexpr UINT WM_SIZE        = 0x0005;
constexpr UINT WM_SETTEXT     = 0x000C;
constexpr UINT WM_PAINT       = 0x000F;
constexpr UINT WM_CLOSE       = 0x0010;
constexpr UINT WM_QUIT        = 0x0012;
constexpr UINT WM_SETCURSOR   = 0x0020;
constexpr UINT WM_SETFONT     = 0x0030;
constexpr UINT WM_KEYDOWN     = 0x0100;
constexpr UINT WM_KEYUP       = 0x0101;
constexpr UINT WM_CHAR        = 0x0102;
constexpr UINT WM_INITDIALOG  = 0x0110;
constexpr UINT WM_COMMAND     = 0x0111;
constexpr UINT WM_SYSCOMMAND  = 0x0112;
constexpr UINT WM_MOUSEMOVE   = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP   = 0x0202;
constexpr UINT WM_USER        = 0x0400;

// WM_SYSCOMMAND codes (the low four bits are the system's own).
constexpr WPARAM SC_CLOSE        = 0xF060;
constexpr WPARAM SC_SCREENSAVE   = 0xF140;
constexpr WPARAM SC_MONITORPOWER = 0xF170;

constexpr WPARAM SIZE_RESTORED = 0;
constexpr LPARAM HTCLIENT      = 1;

// Virtual keys.
constexpr WPARAM VK_BACK   = 0x08;
constexpr WPARAM VK_TAB    = 0x09;
constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_SHIFT  = 0x10;
constexpr WPARAM VK_ESCAPE = 0x1B;
constexpr WPARAM VK_SPACE  = 0x20;
constexpr WPARAM VK_LEFT   = 0x25;
constexpr WPARAM VK_UP     = 0x26;
constexpr WPARAM VK_RIGHT  = 0x27;
constexpr WPARAM VK_DOWN   = 0x28;
constexpr WPARAM VK_F1     = 0x70;
constexpr WPARAM VK_F2     = 0x71;
constexpr WPARAM VK_F3     = 0x72;
constexpr WPARAM VK_F4     = 0x73;
constexpr WPARAM VK_F5     = 0x74;
constexpr WPARAM VK_F6     = 0x75;
constexpr WPARAM VK_F7     = 0x76;
constexpr WPARAM VK_F8     = 0x77;
constexpr WPARAM VK_F9     = 0x78;
constexpr WPARAM VK_F10    = 0x79;
constexpr WPARAM VK_F11    = 0x7A;
constexpr WPARAM VK_F12    = 0x7B;

// Window styles.
constexpr DWORD WS_OVERLAPPED  = 0x00000000;
constexpr DWORD WS_POPUP       = 0x80000000;
constexpr DWORD WS_CHILD       = 0x40000000;
constexpr DWORD WS_MINIMIZE    = 0x20000000;
constexpr DWORD WS_VISIBLE     = 0x10000000;
constexpr DWORD WS_DISABLED    = 0x08000000;
constexpr DWORD WS_CAPTION     = 0x00C00000;   // border and dialog frame
constexpr DWORD WS_BORDER      = 0x00800000;
constexpr DWORD WS_DLGFRAME    = 0x00400000;
constexpr DWORD WS_VSCROLL     = 0x00200000;
constexpr DWORD WS_HSCROLL     = 0x00100000;
constexpr DWORD WS_SYSMENU     = 0x00080000;
constexpr DWORD WS_THICKFRAME  = 0x00040000;
constexpr DWORD WS_GROUP       = 0x00020000;
constexpr DWORD WS_TABSTOP     = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_EX_TOPMOST    = 0x00000008;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD WS_EX_APPWINDOW  = 0x00040000;

// Class styles.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;

// ShowWindow.
constexpr int SW_HIDE          = 0;
constexpr int SW_SHOWNORMAL    = 1;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOW          = 5;
constexpr int SW_MINIMIZE      = 6;
constexpr int SW_SHOWNA        = 8;
constexpr int SW_RESTORE       = 9;

// SetWindowPos.
constexpr UINT SWP_NOSIZE     = 0x0001;
constexpr UINT SWP_NOMOVE     = 0x0002;
constexpr UINT SWP_NOZORDER   = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline HWND const HWND_TOP       = reinterpret_cast<HWND>(std::intptr_t(0));
inline HWND const HWND_TOPMOST   = reinterpret_cast<HWND>(std::intptr_t(-1));
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(std::intptr_t(-2));

// System metrics. The frames are this layer's own model of a window's
// non-client area: the SDL window is the client area, the rest is bookkeeping,
// so a window sized with these metrics gets exactly the client size asked for.
constexpr int SM_CXSCREEN   = 0;
constexpr int SM_CYSCREEN   = 1;
constexpr int SM_CYCAPTION  = 4;
constexpr int SM_CXBORDER   = 5;
constexpr int SM_CYBORDER   = 6;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CXFRAME    = 32;
constexpr int SM_CYFRAME    = 33;

// PeekMessage.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE   = 0x0001;

// Window data.
constexpr int GWL_STYLE     = -16;
constexpr int GWLP_ID       = -12;
constexpr int GWLP_USERDATA = -21;

// Stock objects and cursors.
constexpr int LTGRAY_BRUSH = 1;
inline LPCSTR const IDC_ARROW = MAKEINTRESOURCEA(32512);

// Dialog results and MessageBox.
constexpr int IDOK     = 1;
constexpr int IDCANCEL = 2;
constexpr UINT MB_OK           = 0x00000000;
constexpr UINT MB_ICONERROR    = 0x00000010;
constexpr UINT MB_ICONWARNING  = 0x00000030;
constexpr UINT MB_TOPMOST      = 0x00040000;

ATOM    RegisterClassA(const WNDCLASSA* windowClass);         // 0 when the name is taken
BOOL    UnregisterClassA(LPCSTR className, HINSTANCE instance);
HWND    CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style,
                        int x, int y, int width, int height, HWND parent, HMENU menu,
                        HINSTANCE instance, LPVOID parameter);
BOOL    DestroyWindow(HWND window);                           // WM_DESTROY to it, then to its children
BOOL    IsWindow(HWND window);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
HWND    FindWindowA(LPCSTR className, LPCSTR title);          // only windows of this process
HWND    GetParent(HWND window);
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_CHILD    = 5;
HWND    GetWindow(HWND window, UINT relation);                // children in creation order
int     GetClassNameA(HWND window, LPSTR buffer, int size);

BOOL    ShowWindow(HWND window, int command);                 // whether it was visible before
BOOL    IsWindowVisible(HWND window);
BOOL    UpdateWindow(HWND window);
BOOL    EnableWindow(HWND window, BOOL enable);               // whether it was disabled before
BOOL    IsWindowEnabled(HWND window);
BOOL    SetWindowTextA(HWND window, LPCSTR text);
int     GetWindowTextA(HWND window, LPSTR buffer, int size);
int     GetWindowTextLengthA(HWND window);
LONG_PTR GetWindowLongPtrA(HWND window, int index);
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);

BOOL    SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL    MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL    GetWindowRect(HWND window, RECT* rect);                // outer rectangle, screen coordinates
BOOL    GetClientRect(HWND window, RECT* rect);                // (0, 0, width, height)
BOOL    ClientToScreen(HWND window, POINT* point);
BOOL    AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);  // client rectangle -> outer
BOOL    AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
int     GetSystemMetrics(int index);

int     ShowCursor(BOOL show);                                 // the new display count
HCURSOR SetCursor(HCURSOR cursor);                             // null hides the pointer
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);          // IDC_ARROW only
HICON   LoadIconA(HINSTANCE instance, LPCSTR name);            // a token: windows here have no icon
HGDIOBJ GetStockObject(int object);
BOOL    GetCursorPos(POINT* point);
BOOL    SetCursorPos(int x, int y);                            // also moves the pointer when no one can see it

BOOL    GetMessageA(MSG* message, HWND window, UINT first, UINT last);   // FALSE for WM_QUIT
BOOL    PeekMessageA(MSG* message, HWND window, UINT first, UINT last, UINT remove);
BOOL    TranslateMessage(const MSG* message);
LRESULT DispatchMessageA(const MSG* message);
void    PostQuitMessage(int exitCode);
BOOL    PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL    WaitMessage();

// To standard error always; also in a message box of SDL when there is a display.
int     MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// Not of the Windows shape: what the other stand-ins need of this one.
union SDL_Event;
struct SDL_Window;
namespace WindowSystem {
    bool        HasDisplay();                  // video is up and a person can see it (not "offscreen"/"dummy")
    bool        HasVideo();                    // SDL's video started, whatever the driver
    SDL_Window* GetSdlWindow(HWND window);     // null for child windows and without video
    DWORD       GetSdlWindowFlags(HWND window);
    // A window whose SDL events go to a handler of its own instead of the queue
    // (a dialog drawn by its own renderer); null restores the queue.
    using EventSink = void (*)(HWND window, const SDL_Event& event, void* context);
    void        SetEventSink(HWND window, EventSink sink, void* context);
    // Turns every waiting SDL event into queued messages; GetMessageA and
    // PeekMessageA call it too.
    void        PumpEvents();
    // Extra flags for the SDL window of the next top-level window made.
    void        SetNextWindowFlags(DWORD sdlFlags);
    void        ResetForTest();                // destroys every window, empties the queue, forgets classes

    // Ctrl+C in the terminal and SIGTERM end the program the way its close
    // box does: the first one is taken as a click on the close box of the
    // window in front, and of each window in front after it, until the
    // program has ended; a second one ends the process at once. SDL's own
    // handlers, which only queue an SDL_QUIT, are kept away.
    void        CatchInterrupts();
    bool        Interrupted();                 // a first signal came
}
