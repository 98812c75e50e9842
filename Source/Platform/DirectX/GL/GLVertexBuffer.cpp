#include "Platform/DirectX/GL/GLVertexBuffer.h"

CGLVertexBuffer::CGLVertexBuffer(const D3DVERTEXBUFFERDESC& desc)
    : CDxVertexBuffer(desc)
{
    buffer.Make();
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(memory.size()), memory.data(), GL_DYNAMIC_DRAW);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
}

CGLVertexBuffer* AsGL(IDirect3DVertexBuffer7* buffer)
{
    return dynamic_cast<CGLVertexBuffer*>(buffer);
}

void CGLVertexBuffer::Locking(DWORD flags)
{
    discard = flags & DDLOCK_DISCARDCONTENTS;
}

void CGLVertexBuffer::Unlocked()
{
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
    if (discard)
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(memory.size()), nullptr, GL_DYNAMIC_DRAW);
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(memory.size()), memory.data(), GL_DYNAMIC_DRAW);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
}

void CGLVertexBuffer::Optimizing()
{
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(memory.size()), memory.data(), GL_STATIC_DRAW);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    memory.clear();
    memory.shrink_to_fit();
}
