/*
 * Creates a window and passes its messages to member functions looked up by message number. Create
 * has to come before RunModal, which pumps messages until the WM_DESTROY handler sets the flag
 * that ends the loop. The static window procedure finds the object through the handle map; a
 * handle without an entry gets default processing.
 */
#include "MainApp/SkinWindow.h"

#include "MainApp/Failure.h"

namespace {

constexpr DWORD FramedStyle = WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;   // 0x000E0000

// Made before the program's entry runs; windows leave it when destroyed.
std::map<HWND, CSkinWindow*>& WindowMap()
{
    static std::map<HWND, CSkinWindow*> windows;
    return windows;
}

} // namespace

CSkinWindow::CSkinWindow(HINSTANCE hInstance)
    : instance(hInstance)
{
}

CSkinWindow::~CSkinWindow()
{
    messageMap.clear();
    // The window outlives its object: its later messages get the default processing.
    auto& windows = WindowMap();
    // The owner is compared as well, since the handle may by now belong to another object's
    // window. An object that never made a window finds no entry.
    if (auto it = windows.find(window); it != windows.end() && it->second == this)
        windows.erase(it);
}

CSkinWindow* CSkinWindow::FromHandle(HWND hwnd)
{
    auto& windows = WindowMap();
    auto it = windows.find(hwnd);
    return it == windows.end() ? nullptr : it->second;
}

bool CSkinWindow::Create(const char* className, const char* windowName, u32 width, u32 height, u16 iconId)
{
    WNDCLASSA windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = StaticWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(iconId));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    windowClass.lpszClassName = className;
    if (!RegisterClassA(&windowClass))
        ThrowError(this, "Unable to register Window Class");

    const DWORD style = fullScreen ? 0 : FramedStyle;
    // The outer size that gives a client area of exactly the skin's size with
    // this system's frames.
    RECT outer{0, 0, LONG(width), LONG(height)};
    // The frame pushes left and top below zero, so the outer size is a difference: a frame of 8 at
    // each side turns a width of 640 into -8..648, which is 656.
    AdjustWindowRect(&outer, style, FALSE);
    // On a screen 1024 wide, a width of 640 gives 512 - 320 = 192.
    const int x = GetSystemMetrics(SM_CXSCREEN) / 2 - int(width) / 2;
    const int y = GetSystemMetrics(SM_CYSCREEN) / 2 - int(height) / 2;
    window = CreateWindowExA(0, className, windowName, style, x, y, outer.right - outer.left,
                             outer.bottom - outer.top, nullptr, nullptr, instance, nullptr);
    if (!window)
        ThrowError(this, "Can't create main Window");
    if (fullScreen)
        SetCursor(nullptr);

    // The entry is made after creation, so messages sent during CreateWindowExA get default
    // processing and reach no handler.
    WindowMap()[window] = this;
    created = 1;
    destroyed = 0;
    AddMessageHandler(WM_DESTROY, &CSkinWindow::OnDestroy);
    return true;
}

void CSkinWindow::AddMessageHandler(UINT message, Handler handler)
{
    // Keys are 16 bits wide; a message number above 0xFFFF would share the entry of its low half.
    messageMap[u16(message)] = handler;
}

LRESULT CSkinWindow::StaticWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CSkinWindow* object = FromHandle(hwnd);
    if (!object)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    const LRESULT result = object->WindowProc(hwnd, message, wParam, lParam);
    // A later window may get the same handle.
    if (message == WM_DESTROY)
        WindowMap().erase(hwnd);
    return result;
}

LRESULT CSkinWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto it = messageMap.find(u16(message));
    // A handler returning true ends the processing with result 1; false lets the default
    // processing follow, as OnDestroy does.
    if (it != messageMap.end() && (this->*it->second)(wParam, lParam))
        return 1;
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

bool CSkinWindow::RunModal(bool peek)
{
    ShowWindow(window, SW_SHOWNORMAL);
    if (destroyed)
        return false;
    MSG message{};
    do {
        // Without peek the loop sleeps until a message comes, so Idle runs once per message. With
        // peek Idle also runs on passes that find the queue empty.
        if (!peek) {
            // A WM_QUIT is taken and dropped: only the window's end ends the loop.
            if (GetMessageA(&message, nullptr, 0, 0)) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
        } else if (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) {
            // The message was only looked at, so this call removes it without waiting.
            GetMessageA(&message, nullptr, 0, 0);
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        Idle();
    } while (!destroyed);
    return false;
}

bool CSkinWindow::OnDestroy(WPARAM, LPARAM)
{
    created = 0;
    destroyed = 1;
    return false;
}
