#pragma once
// A 3D texture made by the render device, loaded from a picture file (with an
// optional alpha-map picture) or made a render target. The device-specific
// half provides the pure operations.
#include "Foundation/TimeBase.h"
#include "Foundation/Types.h"

#include <string>

class CRenderDevice;

class CTexture : public CTimedObject {
public:
    explicit        CTexture(CRenderDevice* device);
                    ~CTexture() override;

    virtual u8      CreateRenderTarget(u32 size, const char* name, u8 format32) = 0;
    virtual void*   Lock(u32 unused) = 0;
    virtual void    Unlock() = 0;
    // May replace *pixels by a new buffer; with no picture, shares the cached surface.
    virtual void    LoadTexture(u8** pixels, u32** alphaPixels) = 0;
    virtual u8      FindCached(std::string key) = 0;
    virtual void    DitherToDevice(u8** pixels, u8 bgr) = 0;

    u8              SetAlphaMap(const char* file, u8 threshold);   // before Load
    u8              Load(std::string file, i32 unused, u8 mipmaps);

protected:
    u32             width = 0;
    u32             height = 0;
    u8              mipmaps = 0;
    u32             mipCount = 3;
    std::string     name;                // without its directory
    std::string     alphaName;           // empty: no alpha map
    u32             alphaBits = 0;
    u8              renderTarget = 0;
    u32             alphaWidth = 0;
    u32             alphaHeight = 0;
    CRenderDevice*  device = nullptr;
    u32*            alphaPixels = nullptr;
    u32             alphaThreshold = 0;
};
