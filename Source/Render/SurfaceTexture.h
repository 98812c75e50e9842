#pragma once
// A 2D picture in system memory, blitted onto the back buffer with black as
// its transparent colour. The bitmap font is its user.
#include "Foundation/TimeBase.h"
#include "Foundation/Types.h"

#include <string>

class CRenderDevice;

class CSurfaceTexture : public CTimedObject {
public:
    explicit        CSurfaceTexture(CRenderDevice* device);
                    ~CSurfaceTexture() override;

    // keep 0 makes a new surface, keep 1 keeps the present one; both key black.
    virtual void    Create(u32 width, u32 height, u8 keep, u8 video) = 0;
    // other null: the rectangle onto the back buffer, stretched; other given
    // with sx -1: the whole picture onto the whole of other; else nothing.
    virtual void    Blit(CSurfaceTexture* other, i32 sx, i32 sy, i32 sw, i32 sh, i32 dx, i32 dy, i32 dw, i32 dh,
                         u8 keyed) = 0;
    virtual void*   Lock(u32* pitch) = 0;          // bytes per row out
    virtual void    Unlock() = 0;

    // A JPEG or PNG picture into a new surface of its size in the display's
    // format; other files leave it without a surface.
    void            LoadTexture(std::string file);
    // R, G, B pixels to the display's 16-bit layout, in place.
    void            PackRgb24To16(u8* buffer, u32 count);
    // A packed picture of the surface's size, written row by row at the pitch.
    void            CopyPixels(const void* source, u32 unused);

    u32             GetWidth() const { return width; }
    u32             GetHeight() const { return height; }

protected:
    CRenderDevice*  device;
    u32             height = 0;
    u32             width = 0;
    u32             depth = 0;                     // the display's bits per pixel at loading
};
