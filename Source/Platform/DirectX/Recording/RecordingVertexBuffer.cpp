#include "Platform/DirectX/Recording/RecordingVertexBuffer.h"

CRecordingVertexBuffer::CRecordingVertexBuffer(CRecordingBackend& backend, const D3DVERTEXBUFFERDESC& desc)
    : CRecordingObject(backend, "IDirect3DVertexBuffer7"), desc(desc), vertexSize(D3DFvfVertexSize(desc.dwFVF)),
      memory(size_t(vertexSize) * desc.dwNumVertices, 0)
{
}

CRecordingVertexBuffer* AsRecording(IDirect3DVertexBuffer7* buffer)
{
    return dynamic_cast<CRecordingVertexBuffer*>(buffer);
}

HRESULT CRecordingVertexBuffer::QueryInterface(REFIID iid, void** object)
{
    return AnswerQuery(iid, object, [] { return E_NOINTERFACE; });
}

HRESULT CRecordingVertexBuffer::Lock(DWORD flags, LPVOID* data, DWORD* size)
{
    CRecordedCall call(*this, "Lock", {flags, DxArg(data), DxArg(size)});
    if (data)
        *data = nullptr;
    if (call.Injected())
        return call.Result();
    if (!data)
        return call.Return(DDERR_INVALIDPARAMS);
    if (IsOptimized())
        return call.Return(D3DERR_VERTEXBUFFEROPTIMIZED);
    if (locked)
        return call.Return(D3DERR_VERTEXBUFFERLOCKED);
    if (flags & DDLOCK_DISCARDCONTENTS)
        std::fill(memory.begin(), memory.end(), u8(0xCD));
    locked = true;
    *data = memory.data();
    if (size)
        *size = DWORD(memory.size());
    return call.Return(D3D_OK);
}

HRESULT CRecordingVertexBuffer::Unlock()
{
    CRecordedCall call(*this, "Unlock");
    if (call.Injected())
        return call.Result();
    if (!locked)
        return call.Return(D3DERR_VERTEXBUFFERUNLOCKFAILED);
    locked = false;
    return call.Return(D3D_OK);
}

HRESULT CRecordingVertexBuffer::Optimize(IDirect3DDevice7* device, DWORD flags)
{
    CRecordedCall call(*this, "Optimize", {DxArg(device), flags});
    if (call.Injected())
        return call.Result();
    if (!device)
        return call.Return(DDERR_INVALIDPARAMS);
    if (locked)
        return call.Return(D3DERR_VERTEXBUFFERLOCKED);
    if (IsOptimized())
        return call.Return(D3DERR_VERTEXBUFFEROPTIMIZED);
    desc.dwCaps |= D3DVBCAPS_OPTIMIZED;
    return call.Return(D3D_OK);
}
