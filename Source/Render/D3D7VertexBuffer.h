#pragma once
// The Direct3D 7 vertex buffer. Only a device with hardware transform and
// lighting gets its buffers in driver memory.
#include "Platform/DirectX/D3D.h"
#include "Render/VertexBuffer.h"

class CDirect3D7Device;

class CD3D7VertexBuffer : public CVertexBuffer {
public:
    explicit        CD3D7VertexBuffer(CRenderDevice* device);
                    ~CD3D7VertexBuffer() override;

    // Indices are 16-bit, so more than 65536 vertices are refused.
    void            Create(u8 isStatic, u32 vertexCount, u32 indexCount) override;
    Vertex*         Lock() override;
    void            Unlock() override;
    // Counts beyond the buffer's are cut to its sizes.
    void            DrawIndexed(PrimitiveType primitive, u32 vertexCount, u32 indexCount) override;
    void            Draw(PrimitiveType primitive) override;

    IDirect3DVertexBuffer7* GetBuffer() const { return buffer; }

private:
    void            Release();

    u32             vertexCount = 0;
    u8              isStatic = 0;
    CDirect3D7Device* device;
    IDirect3DVertexBuffer7* buffer = nullptr;
    bool            clampLogged = false;         // an oversized draw is logged once per buffer
};
