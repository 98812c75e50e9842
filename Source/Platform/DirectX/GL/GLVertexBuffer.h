#pragma once
// A vertex buffer: memory that a lock hands out, sent to a GL buffer object
// on unlock. A discarding lock orphans the GL buffer, so the next upload never
// waits for draws still reading the old contents; an optimised buffer keeps
// only its GL copy and refuses further locks.
#include "Platform/DirectX/GL/GLFunctions.h"
#include "Platform/DirectX/Common/DxObject.h"
#include "Platform/DirectX/Common/DxRef.h"

#include <vector>

class CGLVertexBuffer : public IDirect3DVertexBuffer7, public CDxObject {
public:
    explicit        CGLVertexBuffer(const D3DVERTEXBUFFERDESC& desc);
                    ~CGLVertexBuffer() override;

    HRESULT         QueryInterface(REFIID iid, void** object) override;
    ULONG           AddRef() override { return AddRefObject(); }
    ULONG           Release() override { return ReleaseObject(); }

    HRESULT         Lock(DWORD flags, LPVOID* data, DWORD* size) override;
    HRESULT         Unlock() override;
    HRESULT         Optimize(IDirect3DDevice7* device, DWORD flags) override;

    const D3DVERTEXBUFFERDESC& Desc() const { return desc; }
    DWORD           VertexSize() const { return vertexSize; }
    GLuint          Buffer() const { return buffer; }
    bool            IsLocked() const { return locked; }
    bool            IsOptimized() const { return (desc.dwCaps & D3DVBCAPS_OPTIMIZED) != 0; }

private:
    D3DVERTEXBUFFERDESC desc;
    DWORD           vertexSize;
    std::vector<u8> memory;             // released once optimised
    GLuint          buffer = 0;
    bool            locked = false;
    bool            discard = false;    // the lock in progress discards the contents
};

CGLVertexBuffer* AsGL(IDirect3DVertexBuffer7* buffer);
