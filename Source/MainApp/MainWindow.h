#pragma once
// The show's main window: its class, the window windowed or for full screen,
// a message map from message id to virtual handler, and the run loop that
// calls Frame once per pass. The application derives from it and brings the
// frame step.
#include "Foundation/Types.h"
#include "MainApp/GuiObject.h"
#include "Platform/Window/Window.h"

#include <map>
#include <string>

class CMainWindow : public CGuiObject {
public:
    using Handler = bool (CMainWindow::*)(WPARAM wParam, LPARAM lParam);

                    CMainWindow(HINSTANCE instance, const char* commandLine, int showCommand);
                    ~CMainWindow() override;

    virtual bool    Run();                  // false when the loop has ended
    virtual bool    Init();                 // the class and the window; raises on failure
    virtual void    Frame() {}
    virtual bool    OnSetCursor(WPARAM wParam, LPARAM lParam);
    virtual bool    OnDestroy(WPARAM wParam, LPARAM lParam);
    virtual bool    OnKeyDown(WPARAM wParam, LPARAM lParam);
    virtual bool    OnSysCommand(WPARAM wParam, LPARAM lParam);

    void            AddMessageHandler(UINT message, Handler handler);   // the first handler of a message stays
    LRESULT         WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static CMainWindow* GetCurrent();

    HWND            GetWindowHandle() const { return window; }
    bool            IsQuit() const { return quit != 0; }
    bool            IsCreated() const { return created != 0; }

protected:
    static LRESULT  StaticWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    std::string     commandLine;
    std::string     title;
    HWND            window = nullptr;
    HINSTANCE       instance = nullptr;
    u8              quit = 0;               // the show is to end
    u32             width = 640;            // client size
    u32             height = 480;
    u8              windowed = 0;           // 0: full screen
    std::map<u16, Handler> messageMap;
    std::string     className = "Kelda";
    int             showCommand = 0;        // not read again
    u8              created = 0;            // the window exists and the show runs
};
