#include "Platform/DirectX/Recording/RecordingDirect3D.h"

#include "Platform/DirectX/Recording/RecordingDevice.h"
#include "Platform/DirectX/Recording/RecordingDirectDraw.h"
#include "Platform/DirectX/Recording/RecordingSurface.h"
#include "Platform/DirectX/Recording/RecordingVertexBuffer.h"

CRecordingDirect3D::CRecordingDirect3D(CRecordingDirectDraw& directDraw)
    : CRecordingObject(directDraw.Backend(), "IDirect3D7"), directDraw(&directDraw)
{
}

CRecordingDirect3D* AsRecording(IDirect3D7* direct3D)
{
    return dynamic_cast<CRecordingDirect3D*>(direct3D);
}

HRESULT CRecordingDirect3D::QueryInterface(REFIID iid, void** object)
{
    return AnswerQuery(iid, object, [&]() -> HRESULT {
        if (iid == IID_IDirect3D7)
            return DxHandOut<IDirect3D7>(this, object);
        if (iid == IID_IDirectDraw7)
            return DxHandOut<IDirectDraw7>(directDraw.Get(), object);
        return E_NOINTERFACE;
    });
}

const DxScriptedDevice* CRecordingDirect3D::FindDevice(const GUID& deviceGuid) const
{
    for (const DxScriptedDevice& device : directDraw->Driver().devices)
        if (device.caps.deviceGUID == deviceGuid)
            return &device;
    return nullptr;
}

HRESULT CRecordingDirect3D::EnumDevices(LPD3DENUMDEVICESCALLBACK7 callback, LPVOID context)
{
    CRecordedCall call(*this, "EnumDevices", {DxArg(context)});
    return call.Run([&] { return DxEnumerateDevices(directDraw->Driver().devices, callback, context); });
}

HRESULT CRecordingDirect3D::CreateDevice(REFCLSID deviceGuid, IDirectDrawSurface7* renderTarget, IDirect3DDevice7** device)
{
    CRecordedCall call(*this, "CreateDevice", {DxArg(renderTarget), DxArg(device)});
    call.Data(&deviceGuid);
    if (device)
        *device = nullptr;
    if (call.Injected())
        return call.Result();
    const DxScriptedDevice* scripted = FindDevice(deviceGuid);
    CRecordingSurface* target = AsRecording(renderTarget);
    if (!device || !target)
        return call.Return(DDERR_INVALIDPARAMS);
    if (!scripted)
        return call.Return(D3DERR_INVALID_DEVICE);
    if (!(target->Caps() & DDSCAPS_3DDEVICE))
        return call.Return(DDERR_INVALIDCAPS);
    const bool hardware = scripted->caps.dwDevCaps & D3DDEVCAPS_HWRASTERIZATION;
    if (hardware && !(target->Caps() & DDSCAPS_VIDEOMEMORY))
        return call.Return(D3DERR_SURFACENOTINVIDMEM);
    if (CRecordingSurface* zBuffer = target->FindAttached(DDSCAPS_ZBUFFER)) {
        if (hardware && !(zBuffer->Caps() & DDSCAPS_VIDEOMEMORY))
            return call.Return(D3DERR_ZBUFF_NEEDS_VIDEOMEMORY);
        if (!hardware && !(zBuffer->Caps() & DDSCAPS_SYSTEMMEMORY))
            return call.Return(D3DERR_ZBUFF_NEEDS_SYSTEMMEMORY);
    }
    *device = new CRecordingDevice(*this, *scripted, *target);
    return call.Return(D3D_OK);
}

HRESULT CRecordingDirect3D::CreateVertexBuffer(D3DVERTEXBUFFERDESC* desc, IDirect3DVertexBuffer7** buffer, DWORD flags)
{
    CRecordedCall call(*this, "CreateVertexBuffer", {DxArg(desc), DxArg(buffer), flags});
    call.Data(desc);
    if (buffer)
        *buffer = nullptr;
    if (call.Injected())
        return call.Result();
    if (!desc || !buffer || desc->dwSize != sizeof(D3DVERTEXBUFFERDESC) || desc->dwNumVertices == 0 ||
        desc->dwNumVertices > D3DMAXNUMVERTICES)
        return call.Return(DDERR_INVALIDPARAMS);
    if (D3DFvfVertexSize(desc->dwFVF) == 0)
        return call.Return(D3DERR_INVALIDVERTEXFORMAT);
    *buffer = new CRecordingVertexBuffer(Backend(), *desc);
    return call.Return(D3D_OK);
}

HRESULT CRecordingDirect3D::EnumZBufferFormats(REFCLSID deviceGuid, LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context)
{
    CRecordedCall call(*this, "EnumZBufferFormats", {DxArg(context)});
    call.Data(&deviceGuid);
    return call.Run([&] {
        return FindDevice(deviceGuid) ? DxEnumerateFormats(Backend().Script().zBufferFormats, callback, context)
                                      : DDERR_INVALIDPARAMS;
    });
}

HRESULT CRecordingDirect3D::EvictManagedTextures()
{
    CRecordedCall call(*this, "EvictManagedTextures");
    if (call.Injected())
        return call.Result();
    return call.Return(D3D_OK);
}
