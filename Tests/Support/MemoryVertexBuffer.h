#pragma once
// A vertex buffer that keeps what is uploaded into it in memory and draws
// nothing: the recording device's buffers where no test looks at them.
#include "Render/VertexBuffer.h"

#include <vector>

class CMemoryVertexBuffer : public CVertexBuffer {
public:
    using CVertexBuffer::CVertexBuffer;

    void    Create(u8, u32 vertexCount, u32 indexCount) override
    {
        vertices.assign(vertexCount, Vertex());
        indices.assign(indexCount, 0);
    }
    Vertex* Lock() override { return vertices.empty() ? nullptr : vertices.data(); }
    void    Unlock() override {}
    void    DrawIndexed(PrimitiveType, u32, u32) override {}
    void    Draw(PrimitiveType) override {}

private:
    std::vector<Vertex> vertices;
};
