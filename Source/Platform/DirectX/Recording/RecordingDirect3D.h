/*
 * Splits the work with CDxDirect3D. The public overrides record a call and hand it to the base
 * class; the private ones tell the base class what the driver offers and which recording classes
 * to create.
 */
#pragma once
// The Direct3D object of a DirectDraw object, whose calls are recorded: its
// driver's devices, z-buffer formats, devices and vertex buffers.
#include "Platform/DirectX/Common/DxDirect3D.h"
#include "Platform/DirectX/Recording/RecordingObject.h"

class CRecordingDirectDraw;

class CRecordingDirect3D : public CDxDirect3D, public CRecordingObject {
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

    // The constructor sets directDraw from a reference, so there is an object to dereference for
    // as long as this one lives.
    CRecordingDirectDraw& DirectDraw() const { return *directDraw.Get(); }

private:
    IDirectDraw7*       Owner() const override;
    // Both lists are returned by value, so a callback that runs during an enumeration cannot
    // change the one being walked.
    std::vector<DxDeviceEntry> Devices() const override;
    std::vector<DDPIXELFORMAT> ZBufferFormats() const override;
    CDxSurface*         PeerSurface(IDirectDrawSurface7* surface) const override;
    // The target must be a CRecordingSurface, because the new device takes it as one.
    HRESULT             NewDevice(const DxDeviceEntry& device, CDxSurface& target, IDirect3DDevice7** made) override;
    HRESULT             NewVertexBuffer(const D3DVERTEXBUFFERDESC& desc, IDirect3DVertexBuffer7** made) override;

    // Also the way to the driver's device entries, which this object does not store itself.
    CDxRef<CRecordingDirectDraw> directDraw;
};

CRecordingDirect3D* AsRecording(IDirect3D7* direct3D);
