#pragma once
// Modal dialogs from the program's dialog resources, in the Windows shapes the
// shell uses. A dialog is a window of class "#32770" with one child window per
// control of its template; the controls keep their own state (texts, combo
// entries, check marks) and answer the usual control messages, so a dialog's
// logic runs the same with or without a picture. With a display the dialog is
// drawn with Dear ImGui in an SDL window of its own. Without one, and without
// a test's script, the dialog's texts go to standard error and its default
// button is pressed, as Return would.
#include "Platform/Window/Gdi.h"
#include "Platform/Window/Window.h"

#include <functional>
#include <string>
#include <vector>

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// Dialog styles.
constexpr DWORD DS_SETFONT       = 0x0040;
constexpr DWORD DS_MODALFRAME    = 0x0080;
constexpr DWORD DS_SETFOREGROUND = 0x0200;
constexpr DWORD DS_CENTER        = 0x0800;

// Button styles, notifications and messages.
constexpr DWORD BS_PUSHBUTTON    = 0x0000;
constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
constexpr DWORD BS_AUTOCHECKBOX  = 0x0003;
constexpr DWORD BS_TYPEMASK      = 0x000F;
constexpr WORD  BN_CLICKED       = 0;
constexpr UINT  BM_GETCHECK      = 0x00F0;
constexpr UINT  BM_SETCHECK      = 0x00F1;
constexpr UINT  BM_CLICK         = 0x00F5;
constexpr WPARAM BST_UNCHECKED   = 0;
constexpr WPARAM BST_CHECKED     = 1;

// Edit styles and notifications.
constexpr DWORD ES_MULTILINE     = 0x0004;
constexpr DWORD ES_AUTOHSCROLL   = 0x0080;
constexpr DWORD ES_READONLY      = 0x0800;
constexpr WORD  EN_CHANGE        = 0x0300;

// Static styles and notifications.
constexpr DWORD SS_ETCHEDHORZ    = 0x0010;
constexpr DWORD SS_ETCHEDFRAME   = 0x0012;
constexpr DWORD SS_TYPEMASK      = 0x001F;
constexpr DWORD SS_NOTIFY        = 0x0100;
constexpr WORD  STN_CLICKED      = 0;

// Combo boxes.
constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
constexpr WORD  CBN_SELCHANGE    = 1;
constexpr UINT  CB_GETEDITSEL    = 0x0140;
constexpr UINT  CB_ADDSTRING     = 0x0143;
constexpr UINT  CB_GETCOUNT      = 0x0146;
constexpr UINT  CB_GETCURSEL     = 0x0147;
constexpr UINT  CB_GETLBTEXT     = 0x0148;
constexpr UINT  CB_GETLBTEXTLEN  = 0x0149;
constexpr UINT  CB_INSERTSTRING  = 0x014A;
constexpr UINT  CB_RESETCONTENT  = 0x014B;
constexpr UINT  CB_SETCURSEL     = 0x014E;
constexpr UINT  CB_GETITEMDATA   = 0x0150;
constexpr UINT  CB_SETITEMDATA   = 0x0151;
constexpr LRESULT CB_ERR         = -1;

constexpr UINT  WM_GETFONT       = 0x0031;
constexpr WORD  IDC_STATIC       = 0xFFFF;

// One control of a dialog template; positions and sizes in dialog units.
struct DialogControl {
    WORD        id;
    const char* className;    // "BUTTON", "EDIT", "STATIC", "COMBOBOX"
    const char* text;
    DWORD       style;        // WS_CHILD and WS_VISIBLE are added
    short       x, y, cx, cy;
};

struct DialogTemplate {
    WORD        resourceId;
    DWORD       style;
    DWORD       exStyle;
    short       cx, cy;
    const char* fontName;
    WORD        fontSize;
    const char* caption;
    std::vector<DialogControl> controls;
};

const DialogTemplate* FindDialogTemplate(WORD resourceId);   // null when the program has no such dialog

// Ends with EndDialog's result; -1 when the template does not exist.
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM parameter);
// The same from a template in memory, as the system's own dialogs are made.
INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, const DialogTemplate* dialogTemplate, HWND parent, DLGPROC proc,
                                LPARAM parameter);
BOOL    EndDialog(HWND dialog, INT_PTR result);
HWND    GetDlgItem(HWND dialog, int id);
int     GetDlgCtrlID(HWND control);
BOOL    SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
UINT    GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size);
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
UINT    IsDlgButtonChecked(HWND dialog, int id);
BOOL    CheckDlgButton(HWND dialog, int id, UINT check);


// The web address of a dialog's link opens in the desktop's browser
// ("xdg-open", found on PATH, given the address as its one argument: no shell
// reads it). False when it could not be started.
bool    OpenWebAddress(const char* address);

// What a person does to a dialog, for the renderer and for tests alike: each
// sends the control's notification to the dialog as a click or a choice would.
namespace DialogInput {
    bool    Click(HWND dialog, int id);                   // push button, check box, notifying static
    bool    Select(HWND dialog, int id, int index);       // a combo box entry
    bool    Type(HWND dialog, int id, const char* text);  // replaces an edit control's text
    void    PressKey(HWND dialog, WPARAM virtualKey);     // VK_RETURN: the default button; VK_ESCAPE: cancel
    void    Close(HWND dialog);                           // the close box
    void    MoveMouse(HWND dialog, int x, int y);         // client coordinates of the dialog

    // A test's hand on the next dialogs: called once per pass of the modal
    // loop; it returns false when it has nothing more to do, and a dialog still
    // open then is cancelled. Null ends the script.
    using Script = std::function<bool(HWND dialog)>;
    void    SetScript(Script script);
    std::string DescribeDialog(HWND dialog);              // the caption and every control's text, one a line
}
