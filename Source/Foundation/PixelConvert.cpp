/*
 * Changes the depth and size of pixels by splitting them into channels, shifting these and packing
 * them again, cutting low bits off rather than rounding. Converters that narrow in place walk the
 * buffer forwards, while those built on Replace swap in a new allocation. The unnamed namespace
 * holds the bit layouts and loops, and the exported functions mostly pick the shifts. Resampling
 * stands apart, with one template for both pixel widths.
 */
#include "Foundation/PixelConvert.h"

#include <cstring>

namespace {

// Channel values right-aligned at their source width, so the range depends on the unpacker: green
// reaches 63 from 565 but 31 from 555.
struct Fields {
    u32 r, g, b;
};

Fields Unpack565(u32 p) { return {p >> 11 & 0x1F, p >> 5 & 0x3F, p & 0x1F}; }
Fields Unpack555(u32 p) { return {p >> 10 & 0x1F, p >> 5 & 0x1F, p & 0x1F}; }
Fields Unpack32(u32 p)  { return {p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF}; }

// Takes 8-bit channels; the mask is one of the two display layouts.
u16 PackDisplay16(u32 redMask, u32 r, u32 g, u32 b)
{
    // For r 255, g 128, b 0 this gives 31 << 11 | 32 << 5 = 0xFC00, and the 555 branch gives 31 <<
    // 10 | 16 << 5 = 0x7E00.
    if (redMask == RED_MASK_565)
        return static_cast<u16>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
    return static_cast<u16>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
}

bool IsDisplay16(u32 redMask)
{
    return redMask == RED_MASK_565 || redMask == RED_MASK_555;
}

// The source bytes may sit at any address, so 16-bit results are stored bytewise.
void Store16(u8* pixels, u32 index, u16 value)
{
    std::memcpy(pixels + std::size_t(index) * 2, &value, sizeof value);
}

// Fills a fresh buffer of count Out pixels from the old In pixels, frees the old one.
template <typename Out, typename In, typename Fn>
void Replace(In** pixels, u32 count, Fn convert)
{
    // Allocated before the old buffer is freed: the source is still needed, and if the allocation
    // throws, *pixels remains valid.
    Out* const result = reinterpret_cast<Out*>(AllocPixels(std::size_t(count) * sizeof(Out)));
    const In* const source = *pixels;
    for (u32 i = 0; i < count; ++i)
        result[i] = convert(source, i);
    // After this the pointer's type no longer matches its contents; the caller has to read the
    // buffer as Out pixels.
    FreePixels(*pixels);
    *pixels = reinterpret_cast<In*>(result);
}

template <typename Fn>
void ConvertInPlace(u16* pixels, u32 count, Fn convert)
{
    for (u32 i = 0; i < count; ++i) {
        pixels[i] = static_cast<u16>(convert(u32(pixels[i])));
    }
}

template <typename Pixel>
void Rescale(const Pixel* source, Pixel* destination, i32 sourceWidth, i32 sourceHeight, i32 width, i32 height)
{
    // Also keeps the divisions below from dividing by zero.
    if (sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0)
        return;
    // 64-bit steps: a size of 32768 or more would overflow a 32-bit 16.16 value.
    const i64 stepX = (i64(sourceWidth) << 16) / width;
    // Rounded down, so the last step stays inside the source. From 3 rows to 2 the step is 1.5,
    // which picks rows 0 and 1.
    const i64 stepY = (i64(sourceHeight) << 16) / height;
    i64 ay = 0;
    for (i32 y = 0; y < height; ++y, ay += stepY) {
        // The source is taken as packed too, with sourceWidth pixels to a row.
        const Pixel* const row = source + (ay >> 16) * i64(sourceWidth);
        Pixel* const out = destination + i64(y) * width;
        i64 ax = 0;
        for (i32 x = 0; x < width; ++x, ax += stepX)
            out[x] = row[ax >> 16];
    }
}

} // namespace

