/*
 * Sends the vertices in memory to a GL buffer at creation, on each unlock and when the buffer is
 * optimised. A lock only notes whether the old contents are discarded; Upload acts on that at the
 * unlock. Formats with specular get a second buffer of fog factors, refilled by the same upload.
 */
#include "Platform/DirectX/GL/GLVertexBuffer.h"

#include "Platform/DirectX/Common/DxVertexLayout.h"

CGLVertexBuffer::CGLVertexBuffer(const D3DVERTEXBUFFERDESC& desc)
    : CDxVertexBuffer(desc)
{
    buffer.Make();
    if (desc.dwFVF & D3DFVF_SPECULAR)
        fogBuffer.Make();
    Upload(GL_DYNAMIC_DRAW);
}

CGLVertexBuffer* AsGL(IDirect3DVertexBuffer7* buffer)
{
    return dynamic_cast<CGLVertexBuffer*>(buffer);
}

void CGLVertexBuffer::Locking(DWORD flags)
{
    discard = flags & DDLOCK_DISCARDCONTENTS;
}

void CGLVertexBuffer::Upload(GLenum usage)
{
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
    if (discard)
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(memory.size()), nullptr, usage);
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(memory.size()), memory.data(), usage);
    if (fogBuffer) {
        // The fog factors a draw without a fog mode reads, kept beside the vertices.
        const std::vector<float> fog = DxSpecularFogFactors(Desc().dwFVF, memory.data(), Desc().dwNumVertices);
        gl.BindBuffer(GL_ARRAY_BUFFER, fogBuffer);
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(fog.size() * sizeof(float)), fog.data(), usage);
    }
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
}

void CGLVertexBuffer::Unlocked()
{
    Upload(GL_DYNAMIC_DRAW);
}

void CGLVertexBuffer::Optimizing()
{
    // Uploading has to come first: Upload reads memory for both buffers, and the next lines
    // release it.
    Upload(GL_STATIC_DRAW);
    memory.clear();
    memory.shrink_to_fit();
}
