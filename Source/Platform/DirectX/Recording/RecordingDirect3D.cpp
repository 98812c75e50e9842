/*
 * Answers the Direct3D 7 factory calls from scripted data. CreateDevice and CreateVertexBuffer
 * record the call and leave the checks to CDxDirect3D, while NewDevice and NewVertexBuffer make
 * the recording objects. Device entries come from the driver copy inside the DirectDraw object,
 * but z-buffer formats come from the backend's script.
 */
#include "Platform/DirectX/Recording/RecordingDirect3D.h"

#include "Platform/DirectX/Recording/RecordingDevice.h"
#include "Platform/DirectX/Recording/RecordingDirectDraw.h"
#include "Platform/DirectX/Recording/RecordingSurface.h"
#include "Platform/DirectX/Recording/RecordingVertexBuffer.h"

// The backend is taken from directDraw, so all objects made from one DirectDraw object record into
// the same place.
CRecordingDirect3D::CRecordingDirect3D(CRecordingDirectDraw& directDraw)
    : CRecordingObject(directDraw.Backend(), "IDirect3D7"), directDraw(&directDraw)
{
}

CRecordingDirect3D* AsRecording(IDirect3D7* direct3D)
{
    return dynamic_cast<CRecordingDirect3D*>(direct3D);
}

IDirectDraw7* CRecordingDirect3D::Owner() const
{
    return directDraw.Get();
}

std::vector<DxDeviceEntry> CRecordingDirect3D::Devices() const
{
    return directDraw->Driver().devices;
}

std::vector<DDPIXELFORMAT> CRecordingDirect3D::ZBufferFormats() const
{
    return Backend().Script().zBufferFormats;
}

CDxSurface* CRecordingDirect3D::PeerSurface(IDirectDrawSurface7* surface) const
{
    // Null for a surface of another class; NewDevice depends on such surfaces being kept out.
    return AsRecording(surface);
}

HRESULT CRecordingDirect3D::QueryInterface(REFIID iid, void** object)
{
    return AnswerQuery(iid, object, [&] { return CDxDirect3D::QueryInterface(iid, object); });
}

HRESULT CRecordingDirect3D::EnumDevices(LPD3DENUMDEVICESCALLBACK7 callback, LPVOID context)
{
    CRecordedCall call(*this, "EnumDevices", {DxArg(context)});
    return call.Run([&] { return CDxDirect3D::EnumDevices(callback, context); });
}

HRESULT CRecordingDirect3D::CreateDevice(REFCLSID deviceGuid, IDirectDrawSurface7* renderTarget, IDirect3DDevice7** device)
{
    CRecordedCall call(*this, "CreateDevice", {DxArg(renderTarget), DxArg(device)});
    // The GUID arrives by reference, so its address is taken to store the 16 bytes themselves.
    call.Data(&deviceGuid);
    // Cleared before Run, because an injected result skips the body and would otherwise leave an
    // old pointer with the caller.
    if (device)
        *device = nullptr;
    return call.Run([&] { return CDxDirect3D::CreateDevice(deviceGuid, renderTarget, device); });
}

// The cast of target is unchecked: it must be a CRecordingSurface, as PeerSurface ensures for what
// it returns.
HRESULT CRecordingDirect3D::NewDevice(const DxDeviceEntry& device, CDxSurface& target, IDirect3DDevice7** made)
{
    *made = new CRecordingDevice(*this, device, static_cast<CRecordingSurface&>(target));
    return D3D_OK;
}

HRESULT CRecordingDirect3D::CreateVertexBuffer(D3DVERTEXBUFFERDESC* desc, IDirect3DVertexBuffer7** buffer, DWORD flags)
{
    CRecordedCall call(*this, "CreateVertexBuffer", {DxArg(desc), DxArg(buffer), flags});
    // The description is copied before Run, so it is on record even if creation fails.
    call.Data(desc);
    if (buffer)
        *buffer = nullptr;
    return call.Run([&] { return CDxDirect3D::CreateVertexBuffer(desc, buffer, flags); });
}

HRESULT CRecordingDirect3D::NewVertexBuffer(const D3DVERTEXBUFFERDESC& desc, IDirect3DVertexBuffer7** made)
{
    *made = new CRecordingVertexBuffer(Backend(), desc);
    return D3D_OK;
}

HRESULT CRecordingDirect3D::EnumZBufferFormats(REFCLSID deviceGuid, LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context)
{
    CRecordedCall call(*this, "EnumZBufferFormats", {DxArg(context)});
    call.Data(&deviceGuid);
    return call.Run([&] { return CDxDirect3D::EnumZBufferFormats(deviceGuid, callback, context); });
}

HRESULT CRecordingDirect3D::EvictManagedTextures()
{
    CRecordedCall call(*this, "EvictManagedTextures");
    // Nothing is moved or freed; the call succeeds unless a result was injected.
    return call.Run([] { return D3D_OK; });
}
