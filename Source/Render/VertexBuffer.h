#pragma once
// A device vertex buffer of Vertex records with a 16-bit index list of its
// own, for geometry drawn many times. Static buffers are filled once and
// optimised by the device; dynamic ones are rewritten whole after each lock.
#include "Foundation/Math.h"
#include "Foundation/TimeBase.h"
#include "Foundation/Types.h"
#include "Render/RenderTypes.h"

#include <vector>

class CRenderDevice;

class CVertexBuffer : public CTimedObject {
public:
    explicit        CVertexBuffer(CRenderDevice* device);
                    ~CVertexBuffer() override;

    virtual void    Create(u8 isStatic, u32 vertexCount, u32 indexCount) = 0;
    virtual Vertex* Lock() = 0;                   // null when the device refuses the lock
    virtual void    Unlock() = 0;
    // The first vertexCount vertices with the first indexCount indices.
    virtual void    DrawIndexed(PrimitiveType primitive, u32 vertexCount, u32 indexCount) = 0;
    virtual void    Draw(PrimitiveType primitive) = 0;
    virtual u16*    GetIndexData();                // null while the list is empty
    virtual void    UnlockIndexData();             // the list lives in memory: nothing to do
    virtual u32     GetIndexCount();

protected:
    std::vector<u16> indices;
};
