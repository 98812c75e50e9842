/*
 * Checks the pixel format converters and the two rescalers against values worked out by hand. The
 * converters come in two kinds: those taking a plain pointer rewrite the pixels in place, so any
 * array will do, while those taking a pointer to a pointer swap in a new buffer, so they must be
 * given one from AllocPixels and the caller frees the result with FreePixels. Tables of cases
 * drive most converter tests, and Read copies the results out in whatever width the converter
 * left. The rescaling tests use sources whose pixels equal their own index, so each target value
 * tells which source pixel was picked.
 */
#include "Foundation/PixelConvert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A pixel buffer from the converters' own allocator, as the loaders hand them over.
template <typename T>
T* MakeBuffer(const std::vector<T>& values)
{
    u8* bytes = AllocPixels(values.size() * sizeof(T));
    std::memcpy(bytes, values.data(), values.size() * sizeof(T));
    return reinterpret_cast<T*>(bytes);
}

template <typename T>
std::vector<T> Read(const void* data, std::size_t count)
{
    // Copying avoids reading a byte or u32 buffer through a pointer of another type, which the
    // language does not allow in general.
    std::vector<T> out(count);
    std::memcpy(out.data(), data, count * sizeof(T));
    return out;
}

// Shared by the 32-bit and the 24-bit tests, which must agree on every result.
struct To16Case {
    u32 redMask;
    u32 pixel;      // 0x00RRGGBB
    u16 expected;
};

// Channels are cut to their top bits and then packed. For 0x00080408 in 565, red 8 >> 3, green 4
// >> 2 and blue 8 >> 3 are all 1, giving 0x0800 + 0x0020 + 0x0001 = 0x0821.
const To16Case TO16_CASES[] = {
    {RED_MASK_565, 0x00FF0000, 0xF800},
    {RED_MASK_565, 0x0000FF00, 0x07E0},
    {RED_MASK_565, 0x000000FF, 0x001F},
    {RED_MASK_565, 0x00070307, 0x0000},   // low bits dropped, not rounded
    {RED_MASK_565, 0x00080408, 0x0821},
    {RED_MASK_555, 0x00FF0000, 0x7C00},
    {RED_MASK_555, 0x0000FF00, 0x03E0},
    {RED_MASK_555, 0x000000FF, 0x001F},
    {RED_MASK_555, 0x00FFFFFF, 0x7FFF},
    {RED_MASK_555, 0x00070707, 0x0000},
};

TEST(PixelConvertTest, Rgb32To16TruncatesIntoTheMaskedLayout)
{
    for (const To16Case& c : TO16_CASES) {
        // Laid out as a little-endian u32, blue first. The fourth byte is filled with 0xAB to show
        // that it does not leak into the result.
        std::vector<u8> pixels = {u8(c.pixel), u8(c.pixel >> 8), u8(c.pixel >> 16), 0xAB};
        ConvertRgb32To16(c.redMask, pixels.data(), 1);
        EXPECT_EQ(Read<u16>(pixels.data(), 1)[0], c.expected) << std::hex << c.redMask << " " << c.pixel;
    }
}

TEST(PixelConvertTest, Rgb24To16GivesTheSameValueInEitherByteOrder)
{
    for (const To16Case& c : TO16_CASES) {
        const u8 r = u8(c.pixel >> 16), g = u8(c.pixel >> 8), b = u8(c.pixel);
        std::vector<u8> rgb = {r, g, b};
        std::vector<u8> bgr = {b, g, r};
        // The last argument tells the byte order: 1 when red comes first, 0 when blue does.
        ConvertRgb24To16(c.redMask, rgb.data(), 1, 1);
        ConvertRgb24To16(c.redMask, bgr.data(), 1, 0);
        EXPECT_EQ(Read<u16>(rgb.data(), 1)[0], c.expected) << std::hex << c.redMask << " " << c.pixel;
        EXPECT_EQ(Read<u16>(bgr.data(), 1)[0], c.expected) << std::hex << c.redMask << " " << c.pixel;
    }
}

