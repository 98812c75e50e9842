#pragma once
// A Direct3D object as both backends keep it: its driver's devices and
// z-buffer formats, and the rules of device and vertex-buffer creation. A
// backend adds the reference count, its lists and its own objects.
#include "Platform/DirectX/Common/DxEnumeration.h"
#include "Platform/DirectX/Common/DxSurface.h"
#include "Platform/DirectX/D3D.h"

#include <optional>

class CDxDirect3D : public IDirect3D7 {
public:
    HRESULT             QueryInterface(REFIID iid, void** object) override;
    HRESULT             EnumDevices(LPD3DENUMDEVICESCALLBACK7 callback, LPVOID context) override;
    HRESULT             CreateDevice(REFCLSID deviceGuid, IDirectDrawSurface7* renderTarget, IDirect3DDevice7** device) override;
    HRESULT             CreateVertexBuffer(D3DVERTEXBUFFERDESC* desc, IDirect3DVertexBuffer7** buffer, DWORD flags) override;
    HRESULT             EnumZBufferFormats(REFCLSID deviceGuid, LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context) override;
    HRESULT             EvictManagedTextures() override { return D3D_OK; }

    std::optional<DxDeviceEntry> FindDevice(const GUID& deviceGuid) const;

protected:
    virtual IDirectDraw7* Owner() const = 0;
    virtual std::vector<DxDeviceEntry> Devices() const = 0;
    virtual std::vector<DDPIXELFORMAT> ZBufferFormats() const = 0;
    // The surface when it is one of this backend's; null for none or another backend's.
    virtual CDxSurface* PeerSurface(IDirectDrawSurface7* surface) const = 0;
    // A checked device on target, or a checked buffer: made, or the reason why not.
    virtual HRESULT     NewDevice(const DxDeviceEntry& device, CDxSurface& target, IDirect3DDevice7** made) = 0;
    virtual HRESULT     NewVertexBuffer(const D3DVERTEXBUFFERDESC& desc, IDirect3DVertexBuffer7** made) = 0;
};
