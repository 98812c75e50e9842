/*
 * Lists a driver's devices and depth formats, and checks requests for devices and vertex buffers
 * before the backend makes them. No list is kept here: Devices() and ZBufferFormats() are asked
 * afresh on each call. The two creation calls null the caller's pointer, test the arguments and
 * then pass the work to NewDevice or NewVertexBuffer.
 */
#include "Platform/DirectX/Common/DxDirect3D.h"

#include "Platform/DirectX/Common/DxObject.h"

HRESULT CDxDirect3D::QueryInterface(REFIID iid, void** object)
{
    return DxQueryInterface(object, [&]() -> HRESULT {
        if (iid == IID_IDirect3D7)
            return DxHandOut<IDirect3D7>(this, object);
        if (iid == IID_IDirectDraw7)
            return DxHandOut<IDirectDraw7>(Owner(), object);
        return E_NOINTERFACE;
    });
}

std::optional<DxDeviceEntry> CDxDirect3D::FindDevice(const GUID& deviceGuid) const
{
    // Devices() returns its list by value, so a match goes out as a copy that outlives the list.
    for (const DxDeviceEntry& device : Devices())
        if (device.caps.deviceGUID == deviceGuid)
            return device;
    return std::nullopt;
}

HRESULT CDxDirect3D::EnumDevices(LPD3DENUMDEVICESCALLBACK7 callback, LPVOID context)
{
    return DxEnumerateDevices(Devices(), callback, context);
}

HRESULT CDxDirect3D::CreateDevice(REFCLSID deviceGuid, IDirectDrawSurface7* renderTarget, IDirect3DDevice7** device)
{
    if (device)
        *device = nullptr;
    const std::optional<DxDeviceEntry> found = FindDevice(deviceGuid);
    CDxSurface* target = PeerSurface(renderTarget);
    // Bad pointers are reported ahead of an unknown device, though the lookup has already run.
    if (!device || !target)
        return DDERR_INVALIDPARAMS;
    if (!found)
        return D3DERR_INVALID_DEVICE;
    if (!(target->Caps() & DDSCAPS_3DDEVICE))
        return DDERR_INVALIDCAPS;
    const bool hardware = found->caps.dwDevCaps & D3DDEVCAPS_HWRASTERIZATION;
    if (hardware && !(target->Caps() & DDSCAPS_VIDEOMEMORY))
        return D3DERR_SURFACENOTINVIDMEM;
    // A z-buffer is optional, but one already attached must match the rasterizer: video memory for
    // hardware, system memory for software.
    if (CDxSurface* zBuffer = target->Attached(DDSCAPS_ZBUFFER)) {
        if (hardware && !(zBuffer->Caps() & DDSCAPS_VIDEOMEMORY))
            return D3DERR_ZBUFF_NEEDS_VIDEOMEMORY;
        if (!hardware && !(zBuffer->Caps() & DDSCAPS_SYSTEMMEMORY))
            return D3DERR_ZBUFF_NEEDS_SYSTEMMEMORY;
    }
    return NewDevice(*found, *target, device);
}

HRESULT CDxDirect3D::CreateVertexBuffer(D3DVERTEXBUFFERDESC* desc, IDirect3DVertexBuffer7** buffer, DWORD flags)
{
    if (buffer)
        *buffer = nullptr;
    if (!desc || !buffer || desc->dwSize != sizeof(D3DVERTEXBUFFERDESC) || desc->dwNumVertices == 0 ||
        desc->dwNumVertices > D3DMAXNUMVERTICES)
        return DDERR_INVALIDPARAMS;
    if (D3DFvfVertexSize(desc->dwFVF) == 0)
        return D3DERR_INVALIDVERTEXFORMAT;
    return NewVertexBuffer(*desc, buffer);
}

HRESULT CDxDirect3D::EnumZBufferFormats(REFCLSID deviceGuid, LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context)
{
    // The GUID only has to name a known device; the formats listed don't depend on which.
    if (!FindDevice(deviceGuid))
        return DDERR_INVALIDPARAMS;
    return DxEnumerateFormats(ZBufferFormats(), callback, context);
}
