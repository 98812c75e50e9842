/*
 * Shows a text in a topmost modal dialog: Show stores it before DoModal, because OnInitDialog
 * copies it from there into control 1022.
 */
#include "MainApp/UserExceptionDialog.h"

CUserExceptionDialog::~CUserExceptionDialog()
{
    if (font)
        DeleteObject(reinterpret_cast<HGDIOBJ>(font));
}

void CUserExceptionDialog::Show(HINSTANCE instance, HWND parent, int resourceId, CDemoApp* app,
                                const char* caption, const char* text)
{
    message = text ? text : "";
    application = app;
    DoModal(instance, parent, resourceId, caption);
}

bool CUserExceptionDialog::OnInitDialog(WPARAM wParam, LPARAM lParam)
{
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // Created once and reused by later showings; the control doesn't own the font, so the
    // destructor deletes it.
    if (!font)
        font = CreateFontA(14, 0, 0, 0, 0, 0, 0, 0, 0, OUT_STRING_PRECIS, 0, PROOF_QUALITY, 0, "Courier New");
    SendDlgItemMessageA(window, 1022, WM_SETFONT, WPARAM(font), 1);
    SetDlgItemTextA(window, 1022, message.c_str());
    return CDialog::OnInitDialog(wParam, lParam);
}
