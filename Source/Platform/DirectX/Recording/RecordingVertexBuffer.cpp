/*
 * Runs the Lock, Unlock and Optimize of CDxVertexBuffer inside a CRecordedCall that is given the
 * method's name and any arguments, so the buffer work stays in the base class.
 */
#include "Platform/DirectX/Recording/RecordingVertexBuffer.h"

#include <algorithm>

CRecordingVertexBuffer::CRecordingVertexBuffer(CRecordingBackend& backend, const D3DVERTEXBUFFERDESC& desc)
    : CDxVertexBuffer(desc), CRecordingObject(backend, "IDirect3DVertexBuffer7")
{
}

CRecordingVertexBuffer* AsRecording(IDirect3DVertexBuffer7* buffer)
{
    // Gives null for a null pointer and for a buffer of another class.
    return dynamic_cast<CRecordingVertexBuffer*>(buffer);
}

HRESULT CRecordingVertexBuffer::QueryInterface(REFIID iid, void** object)
{
    return AnswerQuery(iid, object, [] { return E_NOINTERFACE; });
}

HRESULT CRecordingVertexBuffer::Lock(DWORD flags, LPVOID* data, DWORD* size)
{
    CRecordedCall call(*this, "Lock", {flags, DxArg(data), DxArg(size)});
    // Cleared before the lock runs, so a lock that sets no pointer does not leave the caller with
    // a stale one.
    if (data)
        *data = nullptr;
    return call.Run([&] { return CDxVertexBuffer::Lock(flags, data, size); });
}

void CRecordingVertexBuffer::Locking(DWORD flags)
{
    // Without this flag the old vertices stay as they are.
    if (flags & DDLOCK_DISCARDCONTENTS)
        std::fill(memory.begin(), memory.end(), BYTE(0xCD));
}

HRESULT CRecordingVertexBuffer::Unlock()
{
    CRecordedCall call(*this, "Unlock");
    return call.Run([&] { return CDxVertexBuffer::Unlock(); });
}

HRESULT CRecordingVertexBuffer::Optimize(IDirect3DDevice7* device, DWORD flags)
{
    CRecordedCall call(*this, "Optimize", {DxArg(device), flags});
    return call.Run([&] { return CDxVertexBuffer::Optimize(device, flags); });
}
