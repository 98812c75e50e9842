/*
 * Keeps the enumerated drivers, devices and modes as copyable records, turning null names into
 * empty strings and answering an index out of range with null.
 */
#include "Render/DisplayRecords.h"

#include <algorithm>

CDisplayDevice::CDisplayDevice(const char* deviceName, const char* deviceDescription, CD3DDeviceInfo* deviceInfo)
    : name(deviceName ? deviceName : ""), description(deviceDescription ? deviceDescription : ""), info(deviceInfo)
{
}

CDisplayDevice::~CDisplayDevice() = default;

DisplayMode* CDisplayDevice::GetMode(u32 index)
{
    return index < modes.size() ? &modes[index] : nullptr;
}

void CDisplayDevice::SortModes()
{
    // Stability keeps the enumeration order within a width: 1024x768, 640x480 at 16 bits, 640x480
    // at 32 becomes 640 at 16, 640 at 32, 1024.
    std::stable_sort(modes.begin(), modes.end(),
                     [](const DisplayMode& a, const DisplayMode& b) { return a.width < b.width; });
}

CDisplayDriver::CDisplayDriver(const char* driverName, const char* driverDescription, CDDDriverInfo* driverInfo)
    : name(driverName ? driverName : ""), description(driverDescription ? driverDescription : ""), info(driverInfo)
{
}

CDisplayDriver::~CDisplayDriver() = default;

CDisplayDevice* CDisplayDriver::GetDevice(u32 index)
{
    return index < devices.size() ? &devices[index] : nullptr;
}
