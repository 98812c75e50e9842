#pragma once
// The enumeration side of the display records: what the DirectDraw level
// keeps to open a chosen driver and device later (GUIDs, capabilities, mode
// sizes). Each public record points to its info; the infos never move.
#include "Foundation/Types.h"
#include "Platform/DirectX/D3D.h"
#include "Render/DisplayRecords.h"

#include <memory>
#include <string>
#include <vector>

class CDirectDrawDevice;

class CDDModeInfo {
public:
                    CDDModeInfo(u32 width, u32 height, u32 bitsPerPixel);
    virtual         ~CDDModeInfo();

    u32             width;
    u32             height;
    u32             bitsPerPixel;
};

class CD3DDeviceInfo {
public:
    explicit        CD3DDeviceInfo(CDisplayDevice* record);
    virtual         ~CD3DDeviceInfo();

    void            EnumerateModes();

    GUID            guid = {};               // the device description's deviceGUID
    std::string     description;
    std::string     name;
    D3DDEVICEDESC7  caps = {};               // as enumerated
    bool            hardware = false;        // rasterises in hardware
    IDirectDraw7*   directDraw = nullptr;    // the driver's, valid only while enumerating
    std::vector<std::unique_ptr<CDDModeInfo>> modes;
    CDisplayDevice* record;                  // valid only inside the callback that made it
};

class CDDDriverInfo {
public:
    explicit        CDDDriverInfo(CDisplayDriver* record);
    virtual         ~CDDDriverInfo();

    void            EnumerateDevices();

    std::vector<std::unique_ptr<CD3DDeviceInfo>> devices;
    GUID            guid = {};               // all zero for the primary display driver
    std::string     description;
    std::string     name;
    IDirectDraw7*   directDraw = nullptr;    // valid only while enumerating
    CDisplayDriver* record;                  // valid only inside the callback that made it
};

class CDDDriverList {
public:
    explicit        CDDDriverList(CDirectDrawDevice* owner);
    virtual         ~CDDDriverList();

    // Throws the text "Could not find any suitable D3D driver." when none is found.
    void            Enumerate();
    u32             GetCount() const { return u32(drivers.size()); }

    std::vector<std::unique_ptr<CDDDriverInfo>> drivers;
    CDirectDrawDevice* owner;                // its driver list receives the public records
};
