#pragma once
// A modal dialog from one of the program's dialog resources. One dialog
// procedure serves every dialog through the current dialog; a message map
// routes its messages to virtual handlers.
#include "Foundation/Types.h"
#include "Platform/Dialog/DialogBox.h"

#include <map>
#include <string>

class CDialog {
public:
    using Handler = bool (CDialog::*)(WPARAM wParam, LPARAM lParam);

    virtual         ~CDialog();
    // True when the dialog ended through IDOK; one that could not be made counts as cancelled.
    virtual bool    DoModal(HINSTANCE instance, HWND parent, int resourceId, const char* caption);
    virtual INT_PTR Dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);   // 1 when handled
    virtual bool    OnInitDialog(WPARAM wParam, LPARAM lParam);   // sets the caption; false
    virtual bool    OnCommand(WPARAM wParam, LPARAM lParam);      // IDOK and IDCANCEL end the dialog

    void            AddMessageHandler(UINT message, Handler handler);   // an existing entry stays
    HWND            GetWindowHandle() const { return window; }
    static CDialog* GetCurrent();                                 // the dialog shown last

protected:
    // DoModal on a template in memory (the system's own dialogs).
    bool            DoModalIndirect(HINSTANCE instance, HWND parent, const DialogTemplate* dialogTemplate,
                                    const char* caption);
    void            Prepare(const char* caption);
    static INT_PTR  DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HWND            window = nullptr;     // set on every message dispatched
    std::string     caption;
    std::map<UINT, Handler> messageMap;
};
