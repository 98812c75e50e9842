/*
 * Shows a set-up window shaped and drawn from images, with buttons in place of standard controls.
 * Create takes the size from the skin image, cuts the window to its outline, makes the buttons and
 * restores the saved choices, and only then adds the message handlers. The mouse handlers find the
 * button under the cursor, and Press keeps the radio groups consistent. Start, Quit and the keys
 * all end in WM_CLOSE, where OnClose reads the button states, saves them and sets the results. The
 * button states are therefore the only record of the choices until the window closes.
 */
#include "MainApp/SetupWindow.h"

#include "Foundation/PngLoader.h"
#include "MainApp/Failure.h"
#include "MainApp/RegistryKey.h"
#include "MainApp/WebAddress.h"
#include "Platform/Dialog/DialogBox.h"
#include "Platform/Window/Gdi.h"

#include <algorithm>

namespace {

// Pixels of this colour in the skin image lie outside the window's shape.
constexpr u32 OutlineKey = 0xFF00FF;

// One entry per button, at the index of its role: CreateButtons and Press look entries up by role,
// so the table must keep the order of the roles. The keyColor of Depth32 equals OutlineKey without
// a clash, since one goes with the button mapping and the other with the skin.
struct ButtonDesc {
    const char* name;
    u32         keyColor;
    int         group;     // radio group; 0 for none
};

const ButtonDesc Buttons[CSetupWindow::RoleCount] = {
    {"Res640", 0x0000FF, 1},  {"Res800", 0x00FF00, 1},     {"Res1024", 0x00FFFF, 1},
    {"Depth16", 0xFF0000, 2}, {"Depth32", 0xFF00FF, 2},    {"FullScreen", 0xFFFF00, 0},
    {"Start", 0x7F0000, 0},   {"Quit", 0x007F00, 0},       {"KeldaWS", 0x00007F, 0},
};

} // namespace

// Scans each row for runs of pixels that are not OutlineKey and returns one rectangle, one row
// high, per run, shifted by the offsets. Runs in neighbouring rows are not merged. A row wholly in
// the key colour adds nothing, and a run still open at the row's end is closed after the inner
// loop.
std::vector<RECT> FindOutlineRects(const u32* pixels, u32 width, u32 height, int xOffset, int yOffset)
{
    std::vector<RECT> rects;
    for (u32 y = 0; y < height; ++y) {
        const u32* row = pixels + std::size_t(y) * width;
        const int top = int(y) + yOffset, bottom = int(y) + 1 + yOffset;
        bool open = false;
        int runStart = 0;
        for (u32 x = 0; x < width; ++x) {
            if (!open && row[x] != OutlineKey) {
                open = true;
                runStart = int(x);
            } else if (open && row[x] == OutlineKey) {
                rects.push_back({runStart + xOffset, top, int(x) - 1 + xOffset, bottom});
                open = false;
            }
        }
        if (open)
            rects.push_back({runStart + xOffset, top, int(width) + xOffset, bottom});
    }
    return rects;
}

CSetupWindow::CSetupWindow(HINSTANCE hInstance)
    : CSkinWindow(hInstance)
{
}

CSetupWindow::~CSetupWindow() = default;

// The two size parameters are ignored, because the window takes the size of Main.png. The steps
// depend on each other: the region needs the window and the skin's size, and the handlers use the
// surfaces and buttons made before them.
bool CSetupWindow::Create(const char* className, const char* windowName, u32, u32, u16 iconId)
{
    CPngLoader().PngLoad("Main.png", &skinWidth, &skinHeight);
    CSkinWindow::Create(className, windowName, skinWidth, skinHeight, iconId);
    BuildRegion();
    CreateButtons();
    AddMessageHandler(WM_PAINT, static_cast<Handler>(&CSetupWindow::OnPaint));
    AddMessageHandler(WM_LBUTTONDOWN, static_cast<Handler>(&CSetupWindow::OnLButtonDown));
    AddMessageHandler(WM_LBUTTONUP, static_cast<Handler>(&CSetupWindow::OnLButtonUp));
    AddMessageHandler(WM_MOUSEMOVE, static_cast<Handler>(&CSetupWindow::OnMouseMove));
    AddMessageHandler(WM_SETCURSOR, static_cast<Handler>(&CSetupWindow::OnSetCursor));
    AddMessageHandler(WM_CLOSE, static_cast<Handler>(&CSetupWindow::OnClose));
    AddMessageHandler(WM_KEYDOWN, static_cast<Handler>(&CSetupWindow::OnKeyDown));
    SetActiveWindow(window);
    return true;
}

