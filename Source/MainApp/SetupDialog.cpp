/*
 * Fills three dependent lists from the render device and applies the chosen entries to it. Each
 * list entry carries a pointer to its record, so a selection leads straight to the driver, device
 * or mode without a table of its own. A change in one list refills those below it: drivers decide
 * the devices, and devices the modes. Start reads the check box and applies the selections, and
 * every message then continues to the base dialog.
 */
#include "MainApp/SetupDialog.h"

#include "MainApp/WebAddress.h"
#include "Render/RenderDevice.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int DriverListId = 1001;
constexpr int FullScreenId = 1002;
constexpr int DeviceListId = 1003;
constexpr int ModeListId = 1004;
constexpr int LinkId = 1023;

LRESULT AddEntry(HWND list, const char* text, const void* record)
{
    // Index -1 appends without sorting, so the indices of earlier entries stay valid while a list
    // is being filled; the Fill methods rely on this when they remember the entry to select. The
    // list only borrows the record.
    const LRESULT index = SendMessageA(list, CB_INSERTSTRING, WPARAM(-1), LPARAM(text));
    SendMessageA(list, CB_SETITEMDATA, WPARAM(index), LPARAM(record));
    return index;
}

// The record attached to the list's selection; null for an empty list.
template <class Record> Record* SelectedRecord(HWND list)
{
    const LRESULT index = SendMessageA(list, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR)
        return nullptr;
    const LRESULT data = SendMessageA(list, CB_GETITEMDATA, WPARAM(index), 0);
    // The type is not checked: Record must be the type that was passed to AddEntry for this list.
    return data == CB_ERR ? nullptr : reinterpret_cast<Record*>(data);
}

} // namespace

CSetupDialog::CSetupDialog(CRenderDevice* renderDevice) : device(renderDevice)
{
}

INT_PTR CSetupDialog::Dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    window = hwnd;
    switch (message) {
    case WM_INITDIALOG:
        driverList = GetDlgItem(window, DriverListId);
        deviceList = GetDlgItem(window, DeviceListId);
        modeList = GetDlgItem(window, ModeListId);
        for (u32 i = 0; i < device->GetDriverCount(); ++i)
            AddEntry(driverList, device->GetDriver(i)->GetDescription(), device->GetDriver(i));
        // A selection set by code sends no CBN_SELCHANGE, so the dependent lists are filled by
        // hand. The order matters, as each fill reads the selection of the list above it.
        SendMessageA(driverList, CB_SETCURSEL, 0, 0);
        FillDeviceList();
        FillModeList();
        SetDlgItemTextA(window, LinkId, GetWebAddress().c_str());
        break;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const WORD notification = HIWORD(wParam);
        if (id == DriverListId && notification == CBN_SELCHANGE && HWND(lParam) == driverList) {
            FillDeviceList();
            FillModeList();
        } else if (id == DeviceListId && notification == CBN_SELCHANGE && HWND(lParam) == deviceList) {
            FillModeList();
        } else if (id == IDOK) {
            // Read before the base class gets the message, while the controls still hold the
            // user's choices.
            fullScreen = IsDlgButtonChecked(window, FullScreenId) == BST_CHECKED;
            SelectChosen();
        } else if (id == LinkId && notification == STN_CLICKED && IsCursorOverLink()) {
            OpenWebAddress(GetWebAddress().c_str());
        }
        break;
    }
    case WM_MOUSEMOVE:
        // The link is enabled only if the cursor was over it at the latest mouse move the dialog
        // received.
        EnableWindow(GetDlgItem(window, LinkId), IsCursorOverLink());
        break;
    default:
        break;
    }
    return CDialog::Dispatch(hwnd, message, wParam, lParam);
}

void CSetupDialog::FillDeviceList()
{
    SendMessageA(deviceList, CB_RESETCONTENT, 0, 0);
    CDisplayDriver* driver = SelectedRecord<CDisplayDriver>(driverList);
    LRESULT chosen = 0;
    // With no driver selected the list stays empty, and selecting entry 0 below then has no
    // effect.
    for (u32 i = 0; driver && i < driver->GetDeviceCount(); ++i) {
        CDisplayDevice* d = driver->GetDevice(i);
        const LRESULT index = AddEntry(deviceList, d->GetDescription(), d);
        // The search goes on after a match, so the last one wins: of "Software", "Hardware A" and
        // "Hardware B", entry 2 is selected. Without a match it is entry 0.
        if (std::strstr(d->GetDescription(), "Hardware"))
            chosen = index;
    }
    SendMessageA(deviceList, CB_SETCURSEL, WPARAM(chosen), 0);
}

void CSetupDialog::FillModeList()
{
    SendMessageA(modeList, CB_RESETCONTENT, 0, 0);
    CDisplayDevice* d = SelectedRecord<CDisplayDevice>(deviceList);
    LRESULT chosen = 0;
    for (u32 i = 0; d && i < d->GetModeCount(); ++i) {
        DisplayMode* mode = d->GetMode(i);
        // Keeps 16 and 32 bit modes with an exact 4:3 shape. 0.75 has an exact double value, so
        // 480 / 640 and 768 / 1024 compare equal, while 1024 / 1280 gives 0.8 and is skipped. A
        // zero width is skipped too, as the quotient is then infinite or not a number.
        if ((mode->bitsPerPixel != 16 && mode->bitsPerPixel != 32) ||
            double(mode->height) / double(mode->width) != 0.75)
            continue;
        char text[64];
        std::snprintf(text, sizeof text, "%ux%ux%u", mode->width, mode->height, mode->bitsPerPixel);
        // Skipped modes make the list index differ from i, so the index to select must come from
        // AddEntry.
        const LRESULT index = AddEntry(modeList, text, mode);
        if (mode->width == 640 && mode->height == 480 && mode->bitsPerPixel == 32)
            chosen = index;
    }
    SendMessageA(modeList, CB_SETCURSEL, WPARAM(chosen), 0);
}

// An empty list has no record to select: that choice is left unmade, and the
// application reports the missing device or mode.
void CSetupDialog::SelectChosen()
{
    // The three records belong together, because each list was filled from the selection above it;
    // they are applied from the driver down to the mode.
    if (CDisplayDriver* driver = SelectedRecord<CDisplayDriver>(driverList))
        device->SelectDriver(driver);
    if (CDisplayDevice* d = SelectedRecord<CDisplayDevice>(deviceList))
        device->SelectDevice(d);
    if (DisplayMode* mode = SelectedRecord<DisplayMode>(modeList))
        device->SelectMode(mode);
}

bool CSetupDialog::IsCursorOverLink() const
{
    RECT rect{};
    POINT cursor{};
    if (!GetWindowRect(GetDlgItem(window, LinkId), &rect) || !GetCursorPos(&cursor))
        return false;
    // Both positions are in screen coordinates. A rectangle from 10 to 20 accepts 11 to 19.
    return cursor.x > rect.left && cursor.x < rect.right && cursor.y > rect.top && cursor.y < rect.bottom;
}
