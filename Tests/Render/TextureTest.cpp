/*
 * Loads textures from small pictures written for each test and checks what arrives on the recorded
 * Direct3D surface: its size, format and pixels, or the exact error text. A load either decodes
 * the picture and its alpha map or finds them in the device's texture cache, which is keyed by
 * names and counts users; names ending in memory make render targets of a size read from the name
 * instead. The fixture owns the device, and textures from Make must go before it, which holds
 * because they are locals of the test bodies.
 */
#include "Foundation/Crc16.h"
#include "Foundation/Log.h"
#include "Render/D3D7Texture.h"
#include "Support/D3DTestDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

namespace {

class TextureTest : public ::testing::Test {
protected:
    explicit TextureTest(const D3DTestOptions& options = {}) : test(options)
    {
        // The probe's result belongs to the class and not to one device, so it is dropped here;
        // otherwise a test could get the format chosen for an earlier test's device options.
        CD3D7Texture::ForgetFormatProbeForTest();
    }

    std::unique_ptr<CD3D7Texture> Make() { return std::make_unique<CD3D7Texture>(&test.Device()); }

    // Every pixel of a 32-bit texture's top level, row by row.
    std::vector<u32> Pixels(CD3D7Texture& texture)
    {
        CRecordingSurface* surface = Recorded(texture.GetSurface());
        std::vector<u32> values;
        for (u32 y = 0; y < surface->Height(); ++y)
            for (u32 x = 0; x < surface->Width(); ++x)
                values.push_back(surface->ReadPixel(x, y));
        return values;
    }

    CD3DTestDevice test;
};

u32 Grey(u32 level) { return level << 16 | level << 8 | level; }

struct SizeCase {
    const char* what;
    u32 width, height;
    bool squareOnly;
    u32 maxSide;
    u32 finalWidth, finalHeight;   // 0: the load fails with the size message
};

class TextureSizeTest : public TextureTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(TextureSizeTest, SidesArePowersOfTwoShrunkToTheLargestSize)
{
    const SizeCase& c = GetParam();
    test.Device().squareTexturesOnly = c.squareOnly;
    test.Device().maxTextureWidth = c.maxSide;
    // The colour encodes the position, so a pixel read back tells which source pixel it came from;
    // in column 0 it is simply 13 times the row.
    test.WritePng("p.png", c.width, c.height, [](u32 x, u32 y) { return (x * 7 + y * 13) & 0xFFFFFF; });
    auto texture = Make();
    const std::string error = ErrorText([&] { texture->Load("p.png", 0, 0); });
    if (!c.finalWidth) {
        EXPECT_EQ(error, "Error in file [p.png] : Size MUST be a power of 2 (is " + std::to_string(c.width) + "x" +
                             std::to_string(c.height) + ")");
        // A refused picture must leave no entry behind, or a later load of the name would find it
        // in the cache.
        EXPECT_TRUE(test.Device().textureCache.empty());
        return;
    }
    ASSERT_EQ(error, "");
    CRecordingSurface* surface = Recorded(texture->GetSurface());
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->Width(), c.finalWidth);
    EXPECT_EQ(surface->Height(), c.finalHeight);
    EXPECT_EQ(texture->GetWidth(), c.finalWidth);
    // Stretched by nearest pixel: the last row samples the source's row height * (n - 1) / n.
    const u32 lastRow = (c.height << 16) / c.finalHeight * (c.finalHeight - 1) >> 16;
    // Going from 128 rows to 256, the step is 0x8000 in 16.16 fixed point, so row 255 samples row
    // 127 and holds 127 * 13 = 1651.
    EXPECT_EQ(surface->ReadPixel(0, c.finalHeight - 1), (lastRow * 13) & 0xFFFFFF);
}

