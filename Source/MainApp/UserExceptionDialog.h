#pragma once
// Dialog 115: an Error's text or a machine fault's report, in a fixed-pitch font.
#include "MainApp/Dialog.h"

class CDemoApp;

class CUserExceptionDialog : public CDialog {
public:
                    ~CUserExceptionDialog() override;
    void            Show(HINSTANCE instance, HWND parent, int resourceId, CDemoApp* application,
                         const char* caption, const char* message);   // returns when closed
    bool            OnInitDialog(WPARAM wParam, LPARAM lParam) override;

private:
    std::string     message;
    CDemoApp*       application = nullptr;   // kept, not used
    HFONT           font = nullptr;
};
