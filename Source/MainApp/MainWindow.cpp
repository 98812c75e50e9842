/*
 * Registers and creates one Win32 window, then pumps its messages and calls Frame between them.
 * Messages enter through a static procedure, which reaches the object through a file-wide pointer
 * and looks the message up in a map of member functions. A handler that returns true ends the
 * message there; on false it goes on to the default procedure. Init and the handlers set the
 * created and quit flags, and Run uses them to decide whether to wait for a message or to poll.
 */
#include "MainApp/MainWindow.h"

#include "MainApp/DisplayBackend.h"
#include "MainApp/Failure.h"
#include "MainApp/SeException.h"
#include "Platform/Crash/Crash.h"

namespace {

CMainWindow* currentMainWindow = nullptr;

constexpr DWORD WindowedStyle = WS_VISIBLE | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;   // 0x100E0000
constexpr WORD MainIcon = 113;

} // namespace

CMainWindow::CMainWindow(HINSTANCE hInstance, const char* line, int show)
    : commandLine(line ? line : ""), instance(hInstance), showCommand(show)
{
    currentMainWindow = this;
    // These pointers name virtual methods, so a derived class's override is the one called. Adding
    // another handler for the same message has no effect, because emplace keeps the first entry;
    // override the method instead.
    AddMessageHandler(WM_SETCURSOR, &CMainWindow::OnSetCursor);
    AddMessageHandler(WM_DESTROY, &CMainWindow::OnDestroy);
    AddMessageHandler(WM_KEYDOWN, &CMainWindow::OnKeyDown);
    AddMessageHandler(WM_SYSCOMMAND, &CMainWindow::OnSysCommand);
    _set_se_translator(SeTranslator);
}

CMainWindow::~CMainWindow()
{
    // Cleared before DestroyWindow, so the messages that call sends go to DefWindowProcA and not
    // to the handlers of an object already being destroyed.
    if (currentMainWindow == this)
        currentMainWindow = nullptr;
    if (window)
        DestroyWindow(window);
}

CMainWindow* CMainWindow::GetCurrent()
{
    return currentMainWindow;
}

void CMainWindow::AddMessageHandler(UINT message, Handler handler)
{
    messageMap.emplace(u16(message), handler);
}

LRESULT CMainWindow::StaticWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!currentMainWindow)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    return currentMainWindow->WindowProc(hwnd, message, wParam, lParam);
}

LRESULT CMainWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto it = messageMap.find(u16(message));
    if (it != messageMap.end() && (this->*it->second)(wParam, lParam))
        return 1;
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

bool CMainWindow::Init()
{
    WNDCLASSA windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = StaticWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(MainIcon));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    windowClass.lpszClassName = className.c_str();
    if (!RegisterClassA(&windowClass))
        ThrowError(this, "Unable to register Window Class");

    const int frame = GetSystemMetrics(SM_CXDLGFRAME);
    const DWORD style = windowed ? WindowedStyle : 0;
    // The client area, the picture, is centred: the frame may go off the screen.
    RECT client{0, 0, LONG(width), LONG(height)};
    AdjustWindowRect(&client, style, FALSE);
    // With a screen 1024 wide, a width of 640 and a left border of 4, client.left is -4 and x is
    // 512 - 320 - 4 = 188. The picture then starts at 192, with 192 pixels left on either side.
    const int x = GetSystemMetrics(SM_CXSCREEN) / 2 - int(width) / 2 + client.left;
    const int y = GetSystemMetrics(SM_CYSCREEN) / 2 - int(height) / 2 + client.top;
    // The render device draws into this window.
    PrepareDisplayWindow();
    window = CreateWindowExA(0, className.c_str(), title.c_str(), style, x, y,
                             int(width) + 2 * frame, int(height) + 2 * frame + GetSystemMetrics(SM_CYCAPTION),
                             nullptr, nullptr, instance, nullptr);
    if (!window)
        ThrowError(this, "Can't create main Window");
    if (!windowed)
        SetCursor(nullptr);
    created = 1;
    return true;
}

bool CMainWindow::Run()
{
    MSG message{};
    do {
        // With no window yet and no quit, the loop blocks in GetMessageA. Once created or quitting
        // it only polls, so Frame runs without waiting for input. WM_QUIT makes GetMessageA return
        // 0, which leaves the loop without another Frame.
        if (!created && !quit) {
            if (!GetMessageA(&message, nullptr, 0, 0))
                break;
            TranslateMessage(&message);
            DispatchMessageA(&message);
        } else if (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!GetMessageA(&message, nullptr, 0, 0))
                break;
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        Frame();
    } while (message.message != WM_QUIT);
    return false;
}

bool CMainWindow::OnSetCursor(WPARAM, LPARAM)
{
    SetCursor(nullptr);
    return false;
}

bool CMainWindow::OnDestroy(WPARAM, LPARAM)
{
    quit = 1;
    created = 0;
    PostQuitMessage(0);
    return false;
}

bool CMainWindow::OnKeyDown(WPARAM wParam, LPARAM)
{
    if (wParam == VK_ESCAPE) {
        created = 0;
        quit = 1;
        PostQuitMessage(0);
    }
    return false;
}

bool CMainWindow::OnSysCommand(WPARAM wParam, LPARAM)
{
    // Swallowed, so the display does not power down during the show.
    return (wParam & 0xFFF0) == SC_MONITORPOWER;
}
