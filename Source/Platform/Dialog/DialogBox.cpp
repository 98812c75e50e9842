/*
 * Runs modal dialogs over the window layer, with their controls, message loop and input.
 * DialogBoxIndirectParamA builds the window from a template, registers a DialogRun for it and
 * loops until EndDialog marks that run as ended. Input from a script, the keyboard or the fallback
 * answer becomes control messages and WM_COMMAND, which DialogWindowProc offers to the caller's
 * dialog procedure. The control classes share ControlProc, which keeps each control's state in a
 * ControlData stored in the window's user data. The table of runs and the current script are
 * shared by every open dialog.
 */
#include "Platform/Dialog/DialogBox.h"
#include "Platform/Dialog/DialogView.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <utility>

extern char** environ;

namespace {

constexpr const char* DialogClass = "#32770";

// Dialog units of "MS Sans Serif" 8: a base unit of 6 x 13 pixels.
int UnitsToPixelsX(int units) { return units * 6 / 4; }
// Division truncates: 100 units high become 162 pixels, not 162.5.
int UnitsToPixelsY(int units) { return units * 13 / 8; }

// One record serves all the control classes; a selection of -1 means that nothing is selected.
struct ControlData {
    std::vector<std::pair<std::string, LPARAM>> items;
    int     selection = -1;
    WPARAM  check = BST_UNCHECKED;
    HFONT   font = nullptr;
};

// Lives on the stack of DialogBoxIndirectParamA, which removes its pointer from Runs before
// returning.
struct DialogRun {
    DLGPROC proc = nullptr;
    bool    ended = false;
    INT_PTR result = 0;
};

// Maps each open dialog to its run, so nested dialogs end independently.
std::map<HWND, DialogRun*>& Runs()
{
    static std::map<HWND, DialogRun*> runs;
    return runs;
}

DialogInput::Script& CurrentScript()
{
    static DialogInput::Script script;
    return script;
}

ControlData* DataOf(HWND control)
{
    return reinterpret_cast<ControlData*>(GetWindowLongPtrA(control, GWLP_USERDATA));
}

std::string ClassOf(HWND control)
{
    char name[32] = {};
    GetClassNameA(control, name, sizeof name);
    return name;
}

DWORD StyleOf(HWND window)
{
    return DWORD(GetWindowLongPtrA(window, GWL_STYLE));
}

// Tells the parent what happened to a control: id in the low word, notification code in the high
// word, and the control's handle in lParam.
void Notify(HWND control, WORD code)
{
    SendMessageA(GetParent(control), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code), LPARAM(control));
}

LRESULT ComboMessage(ControlData& d, UINT message, WPARAM wParam, LPARAM lParam)
{
    const int count = int(d.items.size());
    // Narrowed through a signed type, so that a caller's WPARAM(-1) arrives as -1.
    const int index = int(INT_PTR(wParam));
    switch (message) {
    case CB_ADDSTRING:
        d.items.emplace_back(lParam ? reinterpret_cast<const char*>(lParam) : "", 0);
        // The count before the addition is the index of the new item.
        return count;
    case CB_INSERTSTRING: {
        if (index > count)
            return CB_ERR;
        // A negative index appends, while one beyond the count was refused above.
        const int at = index < 0 ? count : index;
        d.items.insert(d.items.begin() + at, {lParam ? reinterpret_cast<const char*>(lParam) : "", 0});
        // Keeps the same item selected: with item 2 selected, an insertion at 1 moves the
        // selection to 3.
        if (d.selection >= at)
            ++d.selection;
        return at;
    }
    case CB_RESETCONTENT:
        d.items.clear();
        d.selection = -1;
        return 0;
    case CB_GETCOUNT:
        return count;
    case CB_SETCURSEL:
        // An index out of range, -1 included, clears the selection and returns CB_ERR. No
        // notification is sent from here; Select does that for user input.
        d.selection = index >= 0 && index < count ? index : -1;
        return d.selection >= 0 ? d.selection : CB_ERR;
    case CB_GETCURSEL:
        return d.selection >= 0 ? d.selection : CB_ERR;
    case CB_SETITEMDATA:
        if (index < 0 || index >= count)
            return CB_ERR;
        d.items[index].second = lParam;
        return 1;
    case CB_GETITEMDATA:
        // A stored value of -1 cannot be told apart from CB_ERR.
        return index >= 0 && index < count ? d.items[index].second : CB_ERR;
    case CB_GETLBTEXTLEN:
        return index >= 0 && index < count ? LRESULT(d.items[index].first.size()) : CB_ERR;
    case CB_GETLBTEXT:
        if (index < 0 || index >= count || !lParam)
            return CB_ERR;
        // The caller's buffer must hold the length given by CB_GETLBTEXTLEN plus one byte for the
        // terminator.
        std::strcpy(reinterpret_cast<char*>(lParam), d.items[index].first.c_str());
        return LRESULT(d.items[index].first.size());
    default:
        return 0;
    }
}

