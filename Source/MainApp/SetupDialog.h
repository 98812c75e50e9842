#pragma once
// The classic set-up dialog (resource 104): the render device's drivers, their
// 3D devices and the devices' display modes in three lists, and full screen.
// Start selects the chosen records on the device.
#include "Foundation/Types.h"
#include "MainApp/Dialog.h"

class CRenderDevice;

class CSetupDialog : public CDialog {
public:
    explicit        CSetupDialog(CRenderDevice* device);
                    ~CSetupDialog() override = default;

    INT_PTR         Dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
    bool            IsFullScreen() const { return fullScreen != 0; }

private:
    void            FillDeviceList();
    void            FillModeList();
    void            SelectChosen();
    bool            IsCursorOverLink() const;   // strictly inside control 1023

    u32             fullScreen = 0;             // the check box 1002 when Start ended the dialog
    CRenderDevice*  device = nullptr;           // not owned
    HWND            modeList = nullptr;         // 1004
    HWND            deviceList = nullptr;       // 1003
    HWND            driverList = nullptr;       // 1001
};
