#pragma once
// The public enumeration records the set-up screens read and select from:
// drivers, their 3D devices and the devices' display modes.
#include "Foundation/Types.h"

#include <string>
#include <deque>
#include <vector>

class CDDDriverInfo;
class CD3DDeviceInfo;
class CDDModeInfo;

struct DisplayMode {
    u32          width = 0;
    u32          height = 0;
    u32          bitsPerPixel = 0;
    CDDModeInfo* info = nullptr;     // not owned
};

class CDisplayDevice {
public:
                    CDisplayDevice(const char* name, const char* description, CD3DDeviceInfo* info);
    virtual         ~CDisplayDevice();

    const char*     GetName() const { return name.c_str(); }
    const char*     GetDescription() const { return description.c_str(); }
    CD3DDeviceInfo* GetInfo() const { return info; }
    void            SetInfo(CD3DDeviceInfo* value) { info = value; }
    void            AddMode(const DisplayMode& mode) { modes.push_back(mode); }
    DisplayMode*    GetMode(u32 index);                 // null at or beyond the count
    u32             GetModeCount() const { return u32(modes.size()); }
    void            SortModes();                        // ascending width; equal widths keep their order

private:
    std::string     name;
    std::string     description;
    CD3DDeviceInfo* info = nullptr;  // not owned
    std::vector<DisplayMode> modes;
};

class CDisplayDriver {
public:
                    CDisplayDriver(const char* name, const char* description, CDDDriverInfo* info);
    virtual         ~CDisplayDriver();

    const char*     GetName() const { return name.c_str(); }
    const char*     GetDescription() const { return description.c_str(); }
    CDDDriverInfo*  GetInfo() const { return info; }
    void            SetInfo(CDDDriverInfo* value) { info = value; }
    void            AddDevice(const CDisplayDevice& device) { devices.push_back(device); }
    CDisplayDevice* GetDevice(u32 index);               // null at or beyond the count
    u32             GetDeviceCount() const { return u32(devices.size()); }

private:
    std::string     name;
    std::string     description;
    CDDDriverInfo*  info = nullptr;  // not owned
    std::deque<CDisplayDevice> devices;   // a deque: records stay put while devices are added
};