void ConvertRgb24To16(u32 redMask, u8* pixels, u32 count, u8 rgbOrder)
{
    if (!IsDisplay16(redMask))
        return;
    const int red = rgbOrder ? 0 : 2;
    const int blue = 2 - red;
    // Has to run forwards: pixel i is read at byte 3 * i and stored at 2 * i, so a write never
    // reaches pixels still to be read. The channels are passed by value before the store
    // overwrites them.
    for (u32 i = 0; i < count; ++i) {
        const u8* const p = pixels + std::size_t(i) * 3;
        Store16(pixels, i, PackDisplay16(redMask, p[red], p[1], p[blue]));
    }
}

void ConvertRgb32To16(u32 redMask, u8* pixels, u32 count)
{
    if (!IsDisplay16(redMask))
        return;
    for (u32 i = 0; i < count; ++i) {
        const u8* const p = pixels + std::size_t(i) * 4;
        Store16(pixels, i, PackDisplay16(redMask, p[2], p[1], p[0]));
    }
}

void ConvertRgb24To32(u8** pixels, u32 count, u8 swap)
{
    // Index of the byte that becomes blue; high is the one that becomes red.
    const int low = swap ? 2 : 0;
    const int high = 2 - low;
    Replace<u32>(pixels, count, [=](const u8* source, u32 i) {
        const u8* const p = source + std::size_t(i) * 3;
        return u32(p[high]) << 16 | u32(p[1]) << 8 | p[low];
    });
}

void ConvertRgb16To32(u32 redMask, u16** pixels, u32 count)
{
    const bool is565 = redMask == RED_MASK_565;
    // The freed low bits stay 0, so full 5-bit white becomes 248 and not 255.
    Replace<u32>(pixels, count, [=](const u16* source, u32 i) {
        const u32 p = source[i];
        if (is565) {
            const Fields c = Unpack565(p);
            return (c.r << 3) << 16 | (c.g << 2) << 8 | (c.b << 3);
        }
        const Fields c = Unpack555(p);
        return (c.r << 3) << 16 | (c.g << 3) << 8 | (c.b << 3);
    });
}

void Convert565To555(u16* pixels, u32 count)
{
    // Green loses its lowest bit to fit 5 bits: 0xFFFF becomes 0x7FFF.
    ConvertInPlace(pixels, count, [](u32 p) {
        const Fields c = Unpack565(p);
        return c.r << 10 | (c.g >> 1) << 5 | c.b;
    });
}

void Convert565To444(u16* pixels, u32 count)
{
    // Each channel keeps its top 4 bits, so green drops two and the others one: 0xFFFF becomes
    // 0x0FFF.
    ConvertInPlace(pixels, count, [](u32 p) {
        const Fields c = Unpack565(p);
        return (c.r >> 1) << 8 | (c.g >> 2) << 4 | (c.b >> 1);
    });
}

void Convert555To444(u16* pixels, u32 count)
{
    ConvertInPlace(pixels, count, [](u32 p) {
        const Fields c = Unpack555(p);
        return (c.r >> 1) << 8 | (c.g >> 1) << 4 | (c.b >> 1);
    });
}

void ConvertRgb32To555(u32** pixels, u32 count)
{
    // Unpack32 ignores the top byte, so whatever it holds is lost.
    Replace<u16>(pixels, count, [](const u32* source, u32 i) {
        const Fields c = Unpack32(source[i]);
        return PackDisplay16(RED_MASK_555, c.r, c.g, c.b);
    });
}

void ConvertRgb32To444(u32** pixels, u32 count)
{
    Replace<u16>(pixels, count, [](const u32* source, u32 i) {
        const Fields c = Unpack32(source[i]);
        return static_cast<u16>((c.r >> 4) << 8 | (c.g >> 4) << 4 | (c.b >> 4));
    });
}

void Rescale16(const u16* source, u16* destination, i32 sourceWidth, i32 sourceHeight, i32 width, i32 height)
{
    Rescale(source, destination, sourceWidth, sourceHeight, width, height);
}

void Rescale32(const u32* source, u32* destination, i32 sourceWidth, i32 sourceHeight, i32 width, i32 height)
{
    Rescale(source, destination, sourceWidth, sourceHeight, width, height);
}