LRESULT ControlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE) {
        // The window owns this record from WM_CREATE until WM_DESTROY. Messages outside that span
        // find a null pointer and get default handling.
        SetWindowLongPtrA(control, GWLP_USERDATA, LONG_PTR(new ControlData));
        return 0;
    }
    ControlData* d = DataOf(control);
    if (message == WM_DESTROY) {
        delete d;
        SetWindowLongPtrA(control, GWLP_USERDATA, 0);
        return 0;
    }
    if (!d)
        return DefWindowProcA(control, message, wParam, lParam);
    // The combo box messages form one contiguous range of numbers, so a single test routes them
    // all.
    if (message >= CB_GETEDITSEL && message <= CB_SETITEMDATA)
        return ComboMessage(*d, message, wParam, lParam);
    switch (message) {
    case BM_GETCHECK:
        return LRESULT(d->check);
    case BM_SETCHECK:
        d->check = wParam;
        return 0;
    case BM_CLICK:
        if (!IsWindowEnabled(control))
            return 0;
        // The box toggles before the notification, so a dialog procedure that asks for the state
        // in its click handler sees the new one. The class is tested too, because the same style
        // bits mean other things in other classes.
        if ((StyleOf(control) & BS_TYPEMASK) == BS_AUTOCHECKBOX && ClassOf(control) == "BUTTON")
            d->check = d->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        Notify(control, BN_CLICKED);
        return 0;
    case WM_SETFONT:
        d->font = reinterpret_cast<HFONT>(wParam);
        return 0;
    case WM_GETFONT:
        return LRESULT(d->font);
    default:
        return DefWindowProcA(control, message, wParam, lParam);
    }
}

LRESULT DialogWindowProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages sent while the window is being created or destroyed find no run here and take the
    // default path.
    auto it = Runs().find(dialog);
    if (it != Runs().end() && it->second->proc) {
        const INT_PTR handled = it->second->proc(dialog, message, wParam, lParam);
        // The result of WM_INITDIALOG is passed through as it is; for other messages a nonzero
        // result only means handled. Zero leads to the default handling below.
        if (handled)
            return message == WM_INITDIALOG ? handled : TRUE;
    }
    switch (message) {
    // The window stays open unless the dialog procedure answers IDCANCEL by calling EndDialog.
    case WM_CLOSE:
        // The close box cancels, as Escape does.
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), LPARAM(GetDlgItem(dialog, IDCANCEL)));
        return 0;
    default:
        return DefWindowProcA(dialog, message, wParam, lParam);
    }
}

// Registering again is harmless (the name is taken) and brings the classes
// back after a test has reset the window layer.
void RegisterDialogClasses()
{
    // These classes differ only in name here; ControlProc and the input functions tell them apart
    // by class name and style.
    for (const char* name : {"BUTTON", "EDIT", "STATIC", "COMBOBOX"}) {
        WNDCLASSA c{};
        c.lpfnWndProc = ControlProc;
        c.lpszClassName = name;
        RegisterClassA(&c);
    }
    WNDCLASSA c{};
    c.lpfnWndProc = DialogWindowProc;
    c.lpszClassName = DialogClass;
    RegisterClassA(&c);
}

