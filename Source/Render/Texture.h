#pragma once
// A 3D texture made by the render device: loaded from a picture file (with an
// optional alpha-map picture) or made a render target. This half turns a file
// name into pixels of the display's format with power-of-two sides; the
// device's own half (the pure operations) uploads and shares them.
//
// Picture buffers are packed rows from the top, allocated with AllocPixels:
// 32-bit pixels are 0x00RRGGBB, 16-bit ones in the display's layout.
#include "Foundation/TimeBase.h"
#include "Foundation/Types.h"

#include <string>

class CRenderDevice;

class CTexture : public CTimedObject {
public:
    explicit        CTexture(CRenderDevice* device);
                    ~CTexture() override;

    // A square render target of size x size; a null name is private, any other
    // (the empty text too) is shared with every target of that name.
    virtual u8      CreateRenderTarget(u32 size, const char* name, u8 format32) = 0;
    virtual void*   Lock(u32 unused) = 0;          // the full-size level; null when it fails
    virtual void    Unlock() = 0;
    // Uploads a prepared picture and alpha map, or with no picture shares the
    // cached surface of this texture's names. May replace *pixels.
    virtual void    LoadTexture(u8** pixels, u32** alphaPixels) = 0;
    virtual u8      FindCached(std::string key) = 0;
    // 24-bit pixels (B, G, R with bgr, else R, G, B) to the display's 16 bits, in place.
    virtual void    DitherToDevice(u8** pixels, u8 bgr) = 0;

    u8              SetAlphaMap(const char* file, u8 threshold);   // before Load; 0xFF: 8-bit alpha
    u8              Load(std::string file, i32 unused, u8 mipmaps);

    u32             GetWidth() const { return width; }
    u32             GetHeight() const { return height; }
    const std::string& GetName() const { return name; }
    const std::string& GetAlphaName() const { return alphaName; }

protected:
    void            LoadAlphaMap();
    u8*             LoadGFX(std::string file, u8 displayFormat);   // null for a render target
    void            CheckSize(const char* file, u8** pixels, u8 isAlphaMap);
    // Checked again as soon as a picture's header is read, before its pixels are.
    void            CheckSide(const char* file, u32 pictureWidth, u32 pictureHeight);
    void            CreateTargetFromName(const std::string& fname);

    u32             width = 0;
    u32             height = 0;
    u8              mipmaps = 0;
    u32             mipCount = 3;                  // levels including the full-size one
    std::string     name;                          // without its directory
    std::string     alphaName;                     // empty: no alpha map
    u32             alphaBits = 0;                 // 8 or 1
    u8              renderTarget = 0;              // made from a "MEMORY" name
    u32             alphaWidth = 0;
    u32             alphaHeight = 0;
    CRenderDevice*  device;
    u32*            alphaPixels = nullptr;         // only while loading
    u32             alphaThreshold = 0;
};

// The cache key of a picture and its alpha map. Distinct pairs of names never
// share a key; a picture without alpha map is keyed by its name alone, as a
// render target is.
std::string TextureCacheKey(const std::string& name, const std::string& alphaName);