// The refusal of 4096 does not depend on the device, whose maximum is 4096 in that row. Above the
// device's maximum both sides become that maximum, so 1024x256 turns into 512x512 and loses its
// proportions, while 512x128 lies within it and stays oblong.
INSTANTIATE_TEST_SUITE_P(Table, TextureSizeTest, ::testing::Values(
    SizeCase{"OnePixel", 1, 1, false, 2048, 1, 1},
    SizeCase{"TooWide", 4096, 256, false, 4096, 0, 0},
    SizeCase{"NotAPower", 100, 64, false, 2048, 0, 0},
    SizeCase{"SquareOnlyStretches", 256, 128, true, 2048, 256, 256},
    SizeCase{"SquareOnlyCappedAtTheMaximum", 64, 16, true, 32, 32, 32},
    SizeCase{"AboveTheMaximumBecomesSquare", 1024, 256, false, 512, 512, 512},
    SizeCase{"TheMaximumItself", 512, 128, false, 512, 512, 128}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(TextureTest, ASideAboveTheLimitIsRefusedBeforeItsPixelsAreRead)
{
    test.WritePng("huge.png", 4096, 1, [](u32, u32) { return 0; });
    auto texture = Make();
    EXPECT_EQ(ErrorText([&] { texture->Load("huge.png", 0, 0); }),
              "Error in file [huge.png] : Size MUST be a power of 2 (is 4096x1)");
}

TEST_F(TextureTest, LowQualityCapsAtFiveHundredAndTwelve)
{
    test.Device().lowQuality = true;
    test.Device().maxTextureWidth = 2048;
    test.WritePng("big.png", 1024, 1024, [](u32, u32) { return 0x102030; });
    auto texture = Make();
    texture->Load("big.png", 0, 0);
    EXPECT_EQ(texture->GetWidth(), 512u);
    EXPECT_EQ(Recorded(texture->GetSurface())->ReadPixel(511, 511), 0x102030u);
}

TEST_F(TextureTest, UnknownExtensionsAreRefusedAndCaseDoesNotMatter)
{
    test.WritePng("A.PNG", 2, 2, [](u32, u32) { return 0x00FF00; });
    auto texture = Make();
    // No pic.bmp is written: the extension alone decides, and the message gives it in capitals.
    EXPECT_EQ(ErrorText([&] { texture->Load("pic.bmp", 0, 0); }),
              "LoadGFX : Unable to load file [pic.bmp], unsupported file type [BMP]");
    ASSERT_EQ(ErrorText([&] { texture->Load("A.PNG", 0, 0); }), "");
    EXPECT_EQ(Pixels(*texture), std::vector<u32>(4, 0x00FF00));
}

TEST_F(TextureTest, OneBitAlphaMakesPixelsAtOrBelowTheThresholdOpaque)
{
    test.Device().compressedTextures = false;
    test.WritePng("c.png", 4, 1, [](u32, u32) { return 0x00FF00; });
    const u32 levels[4] = {0x00, 0x80, 0x81, 0xFF};
    test.WritePng("a.png", 4, 1, [&](u32 x, u32) { return Grey(levels[x]); });
    auto texture = Make();
    // The map was written without a folder, so the load works only because the path is reduced to
    // a.png, as the log line below also shows.
    texture->SetAlphaMap("maps\\a.png", 0x80);
    texture->Load("c.png", 0, 0);
    CRecordingSurface* surface = Recorded(texture->GetSurface());
    ASSERT_EQ(surface->Format().dwRGBAlphaBitMask, 0x8000u);
    // Pure green in five bits is 0x03E0; an opaque pixel adds the alpha bit 0x8000. With the
    // threshold 0x80, levels 0x00 and 0x80 set that bit, and 0x81 and 0xFF leave it clear.
    EXPECT_EQ(surface->ReadPixel(0, 0), 0x83E0u);
    EXPECT_EQ(surface->ReadPixel(1, 0), 0x83E0u);
    EXPECT_EQ(surface->ReadPixel(2, 0), 0x03E0u);
    EXPECT_EQ(surface->ReadPixel(3, 0), 0x03E0u);
    EXPECT_EQ(test.LogCount("Loaded [ a.png ] alphamap. (4x1x32)"), 1u);
}

TEST_F(TextureTest, AnAlphaMapOfAnotherSizeIsStretchedToThePicture)
{
    test.WritePng("c.png", 4, 4, [](u32, u32) { return 0x0000FF; });
    test.WritePng("a.png", 2, 2, [](u32 x, u32 y) { return Grey(x * 0x40 + y * 0x80); });
    auto texture = Make();
    texture->SetAlphaMap("a.png", 0xFF);
    texture->Load("c.png", 0, 0);
    std::vector<u32> expected;
    // Each map pixel covers a 2x2 block and its grey becomes the top byte: pixel (3,3) reads map
    // pixel (1,1), level 0xC0, and ends as 0xC00000FF.
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 4; ++x)
            expected.push_back(((x / 2) * 0x40 + (y / 2) * 0x80) << 24 | 0x0000FF);
    EXPECT_EQ(Pixels(*texture), expected);
}

TEST_F(TextureTest, ASecondLoadOfTheNameDecodesNothing)
{
    test.WritePng("a.png", 2, 2, [](u32, u32) { return 0x123456; });
    test.WritePng("m.png", 2, 2, [](u32, u32) { return 0xFFFFFF; });
    auto first = Make();
    first->SetAlphaMap("m.png", 0xFF);
    first->Load("a.png", 0, 0);
    // With both files gone a second decode would fail, so the load can succeed only from the
    // cache. The different folders below must not matter, since the lookup goes by bare file name.
    std::filesystem::remove(test.Dir().Path() / "a.png");
    std::filesystem::remove(test.Dir().Path() / "m.png");
    test.Backend().ClearCalls();
    auto second = Make();
    second->SetAlphaMap("elsewhere\\m.png", 0xFF);
    ASSERT_EQ(ErrorText([&] { second->Load("other\\a.png", 0, 0); }), "");
    EXPECT_EQ(second->GetSurface(), first->GetSurface());
    EXPECT_EQ(second->GetWidth(), 2u);
    EXPECT_EQ(test.Backend().CountOf("CreateSurface"), 0u);
    EXPECT_EQ(test.LogCount("Cached [ a.png ] map."), 1u);
    EXPECT_EQ(test.LogCount("Cached [ m.png ] map."), 1u);
}

TEST_F(TextureTest, TwoNamesOfOneChecksumAreTwoPictures)
{
    std::map<u16, std::string> seen;
    std::string a, b;
    // Tries t0.png, t1.png and so on until two names share a 16-bit checksum; with 65536 possible
    // values a repeat is certain by the 65537th name.
    for (u32 i = 0; a.empty(); ++i) {
        const std::string name = "t" + std::to_string(i) + ".png";
        const u16 key = Crc16(reinterpret_cast<const u8*>(name.data()), u16(name.size()));
        if (auto found = seen.find(key); found != seen.end()) {
            a = found->second;
            b = name;
        }
        seen[key] = name;
    }
    test.WritePng(a, 1, 1, [](u32, u32) { return 0xFF0000; });
    test.WritePng(b, 1, 1, [](u32, u32) { return 0x0000FF; });
    auto first = Make(), second = Make();
    first->Load(a, 0, 0);
    second->Load(b, 0, 0);
    // A cache that compared checksums alone would hand the second texture the first one's red
    // picture.
    EXPECT_NE(first->GetSurface(), second->GetSurface());
    EXPECT_EQ(Pixels(*first), std::vector<u32>{0xFF0000});
    EXPECT_EQ(Pixels(*second), std::vector<u32>{0x0000FF});
}

TEST_F(TextureTest, TheSameNameWithAndWithoutAlphaMapAreTwoPictures)
{
    test.WritePng("ab.png", 1, 1, [](u32, u32) { return 0x010203; });
    test.WritePng("a.png", 1, 1, [](u32, u32) { return 0x040506; });
    test.WritePng("b.png", 1, 1, [](u32, u32) { return 0xFFFFFF; });
    auto plain = Make(), mapped = Make();
    plain->Load("ab.png", 0, 0);
    mapped->SetAlphaMap("b.png", 0xFF);
    mapped->Load("a.png", 0, 0);
    EXPECT_NE(plain->GetSurface(), mapped->GetSurface());
    // The alpha map gets no entry of its own: one entry is the plain picture, the other the
    // picture together with its map.
    EXPECT_EQ(test.Device().textureCache.size(), 2u);
}

TEST_F(TextureTest, UsersAreCountedAndTheLastOneFreesThePicture)
{
    test.WritePng("a.png", 2, 2, [](u32, u32) { return 0x808080; });
    const u32 surfacesBefore = test.Backend().LiveSurfaceCount();
    auto first = Make(), second = Make();
    first->Load("a.png", 0, 0);
    second->Load("a.png", 0, 0);
    const std::string key = TextureCacheKey("a.png", "");
    // Checked before the lookup because operator[] would add an empty entry for a missing key, and
    // the next line would follow its null pointer.
    ASSERT_EQ(test.Device().textureCache.count(key), 1u);
    EXPECT_EQ(test.Device().textureCache[key]->refCount, 2u);
    first.reset();
    ASSERT_EQ(test.Device().textureCache.count(key), 1u);
    EXPECT_EQ(test.Device().textureCache[key]->refCount, 1u);
    EXPECT_EQ(Pixels(*second), std::vector<u32>(4, 0x808080));
    // A texture the device still binds keeps the device's own reference alive.
    test.Device().GetD3DDevice()->SetTexture(0, second->GetSurface());
    second.reset();
    EXPECT_TRUE(test.Device().textureCache.empty());
    EXPECT_EQ(test.Backend().LiveSurfaceCount(), surfacesBefore + 1);
    test.Device().GetD3DDevice()->SetTexture(0, nullptr);
    EXPECT_EQ(test.Backend().LiveSurfaceCount(), surfacesBefore);
}

struct MemoryCase {
    const char* file;
    u32 maxSide;
    u32 side;                 // 0: fails
    const char* error;
};

class TextureMemoryTest : public TextureTest, public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(TextureMemoryTest, TheNameGivesTheRenderTargetsSize)
{
    const MemoryCase& c = GetParam();
    test.Device().maxTextureWidth = c.maxSide;
    auto texture = Make();
    const std::string error = ErrorText([&] { texture->Load(std::string("fx\\") + c.file, 0, 0); });
    EXPECT_EQ(error, c.error);
    if (!c.side) {
        EXPECT_TRUE(test.Device().textureCache.empty());
        return;
    }
    ASSERT_NE(texture->GetSurface(), nullptr);
    EXPECT_EQ(Recorded(texture->GetSurface())->Width(), c.side);
    EXPECT_TRUE(Recorded(texture->GetSurface())->Caps() & DDSCAPS_3DDEVICE);
    ASSERT_EQ(test.Device().textureCache.count(c.file), 1u);
    EXPECT_EQ(test.Device().textureCache[c.file]->refCount, 1u);
}

// The number after the s is the power of two: s8 gives 256, s6 gives 64. Both ends of the range
// are included, so s9 passes with a maximum of 512, while s5 (32) and s10 (1024) fail. s40 guards
// against a shift that wraps, since 40 modulo 32 is 8 and would pass as 256. A name without such a
// part gets its own message.
INSTANTIATE_TEST_SUITE_P(Table, TextureMemoryTest, ::testing::Values(
    MemoryCase{"glow.s8.memory", 2048, 256, ""},
    MemoryCase{"x.s6.MEMORY", 2048, 64, ""},
    MemoryCase{"x.s9.memory", 512, 512, ""},
    MemoryCase{"x.s10.memory", 512, 0, "Invalid size for texture [x.s10.memory]: 64 < Size < 512"},
    MemoryCase{"x.s5.memory", 2048, 0, "Invalid size for texture [x.s5.memory]: 64 < Size < 2048"},
    MemoryCase{"x.sQ.memory", 2048, 0, "Invalid size for texture [x.sQ.memory]: 64 < Size < 2048"},
    MemoryCase{"x.s.memory", 2048, 0, "Invalid size for texture [x.s.memory]: 64 < Size < 2048"},
    MemoryCase{"x.s40.memory", 2048, 0, "Invalid size for texture [x.s40.memory]: 64 < Size < 2048"},
    MemoryCase{"x.memory", 2048, 0, "Unable to find size for texture [x.memory]"}),
    [](const auto& info) {
        std::string name = info.param.file;
        // Test names may hold only letters, digits and underscores, so the dots have to go.
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });

TEST_F(TextureTest, AMemoryTargetIsCountedOncePerUserAndFreedWithTheLast)
{
    const u32 surfacesBefore = test.Backend().LiveSurfaceCount();
    auto first = Make(), second = Make();
    first->Load("glow.s7.memory", 0, 0);
    second->Load("glow.s7.memory", 0, 0);
    EXPECT_EQ(first->GetSurface(), second->GetSurface());
    ASSERT_EQ(test.Device().textureCache.count("glow.s7.memory"), 1u);
    EXPECT_EQ(test.Device().textureCache["glow.s7.memory"]->refCount, 2u);
    first.reset();
    EXPECT_EQ(test.Device().textureCache["glow.s7.memory"]->refCount, 1u);
    EXPECT_NE(Recorded(second->GetSurface())->FindAttached(DDSCAPS_ZBUFFER), nullptr);
    second.reset();
    EXPECT_TRUE(test.Device().textureCache.empty());
    // The target's attached depth buffer must be gone as well, or this count would stay above the
    // start.
    EXPECT_EQ(test.Backend().LiveSurfaceCount(), surfacesBefore);
}

} // namespace
