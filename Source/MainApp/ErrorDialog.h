#pragma once
// Dialog 103: a failure raised as a message text, with the system's text for
// the error that was current when it was raised.
#include "MainApp/Dialog.h"

class CDemoApp;

class CErrorDialog : public CDialog {
public:
                    ~CErrorDialog() override = default;
    void            Show(HINSTANCE instance, HWND parent, int resourceId, CDemoApp* application,
                         const char* caption, const char* message);   // returns when closed
    INT_PTR         Dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    std::string     message;
    CDemoApp*       application = nullptr;   // kept, not used
};