// Several pixels in place: each write lands before the bytes still to be read.
TEST(PixelConvertTest, InPlaceNarrowingPacksPixelsFromTheStart)
{
    std::vector<u8> rgb = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    // Pixel i is read from byte 3i and written to byte 2i, so going upwards is what keeps this
    // correct: pixel 2 comes from bytes 6 to 8 and lands in bytes 4 and 5. Working from the end
    // would overwrite pixels not yet read.
    ConvertRgb24To16(RED_MASK_565, rgb.data(), 4, 1);
    EXPECT_EQ(Read<u16>(rgb.data(), 4), (std::vector<u16>{0xF800, 0x07E0, 0x001F, 0xFFFF}));
    EXPECT_EQ(rgb[8], 0xFF);   // the tail past 4 x 2 bytes is left as it was

    std::vector<u8> argb = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0};
    ConvertRgb32To16(RED_MASK_555, argb.data(), 3);
    EXPECT_EQ(Read<u16>(argb.data(), 3), (std::vector<u16>{0x7C00, 0x03E0, 0x001F}));
}

TEST(PixelConvertTest, UnknownRedMaskLeavesTheBufferAlone)
{
    // Narrowing with a mask that is neither 565 nor 555 does nothing at all, unlike
    // ConvertRgb16To32, which falls back to 555.
    for (u32 mask : {0u, 0x00FF0000u, 0x001Fu, 0xF8000000u}) {
        const std::vector<u8> original = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        std::vector<u8> pixels = original;
        ConvertRgb24To16(mask, pixels.data(), 4, 1);
        EXPECT_EQ(pixels, original) << std::hex << mask;
        ConvertRgb32To16(mask, pixels.data(), 3);
        EXPECT_EQ(pixels, original) << std::hex << mask;
    }
}

TEST(PixelConvertTest, Rgb24To32PlacesTheFirstByteLowestUnlessSwapped)
{
    struct Case { u8 swap; std::vector<u32> expected; };
    // With swap 1 the bytes 10 20 30 become 0x00102030, the first one highest; with swap 0 they
    // become 0x00302010. The top byte is 0 either way.
    for (const Case& c : {Case{1, {0x00102030, 0x00FFEEDD}}, Case{0, {0x00302010, 0x00DDEEFF}}}) {
        u8* pixels = MakeBuffer<u8>({0x10, 0x20, 0x30, 0xFF, 0xEE, 0xDD});
        u8* const old = pixels;
        // Two pixels grow from 6 to 8 bytes and no longer fit, so the converter is given the
        // address of the pointer and stores the new buffer there.
        ConvertRgb24To32(&pixels, 2, c.swap);
        EXPECT_NE(pixels, old);
        EXPECT_EQ(Read<u32>(pixels, 2), c.expected) << int(c.swap);
        FreePixels(pixels);
    }
}

struct To32Case {
    u32 redMask;
    u16 pixel;
    u32 expected;
};

// Channels are shifted up and the freed bits stay 0, so full white does not come back as
// 0x00FFFFFF: in 565, 31 << 3 is 0xF8 and 63 << 2 is 0xFC.
TEST(PixelConvertTest, Rgb16To32WidensWithZeroLowBits)
{
    const To32Case cases[] = {
        {RED_MASK_565, 0xFFFF, 0x00F8FCF8},
        {RED_MASK_565, 0xF800, 0x00F80000},
        {RED_MASK_565, 0x07E0, 0x0000FC00},
        {RED_MASK_565, 0x0821, 0x00080408},
        {RED_MASK_555, 0x7FFF, 0x00F8F8F8},
        {RED_MASK_555, 0x03E0, 0x0000F800},
        {RED_MASK_555, 0xFFFF, 0x00F8F8F8},   // the free bit 15 is ignored
        {0x1234, 0x7C00, 0x00F80000},         // any other mask reads as 555
    };
    for (const To32Case& c : cases) {
        u16* pixels = MakeBuffer<u16>({c.pixel, c.pixel});
        ConvertRgb16To32(c.redMask, &pixels, 2);
        EXPECT_EQ(Read<u32>(pixels, 2), (std::vector<u32>{c.expected, c.expected}))
            << std::hex << c.redMask << " " << c.pixel;
        FreePixels(pixels);
    }
}

struct Narrow16Case {
    const char* name;
    void (*convert)(u16*, u32);
    u16 pixel;
    u16 expected;
};

