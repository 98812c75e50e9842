/*
 * Passes questions about devices and formats on to the backend, and creates devices and vertex
 * buffers once the DirectDraw object has made the OpenGL context current.
 */
#include "Platform/DirectX/GL/GLDirect3D.h"

#include "Platform/DirectX/GL/GLDevice.h"
#include "Platform/DirectX/GL/GLDirectDraw.h"
#include "Platform/DirectX/GL/GLSurface.h"
#include "Platform/DirectX/GL/GLVertexBuffer.h"

CGLDirect3D::CGLDirect3D(CGLDirectDraw& directDraw)
    : directDraw(&directDraw)
{
}

IDirectDraw7* CGLDirect3D::Owner() const
{
    return directDraw.Get();
}

std::vector<DxDeviceEntry> CGLDirect3D::Devices() const
{
    return directDraw->Backend().Devices();
}

std::vector<DDPIXELFORMAT> CGLDirect3D::ZBufferFormats() const
{
    return directDraw->Backend().ZBufferFormats();
}

CDxSurface* CGLDirect3D::PeerSurface(IDirectDrawSurface7* surface) const
{
    return AsGL(surface);
}

HRESULT CGLDirect3D::NewDevice(const DxDeviceEntry& device, CDxSurface& target, IDirect3DDevice7** made)
{
    auto& glTarget = static_cast<CGLSurface&>(target);
    // The context must be current before a framebuffer can be bound. Binding here shows that the
    // target can be drawn to before a device exists; on failure nothing is written to made.
    if (!directDraw->MakeCurrent() || !glTarget.BindFramebuffer())
        return D3DERR_INITFAILED;
    *made = new CGLDevice(*this, device.caps, glTarget);
    return D3D_OK;
}

HRESULT CGLDirect3D::NewVertexBuffer(const D3DVERTEXBUFFERDESC& desc, IDirect3DVertexBuffer7** made)
{
    if (!directDraw->MakeCurrent())
        return D3DERR_VBUF_CREATE_FAILED;
    *made = new CGLVertexBuffer(desc);
    return D3D_OK;
}
