/*
 * Joins the shared Direct3D logic to the OpenGL classes: the base supplies the interface, and the
 * private overrides answer from the DirectDraw object or its backend.
 */
#pragma once
// The Direct3D object of a DirectDraw object: the two devices, z-buffer
// formats, devices and vertex buffers.
#include "Platform/DirectX/Common/DxDirect3D.h"
#include "Platform/DirectX/Common/DxObject.h"
#include "Platform/DirectX/Common/DxRef.h"

class CGLDirectDraw;

class CGLDirect3D : public CDxDirect3D, public CDxObject {
public:
    explicit        CGLDirect3D(CGLDirectDraw& directDraw);

    ULONG           AddRef() override { return AddRefObject(); }
    ULONG           Release() override { return ReleaseObject(); }

    // Gives devices their way to the backend, as CGLDevice::TextureFormats uses it.
    CGLDirectDraw&  DirectDraw() const { return *directDraw.Get(); }

private:
    IDirectDraw7*   Owner() const override;
    std::vector<DxDeviceEntry> Devices() const override;
    std::vector<DDPIXELFORMAT> ZBufferFormats() const override;
    CDxSurface*     PeerSurface(IDirectDrawSurface7* surface) const override;
    HRESULT         NewDevice(const DxDeviceEntry& device, CDxSurface& target, IDirect3DDevice7** made) override;
    HRESULT         NewVertexBuffer(const D3DVERTEXBUFFERDESC& desc, IDirect3DVertexBuffer7** made) override;

    // Every override but PeerSurface goes through this, so it must be set for the object's whole
    // life.
    CDxRef<CGLDirectDraw> directDraw;
};