TEST(PixelConvertTest, SixteenBitConvertersRepackInPlace)
{
    // Each channel loses its lowest bits and the unused top bits end up 0. For 0x0861 in 565, red
    // is 1, green 3 and blue 1; 1 >> 1, 3 >> 2 and 1 >> 1 are all 0, so the 444 result is 0.
    const Narrow16Case cases[] = {
        {"565To555", Convert565To555, 0xFFFF, 0x7FFF},
        {"565To555", Convert565To555, 0xF800, 0x7C00},
        {"565To555", Convert565To555, 0x07E0, 0x03E0},
        {"565To555", Convert565To555, 0x0020, 0x0000},   // green's low bit dropped
        {"565To555", Convert565To555, 0x001F, 0x001F},
        {"565To444", Convert565To444, 0xFFFF, 0x0FFF},
        {"565To444", Convert565To444, 0xF800, 0x0F00},
        {"565To444", Convert565To444, 0x07E0, 0x00F0},
        {"565To444", Convert565To444, 0x0861, 0x0000},
        {"555To444", Convert555To444, 0x7FFF, 0x0FFF},
        {"555To444", Convert555To444, 0x7C00, 0x0F00},
        {"555To444", Convert555To444, 0x03E0, 0x00F0},
        {"555To444", Convert555To444, 0x8000, 0x0000},   // bit 15 is not red
        {"555To444", Convert555To444, 0x0421, 0x0000},
    };
    for (const Narrow16Case& c : cases) {
        // The third element lies past the count of 2 and must survive, which catches a converter
        // that runs one pixel too far.
        u16 pixels[3] = {c.pixel, c.pixel, 0x5A5A};
        u16* const old = pixels;
        c.convert(pixels, 2);
        EXPECT_EQ(pixels, old);
        EXPECT_EQ(pixels[0], c.expected) << c.name << " " << std::hex << c.pixel;
        EXPECT_EQ(pixels[1], c.expected) << c.name << " " << std::hex << c.pixel;
        EXPECT_EQ(pixels[2], 0x5A5A) << c.name;
    }
}

struct From32Case {
    const char* name;
    // The pointer keeps its u32 type although the new buffer holds 16-bit pixels, so callers have
    // to read it as u16 afterwards.
    void (*convert)(u32**, u32);
    u32 pixel;
    u16 expected;
};

TEST(PixelConvertTest, Rgb32ToAlphaLayoutsReplaceTheBuffer)
{
    const From32Case cases[] = {
        {"To555", ConvertRgb32To555, 0x00FFFFFF, 0x7FFF},
        {"To555", ConvertRgb32To555, 0xFFFF0000, 0x7C00},   // the top byte is not carried
        {"To555", ConvertRgb32To555, 0x0000FF00, 0x03E0},
        {"To555", ConvertRgb32To555, 0x00070707, 0x0000},
        {"To444", ConvertRgb32To444, 0x00FFFFFF, 0x0FFF},
        {"To444", ConvertRgb32To444, 0x00FF0000, 0x0F00},
        {"To444", ConvertRgb32To444, 0x0000FF00, 0x00F0},
        {"To444", ConvertRgb32To444, 0xFF0F0F0F, 0x0000},
    };
    for (const From32Case& c : cases) {
        u32* pixels = MakeBuffer<u32>({c.pixel, c.pixel, c.pixel});
        c.convert(&pixels, 3);
        EXPECT_EQ(Read<u16>(pixels, 3), (std::vector<u16>{c.expected, c.expected, c.expected}))
            << c.name << " " << std::hex << c.pixel;
        FreePixels(pixels);
    }
}

// An empty picture still swaps to a fresh buffer (the old one is freed: ASan would see a leak).
TEST(PixelConvertTest, ReplacingConvertersHandleZeroCount)
{
    u8* bytes = AllocPixels(0);
    ConvertRgb24To32(&bytes, 0, 1);
    FreePixels(bytes);
    u16* words = reinterpret_cast<u16*>(AllocPixels(0));
    ConvertRgb16To32(RED_MASK_565, &words, 0);
    FreePixels(words);
    u32* longs = reinterpret_cast<u32*>(AllocPixels(0));
    ConvertRgb32To555(&longs, 0);
    ConvertRgb32To444(&longs, 0);
    FreePixels(longs);
    // In-place converters must not touch the pointer when the count is 0, so null is accepted
    // here.
    ConvertRgb24To16(RED_MASK_565, nullptr, 0, 1);
    Convert565To555(nullptr, 0);
}

