#pragma once
// The enumerations of both backends: each entry of a list handed to the
// caller's callback until it cancels. The lists are taken as copies, since
// a callback may change where they came from.
#include "Platform/DirectX/D3D.h"

#include <functional>
#include <string>
#include <vector>

struct DxDisplayMode {
    DWORD           width;
    DWORD           height;
    DWORD           bitsPerPixel;
};

struct DxDeviceEntry {
    std::string     name;           // "Direct3D HAL"
    std::string     description;
    D3DDEVICEDESC7  caps;           // caps.deviceGUID names the device
};

// DDERR_INVALIDPARAMS without a callback, else DD_OK / D3D_OK. A mode is
// described with the display's pixel format for its depth.
HRESULT DxEnumerateModes(std::vector<DxDisplayMode> modes, const std::function<DDPIXELFORMAT(DWORD bitsPerPixel)>& formatFor,
                         LPDDENUMMODESCALLBACK2 callback, LPVOID context);
HRESULT DxEnumerateDevices(std::vector<DxDeviceEntry> devices, LPD3DENUMDEVICESCALLBACK7 callback, LPVOID context);
HRESULT DxEnumerateFormats(std::vector<DDPIXELFORMAT> formats, LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context);
