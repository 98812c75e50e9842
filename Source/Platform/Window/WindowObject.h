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
};

bool    StartVideo();
HWND__* FindWindowObject(HWND window);
HWND    WindowFromSdl(unsigned sdlId);
// The window manager moved or sized an SDL window: the outer rectangle follows its client area.
void    SetWindowClientFromSdl(HWND window, int x, int y, int width, int height, bool* moved, bool* sized);
void    ForgetQueuedMessages(HWND window);
void    ResetQueueForTest();
