#pragma once
// A vertex buffer in ordinary memory. A discarding lock hands out memory
// filled with 0xCD so that a caller relying on old contents shows it; an
// optimised buffer refuses further locks.
#include "Platform/DirectX/Recording/RecordingObject.h"

class CRecordingVertexBuffer : public IDirect3DVertexBuffer7, public CRecordingObject {
public:
                        CRecordingVertexBuffer(CRecordingBackend& backend, const D3DVERTEXBUFFERDESC& desc);

    HRESULT             QueryInterface(REFIID iid, void** object) override;
    ULONG               AddRef() override { return AddRefObject(); }
    ULONG               Release() override { return ReleaseObject(); }

    HRESULT             Lock(DWORD flags, LPVOID* data, DWORD* size) override;
    HRESULT             Unlock() override;
    HRESULT             Optimize(IDirect3DDevice7* device, DWORD flags) override;

    const D3DVERTEXBUFFERDESC& Desc() const { return desc; }
    DWORD               VertexSize() const { return vertexSize; }
    const u8*           Vertices() const { return memory.data(); }
    bool                IsLocked() const { return locked; }
    bool                IsOptimized() const { return (desc.dwCaps & D3DVBCAPS_OPTIMIZED) != 0; }

private:
    D3DVERTEXBUFFERDESC desc;
    DWORD               vertexSize;
    std::vector<u8>     memory;
    bool                locked = false;
};

CRecordingVertexBuffer* AsRecording(IDirect3DVertexBuffer7* buffer);
