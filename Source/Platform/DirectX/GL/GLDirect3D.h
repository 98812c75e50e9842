#pragma once
// The Direct3D object of a DirectDraw object: the two devices, z-buffer
// formats, devices and vertex buffers.
#include "Platform/DirectX/Common/DxObject.h"
#include "Platform/DirectX/Common/DxRef.h"

class CGLDirectDraw;

class CGLDirect3D : public IDirect3D7, public CDxObject {
public:
    explicit        CGLDirect3D(CGLDirectDraw& directDraw);

    HRESULT         QueryInterface(REFIID iid, void** object) override;
    ULONG           AddRef() override { return AddRefObject(); }
    ULONG           Release() override { return ReleaseObject(); }

    HRESULT         EnumDevices(LPD3DENUMDEVICESCALLBACK7 callback, LPVOID context) override;
    HRESULT         CreateDevice(REFCLSID deviceGuid, IDirectDrawSurface7* renderTarget, IDirect3DDevice7** device) override;
    HRESULT         CreateVertexBuffer(D3DVERTEXBUFFERDESC* desc, IDirect3DVertexBuffer7** buffer, DWORD flags) override;
    HRESULT         EnumZBufferFormats(REFCLSID deviceGuid, LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context) override;
    HRESULT         EvictManagedTextures() override { return D3D_OK; }

    CGLDirectDraw&  DirectDraw() const { return *directDraw.Get(); }

private:
    CDxRef<CGLDirectDraw> directDraw;
};
