#pragma once
// A vertex buffer as both backends keep it: memory that a lock hands out and
// an optimised buffer refuses. A backend adds the reference count and what
// a lock, an unlock and optimising mean for its own copy.
#include "Platform/DirectX/D3D.h"

#include <vector>

class CDxVertexBuffer : public IDirect3DVertexBuffer7 {
public:
    explicit        CDxVertexBuffer(const D3DVERTEXBUFFERDESC& desc);

    HRESULT         QueryInterface(REFIID iid, void** object) override;
    HRESULT         Lock(DWORD flags, LPVOID* data, DWORD* size) override;
    HRESULT         Unlock() override;
    HRESULT         Optimize(IDirect3DDevice7* device, DWORD flags) override;

    const D3DVERTEXBUFFERDESC& Desc() const { return desc; }
    DWORD           VertexSize() const { return vertexSize; }
    bool            IsLocked() const { return locked; }
    bool            IsOptimized() const { return (desc.dwCaps & D3DVBCAPS_OPTIMIZED) != 0; }

protected:
    virtual void    Locking(DWORD flags) {}     // before the memory is handed out
    virtual void    Unlocked() {}
    virtual void    Optimizing() {}             // the last moment the memory is read

    std::vector<BYTE> memory;

private:
    D3DVERTEXBUFFERDESC desc;
    DWORD           vertexSize;
    bool            locked = false;
};
