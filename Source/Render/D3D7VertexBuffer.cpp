/*
 * Keeps a mesh's vertices in a Direct3D 7 vertex buffer and its indices in an array of the base
 * class. Create sizes both, Lock and Unlock bracket the writing of vertices, and the draw calls
 * hand the index array over together with the buffer. The static flag given to Create decides how
 * later locks and unlocks behave.
 */
#include "Render/D3D7VertexBuffer.h"

#include "Foundation/Log.h"
#include "Render/Direct3D7Device.h"

#include <algorithm>

namespace {

constexpr u32 MAX_VERTICES = 65536;     // what a 16-bit index can reach
constexpr DWORD DYNAMIC_LOCK = DDLOCK_DISCARDCONTENTS | DDLOCK_NOOVERWRITE | DDLOCK_WRITEONLY | DDLOCK_WAIT;
constexpr DWORD VERTEX_FORMAT = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2;
// Position takes 12 bytes, normal 12, colour 4 and two texture coordinate pairs 16, which makes
// 44; a Vertex of any other size would be read askew.
static_assert(VERTEX_FORMAT == 0x252 && sizeof(Vertex) == 44);

D3DPRIMITIVETYPE ToD3D(PrimitiveType primitive)
{
    // Indexed by the value of PrimitiveType, so the order must follow that enum; a value past the
    // end draws as a triangle list.
    constexpr D3DPRIMITIVETYPE table[] = {D3DPT_POINTLIST,    D3DPT_LINELIST,      D3DPT_LINESTRIP,
                                          D3DPT_TRIANGLELIST, D3DPT_TRIANGLESTRIP, D3DPT_TRIANGLEFAN};
    return primitive < std::size(table) ? table[primitive] : D3DPT_TRIANGLELIST;
}

} // namespace

CD3D7VertexBuffer::CD3D7VertexBuffer(CRenderDevice* device)
    : CVertexBuffer(device), device(static_cast<CDirect3D7Device*>(device))
{
}

CD3D7VertexBuffer::~CD3D7VertexBuffer()
{
    Release();
}

void CD3D7VertexBuffer::Release()
{
    if (buffer)
        buffer->Release();
    buffer = nullptr;
}

void CD3D7VertexBuffer::Create(u8 makeStatic, u32 count, u32 indexCount)
{
    Release();
    if (count > MAX_VERTICES || !device->GetDirect3D() || !device->GetD3DDevice())
        Error("Direct3D : Unable create VertexBuffer.");
    D3DVERTEXBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    desc.dwCaps = makeStatic ? D3DVBCAPS_WRITEONLY : 0;
    desc.dwFVF = VERTEX_FORMAT;
    desc.dwNumVertices = count;
    D3DDEVICEDESC7 caps{};
    device->GetD3DDevice()->GetCaps(&caps);
    // Without hardware transform the processor reads the vertices, so they stay in system memory.
    if (caps.deviceGUID != IID_IDirect3DTnLHalDevice)
        desc.dwCaps |= D3DVBCAPS_SYSTEMMEMORY;
    if (FAILED(device->GetDirect3D()->CreateVertexBuffer(&desc, &buffer, 0)) || !buffer) {
        buffer = nullptr;
        Error("Direct3D : Unable create VertexBuffer.");
    }
    indices.resize(indexCount, 0);
    vertexCount = count;
    isStatic = makeStatic;
}

Vertex* CD3D7VertexBuffer::Lock()
{
    if (!buffer)
        return nullptr;
    void* data = nullptr;
    if (FAILED(buffer->Lock(isStatic ? DDLOCK_WAIT : DYNAMIC_LOCK, &data, nullptr)))
        return nullptr;
    return static_cast<Vertex*>(data);
}

void CD3D7VertexBuffer::Unlock()
{
    if (!buffer)
        return;
    buffer->Unlock();
    // An optimised buffer cannot be locked again, so a static one gets all its vertices in one
    // Lock and Unlock pair after each Create.
    if (isStatic)
        buffer->Optimize(device->GetD3DDevice(), 0);
}

void CD3D7VertexBuffer::DrawIndexed(PrimitiveType primitive, u32 count, u32 indexCount)
{
    if (!buffer)
        return;
    if ((count > vertexCount || indexCount > indices.size()) && !clampLogged) {
        clampLogged = true;
        Log("VertexBuffer : draw of %u vertices and %u indices cut to %u and %u.", count, indexCount, vertexCount,
            u32(indices.size()));
    }
    count = std::min(count, vertexCount);
    indexCount = std::min(indexCount, u32(indices.size()));
    device->GetD3DDevice()->DrawIndexedPrimitiveVB(ToD3D(primitive), buffer, 0, count, GetIndexData(), indexCount,
                                                   D3DDP_WAIT);
}

void CD3D7VertexBuffer::Draw(PrimitiveType primitive)
{
    DrawIndexed(primitive, vertexCount, u32(indices.size()));
}
