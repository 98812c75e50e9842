/*
 * Turns checked Direct3D clears and draws into OpenGL calls on the render target's framebuffer.
 * Each one first goes through TakeContext, which makes the shared context current, claims GL's
 * state for this device and binds the target if that is due. State changes are only noted in the
 * tracker as they arrive; a draw flushes them to GL just before it sets the vertex pointers.
 * Clears and draws both end by telling the target that the device drew on it.
 */
#include "Platform/DirectX/GL/GLDevice.h"

#include "Platform/DirectX/Common/DxVertexLayout.h"

#include "Platform/DirectX/GL/GLBackend.h"
#include "Platform/DirectX/GL/GLContext.h"
#include "Platform/DirectX/GL/GLDirect3D.h"
#include "Platform/DirectX/GL/GLDirectDraw.h"
#include "Platform/DirectX/GL/GLSurface.h"
#include "Platform/DirectX/GL/GLVertexBuffer.h"

#include <algorithm>
#include <cstdint>

namespace {

GLenum PrimitiveOf(D3DPRIMITIVETYPE type)
{
    switch (type) {
    case D3DPT_POINTLIST:     return GL_POINTS;
    case D3DPT_LINELIST:      return GL_LINES;
    case D3DPT_LINESTRIP:     return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST:  return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    // Triangle fans land here, as does any value not listed above.
    default:                  return GL_TRIANGLE_FAN;
    }
}

} // namespace

CGLDevice::CGLDevice(CGLDirect3D& direct3D, const D3DDEVICEDESC7& caps, CGLSurface& renderTarget)
    : CDxDevice(caps, renderTarget), direct3D(&direct3D), context(CGLContext::Get()), states(*this, *context)
{
}

CGLDevice::~CGLDevice()
{
    // A later device could be allocated at this address and would pass for the owner of state it
    // never set.
    if (context->StateOwner() == this)
        context->SetStateOwner(nullptr);
}

CGLSurface& CGLDevice::Target() const
{
    return static_cast<CGLSurface&>(*renderTarget.Get());
}

std::vector<DDPIXELFORMAT> CGLDevice::TextureFormats() const
{
    return direct3D->DirectDraw().Backend().TextureFormats();
}

CDxVertexBuffer* CGLDevice::PeerBuffer(IDirect3DVertexBuffer7* buffer) const
{
    return AsGL(buffer);
}

void CGLDevice::StateChanged(DxDeviceState state, DWORD which)
{
    states.Changed(state, which);
}

bool CGLDevice::TakeContext()
{
    context->EnsureCurrent();      // draws go to framebuffer objects: any window of the context will do
    // Another device or a blit has changed GL's state since, so nothing the tracker remembers of
    // it can be relied on.
    if (context->StateOwner() != this) {
        states.Forget();
        context->SetStateOwner(this);
    }
    if (states.TargetDue()) {
        // The tracker hears of the bind only after it succeeds.
        if (!Target().BindFramebuffer())
            return false;
        states.TargetBound();
    }
    return true;
}

HRESULT CGLDevice::ClearAreas(const std::vector<RECT>& areas, DWORD flags, D3DCOLOR color, D3DVALUE z, DWORD stencil)
{
    if (!TakeContext())
        return D3DERR_INVALIDCURRENTVIEWPORT;

    GLbitfield bits = 0;
    if (flags & D3DCLEAR_TARGET) {
        GLfloat rgba[4];
        GLColorOf(color, rgba);
        glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
        // glClear obeys the write masks, so a depth mask left off by an earlier draw would stop
        // the clear. The stencil mask below is opened for the same reason.
        glDepthMask(GL_TRUE);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_STENCIL) {
        glClearStencil(GLint(stencil));
        glStencilMask(0xFFFFFFFF);
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    glEnable(GL_SCISSOR_TEST);
    for (const RECT& area : areas) {
        // Rows are passed without a flip, top as GL's y: the area 10, 20, 110, 70 becomes x 10, y
        // 20, width 100, height 50.
        glScissor(area.left, area.top, area.right - area.left, area.bottom - area.top);
        glClear(bits);
    }
    glDisable(GL_SCISSOR_TEST);
    states.ScissorAndMasksUsed();      // masks and scissor as the states want them
    Target().DrawnByDevice();
    return D3D_OK;
}

HRESULT CGLDevice::DrawChecked(const DxDraw& draw)
{
    if (draw.vertexCount == 0 || (draw.indexed && draw.indexCount == 0))
        return D3D_OK;      // an indexed draw of no indices draws nothing, not the vertices without them
    if (!TakeContext())
        return D3DERR_INVALIDCURRENTVIEWPORT;
    states.Flush(Target(), (draw.fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW, draw.fvf);
    auto buffer = static_cast<const CGLVertexBuffer*>(draw.buffer);
    // Offsets into the buffer objects stand where client pointers would.
    auto offset = [](size_t bytes) { return reinterpret_cast<const BYTE*>(std::uintptr_t(bytes)); };
    // The start vertex is built into the pointer, so drawing begins at 0 and indices count from
    // it. Start vertex 10 with 32-byte vertices gives offset 320, and 40 in the fog buffer.
    const BYTE* vertices = buffer ? offset(size_t(draw.startVertex) * buffer->VertexSize()) : draw.vertices;
    const GLfloat* fog = nullptr;
    if (states.FogFromSpecular()) {
        // Kept in a member because GL reads client memory only at the draw call below.
        if (!buffer)
            fogFactors = DxSpecularFogFactors(draw.fvf, draw.vertices, draw.vertexCount);
        fog = buffer ? reinterpret_cast<const GLfloat*>(offset(size_t(draw.startVertex) * sizeof(GLfloat)))
                     : fogFactors.data();
    }
    states.SetPointers(draw.fvf, buffer ? buffer->Buffer() : 0, vertices, buffer ? buffer->FogBuffer() : 0, fog);
    if (draw.indexed)
        glDrawElements(PrimitiveOf(draw.type), GLsizei(draw.indexCount), GL_UNSIGNED_SHORT, draw.indices);
    else
        glDrawArrays(PrimitiveOf(draw.type), 0, GLsizei(draw.vertexCount));
    Target().DrawnByDevice();
    return D3D_OK;
}
