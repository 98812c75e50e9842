#include "Platform/DirectX/GL/GLDirect3D.h"

#include "Platform/DirectX/GL/GLDevice.h"
#include "Platform/DirectX/GL/GLDirectDraw.h"
#include "Platform/DirectX/GL/GLSurface.h"
#include "Platform/DirectX/GL/GLVertexBuffer.h"


CGLDirect3D::CGLDirect3D(CGLDirectDraw& directDraw)
    : directDraw(&directDraw)
{
}

HRESULT CGLDirect3D::QueryInterface(REFIID iid, void** object)
{
    return DxQueryInterface(object, [&]() -> HRESULT {
        if (iid == IID_IDirect3D7)
            return DxHandOut<IDirect3D7>(this, object);
        if (iid == IID_IDirectDraw7)
            return DxHandOut<IDirectDraw7>(directDraw.Get(), object);
        return E_NOINTERFACE;
    });
}

HRESULT CGLDirect3D::EnumDevices(LPD3DENUMDEVICESCALLBACK7 callback, LPVOID context)
{
    return directDraw->Backend().EnumerateDevices(callback, context);
}

HRESULT CGLDirect3D::CreateDevice(REFCLSID deviceGuid, IDirectDrawSurface7* renderTarget, IDirect3DDevice7** device)
{
    if (device)
        *device = nullptr;
    CGLSurface* target = AsGL(renderTarget);
    if (!device || !target)
        return DDERR_INVALIDPARAMS;
    if (!directDraw->Backend().IsDevice(deviceGuid))
        return D3DERR_INVALID_DEVICE;
    if (!target->IsRenderTarget())
        return DDERR_INVALIDCAPS;
    if (!(target->Caps() & DDSCAPS_VIDEOMEMORY))
        return D3DERR_SURFACENOTINVIDMEM;
    if (CGLSurface* zBuffer = target->ZBuffer(); zBuffer && !(zBuffer->Caps() & DDSCAPS_VIDEOMEMORY))
        return D3DERR_ZBUFF_NEEDS_VIDEOMEMORY;
    if (!directDraw->MakeCurrent() || !target->BindFramebuffer())
        return D3DERR_INITFAILED;
    *device = new CGLDevice(*this, directDraw->Backend().DeviceCaps(deviceGuid), *target);
    return D3D_OK;
}

HRESULT CGLDirect3D::CreateVertexBuffer(D3DVERTEXBUFFERDESC* desc, IDirect3DVertexBuffer7** buffer, DWORD flags)
{
    if (buffer)
        *buffer = nullptr;
    if (!desc || !buffer || desc->dwSize != sizeof(D3DVERTEXBUFFERDESC) || desc->dwNumVertices == 0 ||
        desc->dwNumVertices > D3DMAXNUMVERTICES)
        return DDERR_INVALIDPARAMS;
    if (D3DFvfVertexSize(desc->dwFVF) == 0)
        return D3DERR_INVALIDVERTEXFORMAT;
    if (!directDraw->MakeCurrent())
        return D3DERR_VBUF_CREATE_FAILED;
    *buffer = new CGLVertexBuffer(*desc);
    return D3D_OK;
}

HRESULT CGLDirect3D::EnumZBufferFormats(REFCLSID deviceGuid, LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context)
{
    if (!directDraw->Backend().IsDevice(deviceGuid))
        return DDERR_INVALIDPARAMS;
    return DxEnumerateFormats(directDraw->Backend().ZBufferFormats(), callback, context);
}
