#pragma once
// A window base with its own modal message loop. Many skin windows can exist:
// one window procedure serves them all through a process-wide map from window
// handle to object. A later handler for a message replaces the earlier one.
#include "Foundation/Types.h"
#include "MainApp/GuiObject.h"
#include "Platform/Window/Window.h"

#include <map>

class CSkinWindow : public CGuiObject {
public:
    using Handler = bool (CSkinWindow::*)(WPARAM wParam, LPARAM lParam);

    explicit        CSkinWindow(HINSTANCE instance);
                    ~CSkinWindow() override;   // the window itself stays

    // The window is made hidden, its client area width x height, centred on
    // the screen. True, or raises.
    virtual bool    Create(const char* className, const char* windowName, u32 width, u32 height, u16 iconId);
    virtual bool    RunModal(bool peek);       // shows the window; false once it is destroyed
    virtual LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    virtual void    Idle() {}                  // once per pass of RunModal
    virtual bool    OnDestroy(WPARAM wParam, LPARAM lParam);

    void            AddMessageHandler(UINT message, Handler handler);
    HWND            GetWindowHandle() const { return window; }
    bool            IsCreated() const { return created != 0; }
    bool            IsDestroyed() const { return destroyed != 0; }

    // The object behind a window handle; null when none (any more).
    static CSkinWindow* FromHandle(HWND hwnd);

protected:
    static LRESULT  StaticWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HWND            window = nullptr;
    HINSTANCE       instance = nullptr;
    u8              fullScreen = 0;            // 1: no frame, no cursor
    u8              created = 0;               // from Create until WM_DESTROY
    u8              destroyed = 0;             // set by WM_DESTROY; ends RunModal
    std::map<u16, Handler> messageMap;
};
