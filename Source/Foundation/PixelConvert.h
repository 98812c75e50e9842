#pragma once
// Converters between the picture formats that pass from the decoders to the
// textures, and the nearest-neighbour resamplers of the mipmap levels.
//
// 32-bit pixels are 0x00RRGGBB (bytes B, G, R, 0 in memory). The display's
// 16-bit layout is told by its red mask: 0xF800 for 565, 0x7C00 for 555.
// 444 keeps bits 15-12 free, as 555 keeps bit 15, for the alpha-map merge.
//
// In-place converters write the narrower pixels over the wider ones from the
// start of the buffer. Replacing converters allocate a buffer of count output
// pixels, free the old one and store the new pointer (in the argument's own
// pointer type): the caller owns the new buffer. Every pixel buffer handed to
// a replacing converter comes from AllocPixels and goes back through FreePixels.
#include "Foundation/Types.h"

#include <cstddef>
#include <utility>

constexpr u32 RED_MASK_565 = 0xF800;
constexpr u32 RED_MASK_555 = 0x7C00;

inline u8*  AllocPixels(std::size_t bytes) { return new u8[bytes]; }
inline void FreePixels(void* pixels)        { delete[] static_cast<u8*>(pixels); }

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

// rgbOrder != 0: the bytes are R, G, B; 0: B, G, R. Other masks leave the buffer alone.
void ConvertRgb24To16(u32 redMask, u8* pixels, u32 count, u8 rgbOrder);
void ConvertRgb32To16(u32 redMask, u8* pixels, u32 count);
// The first source byte lands lowest; swap != 0 exchanges bytes 0 and 2.
void ConvertRgb24To32(u8** pixels, u32 count, u8 swap);
// Any mask other than 565 is read as 555.
void ConvertRgb16To32(u32 redMask, u16** pixels, u32 count);
void Convert565To555(u16* pixels, u32 count);
void Convert565To444(u16* pixels, u32 count);
void Convert555To444(u16* pixels, u32 count);
void ConvertRgb32To555(u32** pixels, u32 count);
void ConvertRgb32To444(u32** pixels, u32 count);

// 16.16 steps from the source's first pixel, no half-pixel offset; rows of
// destination are packed. Any size of 0 or less leaves the destination alone.
void Rescale16(const u16* source, u16* destination, i32 sourceWidth, i32 sourceHeight, i32 width, i32 height);
void Rescale32(const u32* source, u32* destination, i32 sourceWidth, i32 sourceHeight, i32 width, i32 height);