// Source pixel value = its index, so the sampled positions can be read back.
std::vector<u32> Indexed(i32 width, i32 height)
{
    std::vector<u32> pixels(std::size_t(width) * height);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = u32(i);
    return pixels;
}

TEST(RescaleTest, HalvingTakesEveryOtherPixelFromTheFirst)
{
    const std::vector<u32> source = Indexed(4, 4);
    std::vector<u32> target(4, 0xDEAD);
    // The sizes go in as source width and height, then target width and height. A step of 2 picks
    // columns 0 and 2 of rows 0 and 2; row 2 starts at index 8.
    Rescale32(source.data(), target.data(), 4, 4, 2, 2);
    EXPECT_EQ(target, (std::vector<u32>{0, 2, 8, 10}));

    const std::vector<u16> source16(source.begin(), source.end());
    std::vector<u16> target16(4, 0xDEAD);
    Rescale16(source16.data(), target16.data(), 4, 4, 2, 2);
    EXPECT_EQ(target16, (std::vector<u16>{0, 2, 8, 10}));
}

TEST(RescaleTest, DoublingRepeatsEachPixelTwiceEachWay)
{
    const std::vector<u32> source = Indexed(2, 2);
    std::vector<u32> target(16);
    // The step is 0.5, so positions 0, 0.5, 1 and 1.5 truncate to 0, 0, 1 and 1 in both
    // directions.
    Rescale32(source.data(), target.data(), 2, 2, 4, 4);
    EXPECT_EQ(target, (std::vector<u32>{0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3}));
}

TEST(RescaleTest, UnevenStepsTruncate)
{
    // 3 -> 2 columns: step 1.5, columns 0 and 1; 5 -> 3 rows: step 1.666, rows 0, 1, 3.
    const std::vector<u32> source = Indexed(3, 5);
    std::vector<u32> target(6);
    Rescale32(source.data(), target.data(), 3, 5, 2, 3);
    // Each value is row x 3 + column, so rows 0, 1 and 3 start at 0, 3 and 9.
    EXPECT_EQ(target, (std::vector<u32>{0, 1, 3, 4, 9, 10}));
}

TEST(RescaleTest, ZeroOrNegativeSizesWriteNothing)
{
    const std::vector<u32> source = Indexed(4, 4);
    // One side is zero or negative in each set, in the source or in the target. The 0xDEAD fill
    // shows that nothing was written.
    const i32 sizes[][4] = {{4, 4, 0, 2}, {4, 4, 2, 0}, {0, 4, 2, 2}, {4, 0, 2, 2}, {4, 4, -2, 2}, {-4, 4, 2, 2}};
    for (const auto& s : sizes) {
        std::vector<u32> target(4, 0xDEAD);
        Rescale32(source.data(), target.data(), s[0], s[1], s[2], s[3]);
        EXPECT_EQ(target, std::vector<u32>(4, 0xDEAD)) << s[0] << "x" << s[1] << " -> " << s[2] << "x" << s[3];
    }
    Rescale16(nullptr, nullptr, 4, 4, 0, 0);
}

// 40000 << 16 overflows 32 bits; the samples must still stay inside the source.
TEST(RescaleTest, SidesOf32768AndMoreStayInside)
{
    const std::vector<u32> source = Indexed(40000, 2);
    std::vector<u32> target(4);
    // The column step is 20000, so each row gives its first and its middle pixel; row 1 starts at
    // 40000.
    Rescale32(source.data(), target.data(), 40000, 2, 2, 2);
    EXPECT_EQ(target, (std::vector<u32>{0, 20000, 40000, 60000}));

    std::vector<u16> wide(3 * 40000);
    const std::vector<u16> small = {1, 2, 3, 4};
    // Now the target is the wide side. Its last column maps to 39999 x 2 / 40000, just under 2,
    // and must truncate to column 1; its third row maps to 1.33 and reads row 1.
    Rescale16(small.data(), wide.data(), 2, 2, 40000, 3);
    EXPECT_EQ(wide.front(), 1);
    EXPECT_EQ(wide[39999], 2);
    EXPECT_EQ(wide[2 * 40000], 3);
    EXPECT_EQ(wide.back(), 4);
}

} // namespace
