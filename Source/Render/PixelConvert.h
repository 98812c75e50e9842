#pragma once
// The pixel converters as the textures call them: with the render device,
// whose red mask tells the display's 16-bit layout.
#include "Foundation/PixelConvert.h"
#include "Render/RenderDevice.h"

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
