#pragma once
// The object behind a window handle; private to the window stand-in.
#include "Platform/Window/Window.h"

#include <string>
#include <vector>

struct HWND__ {
    std::string className;
    std::string title;
    DWORD       style = 0;
    DWORD       exStyle = 0;
    RECT        rect{};               // outer; a child's is relative to its parent's client area
    WNDPROC     proc = nullptr;
    HCURSOR     cursor = nullptr;     // the class cursor
    HWND        parent = nullptr;
    HINSTANCE   instance = nullptr;
    LONG_PTR    id = 0;               // a control's id
    LONG_PTR    userData = 0;
    SDL_Window* sdl = nullptr;        // top-level windows with video only
    WindowSystem::EventSink sink = nullptr;
    void*       sinkContext = nullptr;
    std::vector<HWND> children;
    bool        destroying = false;
    std::vector<RECT> region;         // window coordinates; empty: no region
    bool        hasRegion = false;
    bool        shaped = false;       // sdl was made as a shaped window
    unsigned    serial = 0;           // later windows have larger ones
};

bool    StartVideo();
HWND__* FindWindowObject(HWND window);
HWND    WindowFromSdl(unsigned sdlId);
// The window manager moved or sized an SDL window: the outer rectangle follows its client area.
void    SetWindowClientFromSdl(HWND window, int x, int y, int width, int height, bool* moved, bool* sized);
void    ForgetQueuedMessages(HWND window);
// The top-level window in front: the newest one shown, else the newest one; null for none.
HWND    FrontWindow();
// Posts the close box's command to the window in front once per window while
// an interrupt is pending; the message queue calls it as it pumps.
void    DeliverInterrupt();
void    ResetQueueForTest();
