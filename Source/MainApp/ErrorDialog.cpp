/*
 * Shows a failure text modally: the text is stored before DoModal, because Dispatch fills the
 * controls from it when WM_INITDIALOG arrives, and other messages go to the base class's map.
 */
#include "MainApp/ErrorDialog.h"
#include "MainApp/Failure.h"

#include <cstring>

void CErrorDialog::Show(HINSTANCE instance, HWND parent, int resourceId, CDemoApp* app,
                        const char* caption, const char* text)
{
    message = text ? text : "";
    application = app;
    DoModal(instance, parent, resourceId, caption);
}

INT_PTR CErrorDialog::Dispatch(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_INITDIALOG)
        return CDialog::Dispatch(hwnd, msg, wParam, lParam);
    window = hwnd;
    SetWindowTextA(window, caption.c_str());
    SetDlgItemTextA(window, 1000, message.c_str());
    // With 0 recorded, control 1001 is blank instead of showing strerror's text for 0.
    const int error = GetFailureError();
    SetDlgItemTextA(window, 1001, error ? std::strerror(error) : "");
    SetDlgItemTextA(window, 1002, "Not available");
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    return 1;
}
