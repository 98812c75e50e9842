#pragma once
// The pixel converters as the textures call them: with the render device,
// whose red mask tells the display's 16-bit layout; and the owner of a
// picture buffer.
#include "Foundation/PixelConvert.h"
#include "Render/RenderDevice.h"

#include <utility>

// Owns one buffer from AllocPixels; replacing converters work on Slot().
class CPixelBuffer {
public:
                    CPixelBuffer() = default;
    explicit        CPixelBuffer(std::size_t bytes) : pixels(AllocPixels(bytes)) {}
                    ~CPixelBuffer() { FreePixels(pixels); }
                    CPixelBuffer(const CPixelBuffer&) = delete;
    CPixelBuffer&   operator=(const CPixelBuffer&) = delete;

    void            Allocate(std::size_t bytes) { FreePixels(pixels); pixels = nullptr; pixels = AllocPixels(bytes); }
    u8*             Get() const { return pixels; }
    u8**            Slot() { return &pixels; }
    u8*             Release() { return std::exchange(pixels, nullptr); }

private:
    u8*             pixels = nullptr;
};

inline void ConvertRgb24To16(CRenderDevice* device, u8* pixels, u32 count, u8 rgbOrder)
{
    ConvertRgb24To16(device->redMask, pixels, count, rgbOrder);
}
inline void ConvertRgb32To16(CRenderDevice* device, u8* pixels, u32 count)
{
    ConvertRgb32To16(device->redMask, pixels, count);
}
inline void ConvertRgb16To32(CRenderDevice* device, u16** pixels, u32 count)
{
    ConvertRgb16To32(device->redMask, pixels, count);
}
// These take the device only to read like the others.
inline void Convert565To555(CRenderDevice*, u16* pixels, u32 count) { Convert565To555(pixels, count); }
inline void Convert565To444(CRenderDevice*, u16* pixels, u32 count) { Convert565To444(pixels, count); }
inline void Convert555To444(CRenderDevice*, u16* pixels, u32 count) { Convert555To444(pixels, count); }
inline void ConvertRgb32To555(CRenderDevice*, u32** pixels, u32 count) { ConvertRgb32To555(pixels, count); }
inline void ConvertRgb32To444(CRenderDevice*, u32** pixels, u32 count) { ConvertRgb32To444(pixels, count); }
