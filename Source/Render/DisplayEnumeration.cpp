/*
 * Builds two linked trees while DirectDraw calls back: public records reached through the render
 * device, and heap-allocated infos kept by the driver list. Enumerate starts the driver
 * enumeration; each driver callback runs the device enumeration, and each device callback the mode
 * enumeration, so one branch is finished before the next begins. The driver and device callbacks
 * add a record, fetch the stored one, then link it to its info.
 */
#include "Render/DisplayEnumeration.h"

#include "Render/DirectDrawDevice.h"

namespace {

HRESULT ModeCallback(DDSURFACEDESC2* mode, LPVOID context)
{
    auto* device = static_cast<CD3DDeviceInfo*>(context);
    if (!mode)
        return DDENUMRET_OK;
    const u32 bits = mode->ddpfPixelFormat.dwRGBBitCount;
    // The info is on the heap, so the pointer put in the record below stays good when this vector
    // grows.
    device->modes.push_back(std::make_unique<CDDModeInfo>(mode->dwWidth, mode->dwHeight, bits));
    device->record->AddMode({mode->dwWidth, mode->dwHeight, bits, device->modes.back().get()});
    return DDENUMRET_OK;
}

HRESULT DeviceCallback(LPSTR description, LPSTR name, D3DDEVICEDESC7* desc, LPVOID context)
{
    auto* driver = static_cast<CDDDriverInfo*>(context);
    // AddDevice stores a copy, so the record is fetched back by its index, count - 1, before it is
    // linked to an info.
    driver->record->AddDevice(CDisplayDevice(name, description, nullptr));
    CDisplayDevice* record = driver->record->GetDevice(driver->record->GetDeviceCount() - 1);
    driver->devices.push_back(std::make_unique<CD3DDeviceInfo>(record));
    CD3DDeviceInfo* info = driver->devices.back().get();
    record->SetInfo(info);

    info->description = description ? description : "";
    info->name = name ? name : "";
    if (desc)
        info->caps = *desc;
    info->hardware = (info->caps.dwDevCaps & D3DDEVCAPS_HWRASTERIZATION) != 0;
    info->guid = info->caps.deviceGUID;
    // Borrowed without an extra reference: EnumerateModes needs it, and EnumerateDevices releases
    // the interface once the device enumeration ends.
    info->directDraw = driver->directDraw;
    info->EnumerateModes();
    info->directDraw = nullptr;
    return D3DENUMRET_OK;
}

BOOL DriverCallback(GUID* guid, LPSTR description, LPSTR name, LPVOID context, HMONITOR)
{
    auto* list = static_cast<CDDDriverList*>(context);
    CDirectDrawDevice* owner = list->owner;
    owner->AddDriver(CDisplayDriver(name, description, nullptr));
    CDisplayDriver* record = owner->GetDriver(owner->GetDriverCount() - 1);
    list->drivers.push_back(std::make_unique<CDDDriverInfo>(record));
    CDDDriverInfo* info = list->drivers.back().get();
    record->SetInfo(info);

    info->description = description ? description : "";
    info->name = name ? name : "";
    info->guid = guid ? *guid : GUID{};
    info->EnumerateDevices();
    return DDENUMRET_OK;
}

} // namespace

CDDModeInfo::CDDModeInfo(u32 modeWidth, u32 modeHeight, u32 modeBits)
    : width(modeWidth), height(modeHeight), bitsPerPixel(modeBits)
{
}

CDDModeInfo::~CDDModeInfo() = default;

CD3DDeviceInfo::CD3DDeviceInfo(CDisplayDevice* deviceRecord)
    : record(deviceRecord)
{
}

CD3DDeviceInfo::~CD3DDeviceInfo() = default;

void CD3DDeviceInfo::EnumerateModes()
{
    if (!directDraw)
        return;
    directDraw->EnumDisplayModes(0, nullptr, this, ModeCallback);
    // This reorders the public modes but not this object's own list, so match the two through the
    // info pointer, not by index.
    record->SortModes();
}

CDDDriverInfo::CDDDriverInfo(CDisplayDriver* driverRecord)
    : record(driverRecord)
{
}

CDDDriverInfo::~CDDDriverInfo() = default;

void CDDDriverInfo::EnumerateDevices()
{
    // A driver that cannot be opened, or has no Direct3D, offers no devices.
    if (FAILED(DirectDrawCreateEx(&guid, reinterpret_cast<LPVOID*>(&directDraw), IID_IDirectDraw7, nullptr)) ||
        !directDraw) {
        directDraw = nullptr;
        return;
    }
    IDirect3D7* direct3D = nullptr;
    if (SUCCEEDED(directDraw->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&direct3D))) && direct3D) {
        direct3D->EnumDevices(DeviceCallback, this);
        direct3D->Release();
    }
    directDraw->Release();
    directDraw = nullptr;
}

CDDDriverList::CDDDriverList(CDirectDrawDevice* listOwner)
    : owner(listOwner)
{
}

CDDDriverList::~CDDDriverList() = default;

void CDDDriverList::Enumerate()
{
    drivers.clear();
    DirectDrawEnumerateExA(DriverCallback, this,
                           DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_DETACHEDSECONDARYDEVICES | DDENUM_NONDISPLAYDEVICES);
    // A driver without 3D devices still counts, as its info is stored before its devices are
    // enumerated. The text is thrown as a const char*.
    if (drivers.empty())
        throw "Could not find any suitable D3D driver.";
}
