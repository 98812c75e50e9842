/*
 * Runs modal dialogs by sending the system's messages through one static procedure to the object
 * in currentDialog, which looks each message up in its map and calls the handler found. The object
 * must be current before the modal call starts, because messages arrive while that call is still
 * running. The pointer stays set after a dialog closes, until another is prepared or the object is
 * destroyed.
 */
#include "MainApp/Dialog.h"

namespace {
CDialog* currentDialog = nullptr;
}

CDialog::~CDialog()
{
    // The current dialog never outlives its object.
    if (currentDialog == this)
        currentDialog = nullptr;
}

CDialog* CDialog::GetCurrent()
{
    return currentDialog;
}

void CDialog::AddMessageHandler(UINT message, Handler handler)
{
    // emplace ignores a key already present, so a WM_COMMAND handler added before DoModal wins
    // over the default that Prepare adds.
    messageMap.emplace(message, handler);
}

void CDialog::Prepare(const char* text)
{
    caption = text ? text : "";
    currentDialog = this;
    AddMessageHandler(WM_INITDIALOG, &CDialog::OnInitDialog);
    AddMessageHandler(WM_COMMAND, &CDialog::OnCommand);
}

bool CDialog::DoModal(HINSTANCE instance, HWND parent, int resourceId, const char* text)
{
    Prepare(text);
    return DialogBoxParamA(instance, MAKEINTRESOURCEA(WORD(resourceId)), parent, DialogProc, LPARAM(this)) == 1;
}

bool CDialog::DoModalIndirect(HINSTANCE instance, HWND parent, const DialogTemplate* dialogTemplate, const char* text)
{
    Prepare(text);
    return DialogBoxIndirectParamA(instance, dialogTemplate, parent, DialogProc, LPARAM(this)) == 1;
}

INT_PTR CDialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return currentDialog ? currentDialog->Dispatch(hwnd, message, wParam, lParam) : 0;
}

INT_PTR CDialog::Dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Stored before the lookup, since the handlers take no window argument and act on this member.
    window = hwnd;
    auto it = messageMap.find(message);
    if (it == messageMap.end())
        return 0;
    return (this->*it->second)(wParam, lParam) ? 1 : 0;
}

bool CDialog::OnInitDialog(WPARAM, LPARAM)
{
    SetWindowTextA(window, caption.c_str());
    return false;
}

bool CDialog::OnCommand(WPARAM wParam, LPARAM)
{
    switch (LOWORD(wParam)) {
    case IDOK:
        EndDialog(window, 1);
        return true;
    case IDCANCEL:
        EndDialog(window, 0);
        return false;
    default:
        return false;
    }
}
