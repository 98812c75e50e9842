/*
 * Guards one zero-filled block of vertices. Lock hands out its address, and a second Lock or an
 * Optimize is refused until Unlock. Optimize sets a caps bit that nothing here clears, so every
 * later Lock fails.
 */
#include "Platform/DirectX/Common/DxVertexBuffer.h"

#include "Platform/DirectX/Common/DxObject.h"

CDxVertexBuffer::CDxVertexBuffer(const D3DVERTEXBUFFERDESC& desc)
    : desc(desc), vertexSize(D3DFvfVertexSize(desc.dwFVF))
{
    memory.assign(size_t(vertexSize) * desc.dwNumVertices, 0);
}

HRESULT CDxVertexBuffer::QueryInterface(REFIID iid, void** object)
{
    return DxQueryInterface(object, [] { return E_NOINTERFACE; });
}

HRESULT CDxVertexBuffer::Lock(DWORD flags, LPVOID* data, DWORD* size)
{
    if (data)
        *data = nullptr;
    if (!data)
        return DDERR_INVALIDPARAMS;
    if (IsOptimized())
        return D3DERR_VERTEXBUFFEROPTIMIZED;
    if (locked)
        return D3DERR_VERTEXBUFFERLOCKED;
    // Runs while IsLocked() is still false; Unlocked() likewise runs after the flag is cleared.
    Locking(flags);
    locked = true;
    *data = memory.data();
    if (size)
        *size = DWORD(memory.size());
    return D3D_OK;
}

HRESULT CDxVertexBuffer::Unlock()
{
    if (!locked)
        return D3DERR_VERTEXBUFFERUNLOCKFAILED;
    locked = false;
    Unlocked();
    return D3D_OK;
}

HRESULT CDxVertexBuffer::Optimize(IDirect3DDevice7* device, DWORD flags)
{
    if (!device)
        return DDERR_INVALIDPARAMS;
    if (locked)
        return D3DERR_VERTEXBUFFERLOCKED;
    if (IsOptimized())
        return D3DERR_VERTEXBUFFEROPTIMIZED;
    // Comes before the caps bit is set, so IsOptimized() is still false inside the call.
    Optimizing();
    desc.dwCaps |= D3DVBCAPS_OPTIMIZED;
    return D3D_OK;
}
