// The program's dialog resources.
#include "Platform/Dialog/DialogBox.h"

namespace {

// CBS_DROPDOWNLIST lets a person pick an entry but not type one, so a choice arrives as an index.
constexpr DWORD ComboStyle = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
// Shared by 103 and 115; 112 spells out the same flags without DS_CENTER.
constexpr DWORD ErrorDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT;

// Built on the first call and kept until the program ends. The table is const and does not grow,
// so the addresses of its entries stay good for FindDialogTemplate's callers.
const std::vector<DialogTemplate>& Templates()
{
    // Values follow the field order of DialogTemplate and, in the inner braces, of DialogControl.
    // In 103 a control 219 units wide at x 7 ends at 226 and leaves the same 7 units free at the
    // right of 233. Labels share IDC_STATIC, so a lookup by id cannot tell them apart; a control
    // whose text or state the program reads or sets needs an id that is unique within its dialog.
    static const std::vector<DialogTemplate> templates = {
        {103, ErrorDialogStyle, 0, 233, 178, "MS Sans Serif", 8, "", {
            {1000, "EDIT", "", ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_BORDER, 7, 16, 219, 48},
            {1001, "STATIC", "", 0, 7, 74, 219, 20},
            {1002, "STATIC", "", 0, 7, 113, 219, 40},
            {IDC_STATIC, "STATIC", "Message", 0, 7, 7, 78, 8},
            {IDC_STATIC, "STATIC", "GetLastError (Informative)", 0, 7, 65, 219, 8},
            {IDC_STATIC, "STATIC", "TraceBack", 0, 7, 103, 78, 8},
            {IDOK, "BUTTON", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 92, 157, 50, 14},
        }},
        {104, WS_CAPTION | WS_SYSMENU | DS_CENTER | DS_SETFOREGROUND | DS_SETFONT, 0, 187, 193, "MS Sans Serif", 8, "", {
            {IDOK, "BUTTON", "&Start", BS_DEFPUSHBUTTON | WS_TABSTOP, 31, 169, 149, 17},
            {IDCANCEL, "BUTTON", "&Quit", BS_PUSHBUTTON | WS_TABSTOP, 7, 169, 22, 17},
            {1001, "COMBOBOX", "", ComboStyle, 8, 18, 172, 68},
            {IDC_STATIC, "STATIC", "Driver", 0, 8, 8, 172, 8},
            {1003, "COMBOBOX", "", ComboStyle, 8, 45, 172, 96},
            {IDC_STATIC, "STATIC", "Device", 0, 8, 35, 172, 8},
            {1004, "COMBOBOX", "", ComboStyle, 8, 73, 172, 111},
            {IDC_STATIC, "STATIC", "Resolution", 0, 8, 63, 172, 8},
            {1002, "BUTTON", "&Fullscreen", BS_AUTOCHECKBOX | WS_TABSTOP, 7, 92, 173, 10},
            {IDC_STATIC, "STATIC", "Zinnia", WS_DISABLED, 83, 124, 21, 8},
            {IDC_STATIC, "STATIC", "", SS_ETCHEDHORZ, 107, 129, 73, 1},
            {IDC_STATIC, "STATIC", "", SS_ETCHEDHORZ, 7, 129, 72, 1},
            // The web address: the dialog shows the setting here when it opens.
            {1023, "STATIC", "", WS_DISABLED | SS_NOTIFY, 53, 135, 81, 8},
            {IDC_STATIC, "STATIC", "", SS_ETCHEDHORZ, 137, 139, 43, 1},
            {IDC_STATIC, "STATIC", "", SS_ETCHEDHORZ, 7, 139, 43, 1},
            {IDC_STATIC, "STATIC", "", SS_ETCHEDFRAME, 7, 119, 173, 31},
        }},
        {112, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 146, 62, "MS Sans Serif", 8, "", {
            {IDOK, "BUTTON", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 89, 41, 50, 14},
            {1018, "EDIT", "", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 7, 16, 131, 12},
            {IDC_STATIC, "STATIC", "FileName", 0, 7, 7, 30, 8},
            {1019, "EDIT", "", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 7, 43, 37, 12},
            {IDC_STATIC, "STATIC", "Frame Rate", 0, 7, 34, 38, 8},
            {IDC_STATIC, "STATIC", "Fps", 0, 47, 45, 14, 8},
        }},
        {115, ErrorDialogStyle, WS_EX_TOOLWINDOW, 342, 92, "MS Sans Serif", 8, "", {
            {1022, "EDIT", "", ES_MULTILINE | ES_READONLY | WS_VSCROLL, 2, 2, 338, 70},
            {IDOK, "BUTTON", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 2, 73, 338, 17},
        }},
    };
    return templates;
}

} // namespace

// Looks through the table in order and gives the first entry with this id. The caller gets a
// pointer into the shared table, not a copy, and must not free it.
const DialogTemplate* FindDialogTemplate(WORD resourceId)
{
    for (const DialogTemplate& t : Templates())
        if (t.resourceId == resourceId)
            return &t;
    return nullptr;
}
