#pragma once
// The Direct3D object of a DirectDraw object: its driver's devices, z-buffer
// formats, devices and vertex buffers.
#include "Platform/DirectX/Recording/RecordingObject.h"

class CRecordingDirectDraw;

class CRecordingDirect3D : public IDirect3D7, public CRecordingObject {
public:
    explicit            CRecordingDirect3D(CRecordingDirectDraw& directDraw);

    HRESULT             QueryInterface(REFIID iid, void** object) override;
    ULONG               AddRef() override { return AddRefObject(); }
    ULONG               Release() override { return ReleaseObject(); }

    HRESULT             EnumDevices(LPD3DENUMDEVICESCALLBACK7 callback, LPVOID context) override;
    HRESULT             CreateDevice(REFCLSID deviceGuid, IDirectDrawSurface7* renderTarget, IDirect3DDevice7** device) override;
    HRESULT             CreateVertexBuffer(D3DVERTEXBUFFERDESC* desc, IDirect3DVertexBuffer7** buffer, DWORD flags) override;
    HRESULT             EnumZBufferFormats(REFCLSID deviceGuid, LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context) override;
    HRESULT             EvictManagedTextures() override;

    CRecordingDirectDraw& DirectDraw() const { return *directDraw.Get(); }
    const DxScriptedDevice* FindDevice(const GUID& deviceGuid) const;

private:
    CDxRef<CRecordingDirectDraw> directDraw;
};

CRecordingDirect3D* AsRecording(IDirect3D7* direct3D);
