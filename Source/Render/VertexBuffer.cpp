/*
 * Serves the index list from plain memory; the pure virtual vertex calls are left to derived
 * classes.
 */
#include "Render/VertexBuffer.h"

CVertexBuffer::CVertexBuffer(CRenderDevice*)
{
}

CVertexBuffer::~CVertexBuffer() = default;

u16* CVertexBuffer::GetIndexData()
{
    return indices.empty() ? nullptr : indices.data();
}

void CVertexBuffer::UnlockIndexData()
{
}

u32 CVertexBuffer::GetIndexCount()
{
    return u32(indices.size());
}
