/*
 * Describes pixel formats by their bit masks and converts colours, depths and raw bytes through
 * them. The builders fill a zeroed descriptor whose flags say which fields count, and the queries
 * below test those flags before they read a mask. Packing and unpacking work one channel at a
 * time, finding each channel's place and width from its mask alone.
 */
#include "Platform/DirectX/PixelFormats.h"

#include <bit>

namespace {

DDPIXELFORMAT EmptyFormat(DWORD flags)
{
    DDPIXELFORMAT format{};
    format.dwSize = sizeof(DDPIXELFORMAT);
    format.dwFlags = flags;
    return format;
}

// Moves an 8-bit channel into its mask. For 0x80 and mask 0xF800 the shift is 11 and the width 5,
// so 0x80 >> 3 gives 0x10 and the result is 0x8000. The mask's bits must be contiguous, since the
// width is just their count.
DWORD PackChannel(DWORD value8, DWORD mask)
{
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const int width = std::popcount(mask);
    const DWORD bits = width >= 8 ? value8 << (width - 8) : value8 >> (8 - width);
    return (bits << shift) & mask;
}

DWORD UnpackChannel(DWORD value, DWORD mask, DWORD absent)
{
    if (mask == 0)
        return absent;
    const int shift = std::countr_zero(mask);
    const int width = std::popcount(mask);
    const DWORD bits = (value & mask) >> shift;
    if (width >= 8)
        return bits >> (width - 8);
    const DWORD top = (1u << width) - 1;
    // Scales to 0..255 with rounding, so a full channel becomes exactly 255. Five bits holding 16
    // give (16 * 255 + 15) / 31 = 132, which packs back to 16.
    return (bits * 255 + top / 2) / top;
}

} // namespace

DDPIXELFORMAT DxRgbFormat(DWORD bits, DWORD red, DWORD green, DWORD blue, DWORD alpha)
{
    DDPIXELFORMAT format = EmptyFormat(DDPF_RGB | (alpha ? DDPF_ALPHAPIXELS : 0));
    format.dwRGBBitCount = bits;
    format.dwRBitMask = red;
    format.dwGBitMask = green;
    format.dwBBitMask = blue;
    format.dwRGBAlphaBitMask = alpha;
    return format;
}

DDPIXELFORMAT DxFourCCFormat(DWORD fourCC)
{
    DDPIXELFORMAT format = EmptyFormat(DDPF_FOURCC);
    format.dwFourCC = fourCC;
    return format;
}

DDPIXELFORMAT DxZBufferFormat(DWORD depth, DWORD zMask, DWORD stencilBits, DWORD stencilMask)
{
    DDPIXELFORMAT format = EmptyFormat(DDPF_ZBUFFER | (stencilBits ? DDPF_STENCILBUFFER : 0));
    format.dwZBufferBitDepth = depth;
    format.dwStencilBitDepth = stencilBits;
    format.dwZBitMask = zMask;
    format.dwStencilBitMask = stencilMask;
    return format;
}

DDPIXELFORMAT DxFormatR5G6B5()   { return DxRgbFormat(16, 0xF800, 0x07E0, 0x001F); }
DDPIXELFORMAT DxFormatX1R5G5B5() { return DxRgbFormat(16, 0x7C00, 0x03E0, 0x001F); }
DDPIXELFORMAT DxFormatA1R5G5B5() { return DxRgbFormat(16, 0x7C00, 0x03E0, 0x001F, 0x8000); }
DDPIXELFORMAT DxFormatA4R4G4B4() { return DxRgbFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000); }
DDPIXELFORMAT DxFormatA8R8G8B8() { return DxRgbFormat(32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000); }
DDPIXELFORMAT DxFormatX8R8G8B8() { return DxRgbFormat(32, 0x00FF0000, 0x0000FF00, 0x000000FF); }

DDPIXELFORMAT DxFormatPalette8()
{
    DDPIXELFORMAT format = EmptyFormat(DDPF_RGB | DDPF_PALETTEINDEXED8);
    format.dwRGBBitCount = 8;
    return format;
}

bool DxIsCompressed(const DDPIXELFORMAT& format)
{
    return (format.dwFlags & DDPF_FOURCC) != 0;
}