// The template's size is that of the client area, so the frame is added around it: 200 x 100 units
// give 300 x 162 pixels inside. The window is centred on the screen.
HWND CreateDialogWindow(const DialogTemplate& t, HWND parent)
{
    RECT r{0, 0, UnitsToPixelsX(t.cx), UnitsToPixelsY(t.cy)};
    // Created hidden, so that the dialog procedure can fill the controls in WM_INITDIALOG before
    // anything is shown.
    const DWORD style = t.style & ~WS_VISIBLE;
    AdjustWindowRectEx(&r, style, FALSE, t.exStyle);
    const int width = r.right - r.left, height = r.bottom - r.top;
    const int x = GetSystemMetrics(SM_CXSCREEN) / 2 - width / 2;
    const int y = GetSystemMetrics(SM_CYSCREEN) / 2 - height / 2;
    if (WindowSystem::HasDisplay())
        WindowSystem::SetNextWindowFlags(SDL_WINDOW_OPENGL);
    HWND dialog = CreateWindowExA(t.exStyle, DialogClass, t.caption, style, x, y, width, height, parent, nullptr,
                                  nullptr, nullptr);
    if (!dialog)
        return nullptr;
    for (const DialogControl& c : t.controls)
        CreateWindowExA(0, c.className, c.text, WS_CHILD | WS_VISIBLE | c.style,
                        UnitsToPixelsX(c.x), UnitsToPixelsY(c.y), UnitsToPixelsX(c.cx), UnitsToPixelsY(c.cy),
                        dialog, reinterpret_cast<HMENU>(std::uintptr_t(c.id)), nullptr, nullptr);
    return dialog;
}

// Gives the first child with WS_TABSTOP, or null; the result goes to the dialog procedure as
// wParam of WM_INITDIALOG.
HWND FirstTabStop(HWND dialog)
{
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (StyleOf(child) & WS_TABSTOP)
            return child;
    return nullptr;
}

int DefaultButton(HWND dialog)
{
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (ClassOf(child) == "BUTTON" && (StyleOf(child) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            return GetDlgCtrlID(child);
    // Without a default button Return still means IDOK, even if no control has that id.
    return IDOK;
}

// Climbs the parent chain, so the dialog itself counts as inside, as do controls at any depth.
bool IsInside(HWND dialog, HWND window)
{
    for (HWND w = window; w; w = GetParent(w))
        if (w == dialog)
            return true;
    return false;
}

// The dialog manager's part of a message for the dialog: Return and Escape.
bool HandleDialogKey(HWND dialog, const MSG& m)
{
    if (m.message != WM_KEYDOWN || !IsInside(dialog, m.hwnd))
        return false;
    if (m.wParam != VK_RETURN && m.wParam != VK_ESCAPE)
        return false;
    // Takes the same path as scripted keys. Returning true keeps the message from being dispatched
    // as well.
    DialogInput::PressKey(dialog, m.wParam);
    return true;
}

// Without a display and without a script no one can answer the dialog.
void AnswerUnseen(HWND dialog)
{
    std::fprintf(stderr, "%s", DialogInput::DescribeDialog(dialog).c_str());
    std::fprintf(stderr, "(no display: the dialog takes its default button)\n");
    DialogInput::PressKey(dialog, VK_RETURN);
}

} // namespace

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM parameter)
{
    // Only integer resource ids are looked up. A template given by name yields null, and the call
    // then returns -1.
    const DialogTemplate* t = IS_INTRESOURCE(templateName) ? FindDialogTemplate(LOWORD(std::uintptr_t(templateName)))
                                                           : nullptr;
    return DialogBoxIndirectParamA(instance, t, parent, proc, parameter);
}

