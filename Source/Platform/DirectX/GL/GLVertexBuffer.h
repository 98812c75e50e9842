#pragma once
// A vertex buffer: memory that a lock hands out, sent to a GL buffer object
// on unlock. A discarding lock orphans the GL buffer, so the next upload never
// waits for draws still reading the old contents; an optimised buffer keeps
// only its GL copy and refuses further locks.
#include "Platform/DirectX/Common/DxObject.h"
#include "Platform/DirectX/Common/DxVertexBuffer.h"
#include "Platform/DirectX/GL/GLObjects.h"

class CGLVertexBuffer : public CDxVertexBuffer, public CDxObject {
public:
    explicit        CGLVertexBuffer(const D3DVERTEXBUFFERDESC& desc);

    ULONG           AddRef() override { return AddRefObject(); }
    ULONG           Release() override { return ReleaseObject(); }

    GLuint          Buffer() const { return buffer; }
    GLuint          FogBuffer() const { return fogBuffer; }     // the specular alphas as floats; 0 without specular

private:
    void            Locking(DWORD flags) override;
    void            Unlocked() override;
    void            Optimizing() override;          // the memory is released
    void            Upload(GLenum usage);

    CGLBuffer       buffer;
    CGLBuffer       fogBuffer;
    bool            discard = false;    // the lock in progress discards the contents
};

CGLVertexBuffer* AsGL(IDirect3DVertexBuffer7* buffer);
