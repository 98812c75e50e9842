#pragma once
// A vertex buffer in ordinary memory whose calls are recorded. A discarding
// lock hands out memory filled with 0xCD so that a caller relying on old
// contents shows it; an optimised buffer refuses further locks.
#include "Platform/DirectX/Common/DxVertexBuffer.h"
#include "Platform/DirectX/Recording/RecordingObject.h"

class CRecordingVertexBuffer : public CDxVertexBuffer, public CRecordingObject {
public:
                        CRecordingVertexBuffer(CRecordingBackend& backend, const D3DVERTEXBUFFERDESC& desc);

    HRESULT             QueryInterface(REFIID iid, void** object) override;
    ULONG               AddRef() override { return AddRefObject(); }
    ULONG               Release() override { return ReleaseObject(); }

    HRESULT             Lock(DWORD flags, LPVOID* data, DWORD* size) override;
    HRESULT             Unlock() override;
    HRESULT             Optimize(IDirect3DDevice7* device, DWORD flags) override;

    const BYTE*           Vertices() const { return memory.data(); }

private:
    void                Locking(DWORD flags) override;
};

CRecordingVertexBuffer* AsRecording(IDirect3DVertexBuffer7* buffer);
