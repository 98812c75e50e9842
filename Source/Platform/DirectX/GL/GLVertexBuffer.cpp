#include "Platform/DirectX/GL/GLVertexBuffer.h"

CGLVertexBuffer::CGLVertexBuffer(const D3DVERTEXBUFFERDESC& desc)
    : desc(desc), vertexSize(D3DFvfVertexSize(desc.dwFVF)), memory(size_t(vertexSize) * desc.dwNumVertices, 0)
{
    gl.GenBuffers(1, &buffer);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(memory.size()), memory.data(), GL_DYNAMIC_DRAW);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
}

CGLVertexBuffer::~CGLVertexBuffer()
{
    gl.DeleteBuffers(1, &buffer);
}

CGLVertexBuffer* AsGL(IDirect3DVertexBuffer7* buffer)
{
    return dynamic_cast<CGLVertexBuffer*>(buffer);
}

HRESULT CGLVertexBuffer::QueryInterface(REFIID iid, void** object)
{
    return DxQueryInterface(object, [] { return E_NOINTERFACE; });
}

HRESULT CGLVertexBuffer::Lock(DWORD flags, LPVOID* data, DWORD* size)
{
    if (data)
        *data = nullptr;
    if (!data)
        return DDERR_INVALIDPARAMS;
    if (IsOptimized())
        return D3DERR_VERTEXBUFFEROPTIMIZED;
    if (locked)
        return D3DERR_VERTEXBUFFERLOCKED;
    locked = true;
    discard = flags & DDLOCK_DISCARDCONTENTS;
    *data = memory.data();
    if (size)
        *size = DWORD(memory.size());
    return D3D_OK;
}

HRESULT CGLVertexBuffer::Unlock()
{
    if (!locked)
        return D3DERR_VERTEXBUFFERUNLOCKFAILED;
    locked = false;
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
    if (discard)
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(memory.size()), nullptr, GL_DYNAMIC_DRAW);
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(memory.size()), memory.data(), GL_DYNAMIC_DRAW);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    return D3D_OK;
}

HRESULT CGLVertexBuffer::Optimize(IDirect3DDevice7* device, DWORD flags)
{
    if (!device)
        return DDERR_INVALIDPARAMS;
    if (locked)
        return D3DERR_VERTEXBUFFERLOCKED;
    if (IsOptimized())
        return D3DERR_VERTEXBUFFEROPTIMIZED;
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(memory.size()), memory.data(), GL_STATIC_DRAW);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    memory.clear();
    memory.shrink_to_fit();
    desc.dwCaps |= D3DVBCAPS_OPTIMIZED;
    return D3D_OK;
}