INT_PTR DialogBoxIndirectParamA(HINSTANCE, const DialogTemplate* t, HWND parent, DLGPROC proc, LPARAM parameter)
{
    if (!t)
        return -1;
    RegisterDialogClasses();
    DialogRun run;
    run.proc = proc;
    HWND dialog = CreateDialogWindow(*t, parent);
    if (!dialog)
        return -1;
    // Registered before WM_INITDIALOG is sent, since the procedure is found through this table and
    // may already call EndDialog there.
    Runs()[dialog] = &run;
    // Remembered so that a parent that was already disabled, as by another dialog, is not enabled
    // at the end.
    const bool parentWasEnabled = parent && IsWindowEnabled(parent);
    if (parentWasEnabled)
        EnableWindow(parent, FALSE);

    SendMessageA(dialog, WM_INITDIALOG, WPARAM(FirstTabStop(dialog)), parameter);
    std::unique_ptr<CDialogView> view;
    // A procedure that ended the dialog during WM_INITDIALOG never has it shown, and the loop
    // below is skipped.
    if (!run.ended) {
        ShowWindow(dialog, SW_SHOW);
        view = CDialogView::Open(dialog);
    }

    bool quitSeen = false;
    int quitCode = 0;
    bool scriptDone = false;
    // Each turn takes input from one source (script, view or fallback answer) and then empties the
    // message queue.
    while (!run.ended) {
        if (DialogInput::Script& script = CurrentScript(); script && !scriptDone) {
            // A script is called once per turn as long as it returns true. If it returns false
            // with the dialog still open, Escape is pressed for it, and should that not end the
            // dialog, later turns use the view or the fallback answer.
            if (!script(dialog) && !run.ended) {
                scriptDone = true;
                std::fprintf(stderr, "(the test's script left the dialog open: cancelled)\n");
                DialogInput::PressKey(dialog, VK_ESCAPE);
            }
        } else if (view) {
            view->Frame();
        } else {
            AnswerUnseen(dialog);
        }
        MSG m;
        // The null window filter takes messages for the thread's other windows too, so they keep
        // working. Once the run has ended, what remains in the queue is left for the outer loop.
        while (!run.ended && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            // A quit asked for while the dialog is open waits for its end.
            if (m.message == WM_QUIT) {
                // Posting the quit again at once would only bring it back to this loop, so it is
                // kept until the dialog is gone.
                quitSeen = true;
                quitCode = int(m.wParam);
                continue;
            }
            if (HandleDialogKey(dialog, m))
                continue;
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        // Pauses between frames so that waiting for a user does not occupy a processor; scripted
        // dialogs run without the pause.
        if (!run.ended && view && !CurrentScript())
            SDL_Delay(5);
    }

    // The view was opened on this window, so it goes before the window does. The run is removed
    // next, so the dialog procedure gets no messages from the destruction.
    view.reset();
    Runs().erase(dialog);
    DestroyWindow(dialog);
    // The parent may have been destroyed while the dialog was open.
    if (parentWasEnabled && IsWindow(parent))
        EnableWindow(parent, TRUE);
    // Posted again for the loop that called the dialog, which must also see it.
    if (quitSeen)
        PostQuitMessage(quitCode);
    return run.result;
}

// Only marks the run. The window and its controls exist until the loop notices, so the procedure
// can still read them after this call. Returns FALSE for a window that is not a running dialog.
BOOL EndDialog(HWND dialog, INT_PTR result)
{
    auto it = Runs().find(dialog);
    if (it == Runs().end())
        return FALSE;
    it->second->ended = true;
    it->second->result = result;
    return TRUE;
}

// Searches direct children only and returns the first match, so with duplicate ids the later
// controls are not reached.
HWND GetDlgItem(HWND dialog, int id)
{
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (GetDlgCtrlID(child) == id)
            return child;
    return nullptr;
}

int GetDlgCtrlID(HWND control)
{
    // Ids are 16 bits wide, as in the low word of WM_COMMAND: a control created with id -1 reads
    // back as 65535.
    return int(WORD(GetWindowLongPtrA(control, GWLP_ID)));
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text)
{
    return SetWindowTextA(GetDlgItem(dialog, id), text);
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size)
{
    return UINT(GetWindowTextA(GetDlgItem(dialog, id), buffer, size));
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam)
{
    return SendMessageA(GetDlgItem(dialog, id), message, wParam, lParam);
}

UINT IsDlgButtonChecked(HWND dialog, int id)
{
    return UINT(SendDlgItemMessageA(dialog, id, BM_GETCHECK, 0, 0));
}

// Sets the state without notifying the dialog, unlike a click.
BOOL CheckDlgButton(HWND dialog, int id, UINT check)
{
    if (!GetDlgItem(dialog, id))
        return FALSE;
    SendDlgItemMessageA(dialog, id, BM_SETCHECK, check, 0);
    return TRUE;
}

// Returns true only if the helper program started and exited with status 0.
bool OpenWebAddress(const char* address)
{
    if (!address || !*address)
        return false;
    char program[] = "xdg-open";
    // A writable copy, because argv takes non-const strings. The address is passed as one argument
    // without a shell, so characters such as & reach the program unchanged.
    std::string argument = address;
    char* argv[] = {program, argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0)
        return false;
    // xdg-open hands the address to the browser and returns at once.
    int status = 0;
    // Also collects the finished child, which would otherwise remain as a zombie process.
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace DialogInput {

// Acts as a user would: a disabled or absent control gives false. Buttons go through BM_CLICK, so
// check boxes toggle, while a static text reacts only if it has SS_NOTIFY.
bool Click(HWND dialog, int id)
{
    HWND control = GetDlgItem(dialog, id);
    if (!control || !IsWindowEnabled(control))
        return false;
    const std::string cls = ClassOf(control);
    if (cls == "BUTTON") {
        SendMessageA(control, BM_CLICK, 0, 0);
        return true;
    }
    if (cls == "STATIC" && (StyleOf(control) & SS_NOTIFY)) {
        Notify(control, STN_CLICKED);
        return true;
    }
    return false;
}

bool Select(HWND dialog, int id, int index)
{
    HWND control = GetDlgItem(dialog, id);
    if (!control || !IsWindowEnabled(control) || ClassOf(control) != "COMBOBOX")
        return false;
    if (SendMessageA(control, CB_SETCURSEL, WPARAM(index), 0) == CB_ERR)
        return false;
    // Setting the selection by message is silent, so the change a user would cause is announced
    // here.
    Notify(control, CBN_SELCHANGE);
    return true;
}

bool Type(HWND dialog, int id, const char* text)
{
    HWND control = GetDlgItem(dialog, id);
    if (!control || !IsWindowEnabled(control) || ClassOf(control) != "EDIT" || (StyleOf(control) & ES_READONLY))
        return false;
    // Replaces the whole text instead of adding to it.
    SetWindowTextA(control, text);
    Notify(control, EN_CHANGE);
    return true;
}

void PressKey(HWND dialog, WPARAM virtualKey)
{
    if (virtualKey == VK_RETURN) {
        const int id = DefaultButton(dialog);
        HWND button = GetDlgItem(dialog, id);
        // A disabled default button blocks Return. If the control does not exist, the command is
        // sent with a null handle.
        if (!button || IsWindowEnabled(button))
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(button));
    } else if (virtualKey == VK_ESCAPE) {
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), LPARAM(GetDlgItem(dialog, IDCANCEL)));
    }
}

void Close(HWND dialog)
{
    SendMessageA(dialog, WM_CLOSE, 0, 0);
}

void MoveMouse(HWND dialog, int x, int y)
{
    POINT p{x, y};
    ClientToScreen(dialog, &p);
    // The cursor is moved first, in screen coordinates, so that code asking for its position while
    // handling the message finds it at the same point.
    SetCursorPos(p.x, p.y);
    SendMessageA(dialog, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
}

// An empty script removes the current one, and dialogs then go back to the view or the fallback
// answer.
void SetScript(Script script)
{
    CurrentScript() = std::move(script);
}

// Gives the title in brackets and then the text of each child that has one, on lines of their own.
// Text beyond 4095 characters is cut, and carriage returns are dropped so that CR LF pairs become
// plain line ends.
std::string DescribeDialog(HWND dialog)
{
    char text[4096];
    GetWindowTextA(dialog, text, sizeof text);
    std::string out = std::string("[") + text + "]\n";
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        GetWindowTextA(child, text, sizeof text);
        if (!*text)
            continue;
        for (const char* c = text; *c; ++c)
            if (*c != '\r')
                out += *c;
        out += '\n';
    }
    return out;
}

} // namespace DialogInput