void CSetupWindow::BuildRegion()
{
    const std::vector<u32> pixels = ReadSkinPixels("Main.png", skinWidth, skinHeight);
    // The region is in window coordinates: moved by where the client area lies in the window.
    RECT outer{};
    // If the client area starts 4 pixels right of and 23 below the window's corner, a run at the
    // picture's top left is moved to (4, 23).
    POINT client{0, 0};
    GetWindowRect(window, &outer);
    ClientToScreen(window, &client);
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    for (const RECT& r : FindOutlineRects(pixels.data(), skinWidth, skinHeight, client.x - outer.left,
                                          client.y - outer.top)) {
        // Each run's region is deleted once merged. The combined region is not, because
        // SetWindowRgn hands it over to the system.
        HRGN run = CreateRectRgn(r.left, r.top, r.right, r.bottom);
        CombineRgn(region, region, run, RGN_OR);
        DeleteObject(reinterpret_cast<HGDIOBJ>(run));
    }
    SetWindowRgn(window, region, TRUE);
    // background keeps the clean skin, while composition is redrawn by each OnPaint.
    background.Create(window, skinWidth, skinHeight, 32, pixels.data());
    composition.Create(window, skinWidth, skinHeight, 32, pixels.data());
}

void CSetupWindow::CreateButtons()
{
    u32 mappingWidth = 0, mappingHeight = 0;
    CPngLoader().PngLoad("ButtonMapping.png", &mappingWidth, &mappingHeight);
    // Both images must have the same size, so that a position in the mapping is the same position
    // in the skin.
    if (mappingWidth != skinWidth || mappingHeight != skinHeight)
        ThrowError(this, "Error : ButtonMapping has not a correct size (is %dx%d, should be %dx%d)", int(mappingWidth),
                   int(mappingHeight), int(skinWidth), int(skinHeight));
    mapping = ReadSkinPixels("ButtonMapping.png", mappingWidth, mappingHeight);

    for (int role = 0; role < RoleCount; ++role) {
        // buttonList owns the buttons and the array only points to them by role. The pointers stay
        // valid as the list grows, since the vector moves the owners and not the buttons.
        buttonList.push_back(std::make_unique<CSkinButton>(window, Buttons[role].name, Buttons[role].keyColor,
                                                           mapping.data(), mappingWidth, mappingHeight));
        buttons[role] = buttonList.back().get();
    }

    const CRegistryKey key(SETUP_KEY_NAME, 0);
    const u32 resolution = key.ReadDword("Resolution", 0);
    const u32 pixelDepth = key.ReadDword("PixelDepth", 0);
    const u32 fullScreenSetting = key.ReadDword("Fullscreen", 1);
    // State 0 means on and 1 means off. The stored codes are those OnClose writes: 0, 1 and 2 for
    // the widths 640, 800 and 1024. Any other number, such as 7, selects 640, and any depth code
    // but 1 selects 16 bits.
    buttons[resolution == 1 ? Res800 : resolution == 2 ? Res1024 : Res640]->SetState(0);
    buttons[pixelDepth == 1 ? Depth32 : Depth16]->SetState(0);
    if (fullScreenSetting != 0)
        buttons[FullScreen]->SetState(0);
}

CSkinButton* CSetupWindow::HitButton() const
{
    // Converts the cursor from screen to client coordinates: with the client area at (100, 50), a
    // cursor at (130, 90) is tested as (30, 40). If buttons overlap, the first in the list wins.
    POINT cursor{}, origin{0, 0};
    GetCursorPos(&cursor);
    ClientToScreen(window, &origin);
    for (const auto& button : buttonList)
        if (button->Contains(cursor.x - origin.x, cursor.y - origin.y))
            return button.get();
    return nullptr;
}

bool CSetupWindow::OnPaint(WPARAM, LPARAM)
{
    // Also called directly by the mouse handlers, outside WM_PAINT, so it uses GetDC and not
    // BeginPaint. Skin and buttons are first put together off screen and then copied in one step,
    // which avoids flicker.
    HDC dc = GetDC(window);
    BitBlt(composition.GetMemoryDC(), 0, 0, int(skinWidth), int(skinHeight), background.GetMemoryDC(), 0, 0, SRCCOPY);
    // A button's right and bottom are its last pixels, hence the + 1: from 10 to 19 is a width of
    // 10.
    for (const auto& button : buttonList)
        BitBlt(composition.GetMemoryDC(), int(button->GetLeft()), int(button->GetTop()),
               int(button->GetRight() - button->GetLeft() + 1), int(button->GetBottom() - button->GetTop() + 1),
               button->GetSurface().GetMemoryDC(), 0, 0, SRCCOPY);
    BitBlt(dc, 0, 0, int(skinWidth), int(skinHeight), composition.GetMemoryDC(), 0, 0, SRCCOPY);
    ReleaseDC(window, dc);
    return false;
}