DWORD DxBytesPerPixel(const DDPIXELFORMAT& format)
{
    if (DxIsCompressed(format))
        return 0;
    // Depths above 16 bits take four bytes, so a 24-bit depth is never packed into three.
    if (format.dwFlags & DDPF_ZBUFFER)
        return format.dwZBufferBitDepth <= 16 ? 2 : 4;
    return (format.dwRGBBitCount + 7) / 8;
}

DWORD DxBlockRowBytes(const DDPIXELFORMAT& format, DWORD width)
{
    // A partly covered block counts as a whole one: width 5 needs two blocks, 32 bytes.
    return DxIsCompressed(format) ? ((width + 3) / 4) * 16 : 0;
}

DWORD DxDepthMask(const DDPIXELFORMAT& format)
{
    if (format.dwZBitMask)
        return format.dwZBitMask;
    // A depth of 32 is handled apart because shifting a 32-bit value by 32 is undefined. A depth
    // of 24 gives 0xFFFFFF.
    return format.dwZBufferBitDepth >= 32 ? 0xFFFFFFFFu : (1u << format.dwZBufferBitDepth) - 1;
}

DWORD DxStencilMask(const DDPIXELFORMAT& format)
{
    return (format.dwFlags & DDPF_STENCILBUFFER) ? format.dwStencilBitMask : 0;
}

DWORD DxPackArgb(const DDPIXELFORMAT& format, DWORD argb)
{
    const DWORD alphaMask = (format.dwFlags & DDPF_ALPHAPIXELS) ? format.dwRGBAlphaBitMask : 0;
    return PackChannel((argb >> 16) & 0xFF, format.dwRBitMask) | PackChannel((argb >> 8) & 0xFF, format.dwGBitMask) |
           PackChannel(argb & 0xFF, format.dwBBitMask) | PackChannel(argb >> 24, alphaMask);
}

DWORD DxUnpackArgb(const DDPIXELFORMAT& format, DWORD value)
{
    const DWORD alphaMask = (format.dwFlags & DDPF_ALPHAPIXELS) ? format.dwRGBAlphaBitMask : 0;
    return (UnpackChannel(value, alphaMask, 0xFF) << 24) | (UnpackChannel(value, format.dwRBitMask, 0) << 16) |
           (UnpackChannel(value, format.dwGBitMask, 0) << 8) | UnpackChannel(value, format.dwBBitMask, 0);
}

DWORD DxKeyMask(const DDPIXELFORMAT& format)
{
    // Palette formats also carry DDPF_RGB but have no colour masks, so they must be caught here or
    // their mask would be 0.
    if (!(format.dwFlags & DDPF_RGB) || (format.dwFlags & (DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8)))
        return DxValueMask(DxBytesPerPixel(format));
    const DWORD alphaMask = (format.dwFlags & DDPF_ALPHAPIXELS) ? format.dwRGBAlphaBitMask : 0;
    return format.dwRBitMask | format.dwGBitMask | format.dwBBitMask | alphaMask;
}

bool DxMatchesKey(const DDPIXELFORMAT& format, const DDCOLORKEY& key, DWORD value)
{
    const DWORD mask = DxKeyMask(format);
    const DWORD masked = value & mask;
    // The masked pixel is compared as one number, not channel by channel. In R5G6B5 a range of 0
    // to 0x0800 therefore takes in pure blue, 0x001F.
    return masked >= (key.dwColorSpaceLowValue & mask) && masked <= (key.dwColorSpaceHighValue & mask);
}

DWORD DxReadValue(const BYTE* at, DWORD bytes)
{
    DWORD value = 0;
    for (DWORD i = 0; i < bytes; ++i)
        value |= DWORD(at[i]) << (8 * i);
    return value;
}

void DxWriteValue(BYTE* at, DWORD bytes, DWORD value)
{
    for (DWORD i = 0; i < bytes; ++i)
        at[i] = BYTE(value >> (8 * i));
}

DWORD DxValueMask(DWORD bytes)
{
    // Four bytes are handled apart to avoid a shift by 32; two bytes give 0xFFFF.
    return bytes >= 4 ? 0xFFFFFFFFu : (1u << (bytes * 8)) - 1;
}
