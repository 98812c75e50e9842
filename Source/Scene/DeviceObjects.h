#pragma once
// Owners of the device objects the scene holds: each is given back to the
// device that made it, once, when its owner goes.
#include "Render/RenderDevice.h"

#include <memory>

struct TextureRelease {
    CRenderDevice*  device = nullptr;
    void            operator()(CTexture* texture) const { device->DeleteTexture(texture); }
};
using TextureOwner = std::unique_ptr<CTexture, TextureRelease>;

struct VertexBufferRelease {
    CRenderDevice*  device = nullptr;
    void            operator()(CVertexBuffer* buffer) const { device->DeleteVertexBuffer(buffer); }
};
using VertexBufferOwner = std::unique_ptr<CVertexBuffer, VertexBufferRelease>;

inline TextureOwner OwnTexture(CRenderDevice* device, CTexture* texture)
{
    return TextureOwner(texture, TextureRelease{device});
}

inline VertexBufferOwner OwnVertexBuffer(CRenderDevice* device, CVertexBuffer* buffer)
{
    return VertexBufferOwner(buffer, VertexBufferRelease{device});
}
