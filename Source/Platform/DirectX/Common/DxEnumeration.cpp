/*
 * Walks a list that the function owns and hands each entry's address to a callback; a cancel ends
 * the walk early but still counts as success. Modes are first turned into a surface description,
 * while devices and formats go out as stored. The pointers reach into local data, so they hold
 * only until the function returns.
 */
#include "Platform/DirectX/Common/DxEnumeration.h"

#include "Platform/DirectX/PixelFormats.h"

HRESULT DxEnumerateModes(std::vector<DxDisplayMode> modes, const std::function<DDPIXELFORMAT(DWORD bitsPerPixel)>& formatFor,
                         LPDDENUMMODESCALLBACK2 callback, LPVOID context)
{
    if (!callback)
        return DDERR_INVALIDPARAMS;
    for (const DxDisplayMode& listed : modes) {
        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
        desc.dwWidth = listed.width;
        desc.dwHeight = listed.height;
        desc.ddpfPixelFormat = formatFor(listed.bitsPerPixel);
        // The pitch is the bare row without padding: 800 pixels of 2 bytes give 1600.
        desc.lPitch = LONG(listed.width * DxBytesPerPixel(desc.ddpfPixelFormat));
        if (callback(&desc, context) == DDENUMRET_CANCEL)
            break;
    }
    return DD_OK;
}

HRESULT DxEnumerateDevices(std::vector<DxDeviceEntry> devices, LPD3DENUMDEVICESCALLBACK7 callback, LPVOID context)
{
    if (!callback)
        return DDERR_INVALIDPARAMS;
    // Not const, as the callback is given writable pointers.
    for (DxDeviceEntry& device : devices)
        if (callback(device.description.data(), device.name.data(), &device.caps, context) == D3DENUMRET_CANCEL)
            break;
    return D3D_OK;
}

HRESULT DxEnumerateFormats(std::vector<DDPIXELFORMAT> formats, LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context)
{
    if (!callback)
        return DDERR_INVALIDPARAMS;
    for (DDPIXELFORMAT& format : formats)
        if (callback(&format, context) == D3DENUMRET_CANCEL)
            break;
    return D3D_OK;
}