bool CSetupWindow::OnLButtonDown(WPARAM, LPARAM)
{
    if (HitButton())
        return false;
    // A press outside the buttons drags the window. The capture keeps mouse moves coming when the
    // cursor gets ahead of it.
    SetCapture(window);
    GetCursorPos(&dragStartCursor);
    GetWindowRect(window, &dragStartWindow);
    dragging = 1;
    return false;
}

bool CSetupWindow::OnMouseMove(WPARAM, LPARAM)
{
    if (dragging) {
        POINT cursor{};
        GetCursorPos(&cursor);
        // Placed from the start of the drag and not from the previous move, so no error builds up.
        // A window that began at 200, with the cursor gone from 250 to 265, moves to 215. Screen
        // coordinates are needed because client coordinates shift with the window.
        SetWindowPos(window, nullptr, dragStartWindow.left + cursor.x - dragStartCursor.x,
                     dragStartWindow.top + cursor.y - dragStartCursor.y, 0, 0, SWP_NOSIZE);
    }
    const CSkinButton* hit = HitButton();
    for (const auto& button : buttonList)
        button->SetHover(button.get() == hit && hit);
    OnPaint(0, 0);
    return false;
}

// Applies one click. The button must be one of those in the array, as its index there selects the
// table entry. A radio button that is on stays on, so a group cannot be emptied by clicking; a
// button without a group is switched off. Switching on a radio button switches off the rest of its
// group.
void CSetupWindow::Press(CSkinButton* button)
{
    const int role = int(std::find_if(std::begin(buttons), std::end(buttons),
                                      [button](const CSkinButton* b) { return b == button; }) -
                         std::begin(buttons));
    const int group = Buttons[role].group;
    if (button->IsOn()) {
        if (!group)
            button->SetState(1);
        return;
    }
    button->SetState(0);
    if (group)
        for (int other = 0; other < RoleCount; ++other)
            if (other != role && Buttons[other].group == group)
                buttons[other]->SetState(1);
    // The button is already on when WM_CLOSE is sent, as OnClose reads Start's state to tell it
    // from Quit. SendMessageA returns only after the message has been handled.
    if (role == Start || role == Quit) {
        SendMessageA(window, WM_CLOSE, 0, 0);
    } else if (role == KeldaWS) {
        // Switched off again at once, so that the next click opens the address again.
        button->SetState(1);
        OpenWebAddress(GetWebAddress().c_str());
    }
}

bool CSetupWindow::OnLButtonUp(WPARAM, LPARAM)
{
    if (dragging) {
        dragging = 0;
        ReleaseCapture();
    }
    // The button under the cursor at release is the one pressed; OnLButtonDown does not act on
    // buttons.
    if (CSkinButton* hit = HitButton())
        Press(hit);
    OnPaint(0, 0);
    return false;
}

bool CSetupWindow::OnKeyDown(WPARAM wParam, LPARAM)
{
    if (wParam == VK_RETURN || wParam == VK_SPACE) {
        // Sets the state directly, because Press would switch off a Start button that is already
        // on.
        buttons[Start]->SetState(0);
        SendMessageA(window, WM_CLOSE, 0, 0);
    } else if (wParam == VK_ESCAPE) {
        buttons[Quit]->SetState(0);
        SendMessageA(window, WM_CLOSE, 0, 0);
    }
    return false;
}

bool CSetupWindow::OnSetCursor(WPARAM, LPARAM)
{
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    return false;
}

bool CSetupWindow::OnClose(WPARAM, LPARAM)
{
    if (!buttons[Start])
        return false;   // the buttons were never made: nothing was chosen
    // The choices are saved whichever way the window is closed; only the start flag depends on the
    // Start button. If no button of a group is on, that setting and its stored value stay as they
    // were.
    const CRegistryKey key(SETUP_KEY_NAME, 0);
    if (buttons[Res640]->IsOn()) {
        width = 640;
        key.WriteDword("Resolution", 0);
    } else if (buttons[Res800]->IsOn()) {
        width = 800;
        key.WriteDword("Resolution", 1);
    } else if (buttons[Res1024]->IsOn()) {
        width = 1024;
        key.WriteDword("Resolution", 2);
    }
    fullScreenChoice = buttons[FullScreen]->IsOn() ? 1 : 0;
    key.WriteDword("Fullscreen", fullScreenChoice);
    if (buttons[Depth16]->IsOn()) {
        depth = 16;
        key.WriteDword("PixelDepth", 0);
    } else if (buttons[Depth32]->IsOn()) {
        depth = 32;
        key.WriteDword("PixelDepth", 1);
    }
    start = buttons[Start]->IsOn() ? 1 : 0;
    return false;
}
