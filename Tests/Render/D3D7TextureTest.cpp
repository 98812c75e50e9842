/*
 * Checks how CD3D7Texture picks a pixel format, writes a picture into its surface, builds mipmaps,
 * shares render targets and dithers. Each case sets up a CD3DTestDevice with a display depth and
 * offered formats, writes small PNG files, loads them, and reads formats and pixels back through
 * the recording surface. Pictures mostly encode the position in the colour, so a misplaced pixel
 * shows up as a wrong value. Live surface counts and the device's texture cache show whether
 * surfaces are given back.
 */
#include "Platform/DirectX/PixelFormats.h"
#include "Render/D3D7Texture.h"
#include "Support/D3DTestDevice.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

std::unique_ptr<CD3D7Texture> MakeTexture(CD3DTestDevice& test)
{
    // Each case offers its own list of formats, so a probe remembered from an earlier one must not
    // answer for it. The texture gets a pointer to the device inside test, so test has to outlive
    // it.
    CD3D7Texture::ForgetFormatProbeForTest();
    return std::make_unique<CD3D7Texture>(&test.Device());
}

// Grey(0xB7) is 0xB7B7B7. A level above 0xFF would spill into the neighbouring channel.
u32 Grey(u32 level) { return level << 16 | level << 8 | level; }

// A 2x1 picture of pure red and pure blue under an alpha map of 0x00 and 0xB7
// (or, with a threshold, 0xFF and 0x00 after the threshold rule).
struct FormatCase {
    const char* what;
    u32 depth;
    std::vector<DDPIXELFORMAT> formats;
    // In the table 0xFF goes with formats of several alpha bits; a lower value asks for one-bit
    // alpha.
    u8 threshold;
    u32 bits;                   // of the format chosen; 0: no format
    DWORD alphaMask;
    u32 red, blue;              // the two pixels as stored
};

class TextureFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(TextureFormatTest, TheFormatAndItsPixelsFollowTheDisplayAndTheAlphaMap)
{
    const FormatCase& c = GetParam();
    CD3DTestDevice test({c.depth, "Direct3D T&L HAL", [&](DxScript& script) { script.textureFormats = c.formats; }});
    // "NoDither" in the file name keeps the 16-bit conversion free of dithering, so the stored
    // pixels can be compared exactly.
    test.WritePng("NoDither.png", 2, 1, [](u32 x, u32) { return x ? 0x0000FF : 0xFF0000; });
    test.WritePng("alpha.png", 2, 1, [](u32 x, u32) { return Grey(x ? 0xB7 : 0x00); });
    auto texture = MakeTexture(test);
    // Set before Load, because the alpha is merged into the pixels that Load writes.
    texture->SetAlphaMap("alpha.png", c.threshold);
    const std::string error = ErrorText([&] { texture->Load("NoDither.png", 0, 0); });
    // Without a format there is no surface to inspect, so only the error text is checked.
    if (!c.bits) {
        EXPECT_EQ(error, "Could not find any matching texture format.");
        return;
    }
    ASSERT_EQ(error, "");
    CRecordingSurface* surface = Recorded(texture->GetSurface());
    EXPECT_EQ(surface->Format().dwRGBBitCount, c.bits);
    EXPECT_EQ(surface->Format().dwRGBAlphaBitMask, c.alphaMask);
    EXPECT_EQ(surface->ReadPixel(0, 0), c.red);
    EXPECT_EQ(surface->ReadPixel(1, 0), c.blue);
}

// An alpha format of a layout the merge does not write comes first and is passed over.
const DDPIXELFORMAT ODD_ALPHA = DxRgbFormat(16, 0x00E0, 0x001C, 0x0003, 0xFF00);

// The alpha 0xB7 is cut to the width of the format: eight bits keep 0xB7, four keep 0xB (0xB00F).
// With a threshold it turns into 0 and the alpha 0x00 into 1, hence 0xFC00 for red and 0x001F for
// blue. On a 16-bit display even the 8888 format holds only five significant bits per colour, so
// 0xFF is stored as 0xF8. The first row also shows 8888 preferred although 4444 is offered first,
// and the last that one-bit alpha does not fall back to a deeper format.
INSTANTIATE_TEST_SUITE_P(Table, TextureFormatTest, ::testing::Values(
    FormatCase{"Display16With8888", 16, {DxFormatA4R4G4B4(), DxFormatA8R8G8B8()}, 0xFF, 32, 0xFF000000,
               0x00F80000, 0xB70000F8},
    FormatCase{"Display16Without32BitAlpha", 16, {DxFormatR5G6B5(), DxFormatA4R4G4B4()}, 0xFF, 16, 0xF000,
               0x0F00, 0xB00F},
    FormatCase{"Display16OneBit", 16, {DxFormatA4R4G4B4(), DxFormatA1R5G5B5()}, 0x80, 16, 0x8000, 0xFC00, 0x001F},
    FormatCase{"Display32With8888", 32, {ODD_ALPHA, DxFormatA8R8G8B8()}, 0xFF, 32, 0xFF000000, 0x00FF0000,
               0xB70000FF},
    FormatCase{"Display32With4444", 32, {ODD_ALPHA, DxFormatA4R4G4B4()}, 0xFF, 16, 0xF000, 0x0F00, 0xB00F},
    FormatCase{"Display32OneBit", 32, {DxFormatA1R5G5B5()}, 0x10, 16, 0x8000, 0xFC00, 0x001F},
    FormatCase{"OneBitWithout1555", 32, {DxFormatA4R4G4B4(), DxFormatA8R8G8B8()}, 0x10, 0, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(TextureFormat, MatchSkipsLuminanceAndTakesTheFirstFit)
{
    // Same layout as the alpha format offered third, so the luminance flag is the only ground for
    // passing it over.
    DDPIXELFORMAT luminance = DxFormatA8R8G8B8();
    luminance.dwFlags |= DDPF_LUMINANCE;
    const std::vector<DDPIXELFORMAT> offered = {luminance, DxFormatX8R8G8B8(), DxFormatA8R8G8B8(),
                                                DxFourCCFormat(FOURCC_DXT5)};
    // Plays the part of the DirectDraw enumeration: formats are offered in order until the
    // callback cancels. The request is taken by value, so each search starts afresh, and its null
    // out pointer is replaced here.
    auto search = [&](TextureFormatRequest request) {
        DDPIXELFORMAT out{};
        request.out = &out;
        for (DDPIXELFORMAT format : offered)
            if (MatchTextureFormat(&format, &request) == D3DENUMRET_CANCEL)
                break;
        return std::pair{request.found, out};
    };
    auto [found, format] = search({32, 1, 0, 0, 0, nullptr});
    EXPECT_TRUE(found);
    EXPECT_EQ(format.dwRGBAlphaBitMask, 0xFF000000u);
    std::tie(found, format) = search({32, 0, 0, 0, 0, nullptr});
    EXPECT_EQ(format.dwFlags & DDPF_ALPHAPIXELS, 0u);
    // With the fifth value at 1 the RGB formats that fitted before are passed over and DXT5, last
    // in the list, is taken.
    std::tie(found, format) = search({32, 1, 0, 0, 1, nullptr});
    EXPECT_EQ(format.dwFourCC, FOURCC_DXT5);
    // No 16-bit format is offered, so the search runs through the whole list and found stays
    // false.
    std::tie(found, format) = search({16, 1, 1, 0, 0, nullptr});
    EXPECT_FALSE(found);
}

class TextureSurfaceTest : public ::testing::Test {
protected:
    CD3DTestDevice test{{32}};
};

TEST_F(TextureSurfaceTest, RowsLandAtThePitchUnshifted)
{
    // Without padding the pitch would be exactly 8 * 4 = 32 bytes, and a copy that ignored the
    // pitch would pass as well.
    ASSERT_GT(test.Backend().Script().pitchPadding, 0u);
    // Every pixel has its own value: column 3 of row 2 is 0x030205.
    test.WritePng("p.png", 8, 4, [](u32 x, u32 y) { return x << 16 | y << 8 | (x + y); });
    auto texture = MakeTexture(test);
    texture->Load("p.png", 0, 0);
    CRecordingSurface* surface = Recorded(texture->GetSurface());
    EXPECT_GT(u32(surface->Pitch()), 8u * 4);
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 8; ++x)
            EXPECT_EQ(surface->ReadPixel(x, y), x << 16 | y << 8 | (x + y)) << x << "," << y;
}

struct MipCase {
    u32 width, height;
    u32 levels;
};

class TextureMipTest : public TextureSurfaceTest, public ::testing::WithParamInterface<MipCase> {};

TEST_P(TextureMipTest, NoMoreLevelsThanTheSmallerSideAllowsEachFromTheFullPicture)
{
    const MipCase& c = GetParam();
    // Green holds the column and blue the row, so a pixel names its place in the full picture. At
    // level 2, pixel (5, 3) must come from (20, 12) and read 0x140C.
    test.WritePng("m.png", c.width, c.height, [](u32 x, u32 y) { return x << 8 | y; });
    auto texture = MakeTexture(test);
    ASSERT_EQ(ErrorText([&] { texture->Load("m.png", 0, 1); }), "");
    EXPECT_EQ(texture->GetLevelCount(), c.levels);
    // Level 0 is the texture's own surface and each smaller level is attached to the one before
    // it. The walk must reach null right after the last expected level.
    CRecordingSurface* level = Recorded(texture->GetSurface());
    for (u32 k = 0; k < c.levels; ++k) {
        ASSERT_NE(level, nullptr) << k;
        ASSERT_EQ(level->Width(), c.width >> k);
        // Nearest pixel of the full picture: column x of level k is column x << k.
        for (u32 y = 0; y < level->Height(); ++y)
            for (u32 x = 0; x < level->Width(); ++x)
                EXPECT_EQ(level->ReadPixel(x, y), (x << k) << 8 | (y << k)) << k;
        level = level->FindAttached(DDSCAPS_MIPMAP);
    }
    EXPECT_EQ(level, nullptr);
}

// 16x2 ends at 8x1 after two levels, as the smaller side can be halved only once. 4x4 gives 4, 2
// and 1, while 64x64 could go on but also stops at three.
INSTANTIATE_TEST_SUITE_P(Table, TextureMipTest,
                         ::testing::Values(MipCase{1, 1, 1}, MipCase{2, 2, 2}, MipCase{4, 4, 3}, MipCase{16, 2, 2},
                                           MipCase{64, 64, 3}));

TEST_F(TextureSurfaceTest, CompressionReplacesTheSurfaceAndDropsTheMipmaps)
{
    test.Device().compressedTextures = true;
    test.WritePng("c.png", 8, 8, [](u32, u32) { return 0x336699; });
    // Counted before the texture exists, so a difference of one after loading proves that the
    // uncompressed surface was released when the compressed one replaced it.
    const u32 surfacesBefore = test.Backend().LiveSurfaceCount();
    auto texture = MakeTexture(test);
    texture->Load("c.png", 0, 1);
    CRecordingSurface* surface = Recorded(texture->GetSurface());
    EXPECT_EQ(surface->Format().dwFourCC, FOURCC_DXT5);
    EXPECT_EQ(surface->FindAttached(DDSCAPS_MIPMAP), nullptr);
    EXPECT_EQ(texture->GetLevelCount(), 1u);
    EXPECT_EQ(test.Backend().LiveSurfaceCount(), surfacesBefore + 1);
    texture.reset();
    EXPECT_EQ(test.Backend().LiveSurfaceCount(), surfacesBefore);
}

TEST_F(TextureSurfaceTest, NamedTargetsAreSharedAndNullOnesPrivate)
{
    const u32 surfacesBefore = test.Backend().LiveSurfaceCount();
    // a and b pass the same name and share one cache entry with a count of 2. c and d pass null,
    // so each gets its own surface and neither enters the cache.
    auto a = MakeTexture(test), b = MakeTexture(test), c = MakeTexture(test), d = MakeTexture(test);
    a->CreateRenderTarget(128, "", 0);
    b->CreateRenderTarget(128, "", 0);
    c->CreateRenderTarget(64, nullptr, 0);
    d->CreateRenderTarget(64, nullptr, 1);
    EXPECT_EQ(a->GetSurface(), b->GetSurface());
    EXPECT_NE(c->GetSurface(), d->GetSurface());
    ASSERT_EQ(test.Device().textureCache.size(), 1u);
    EXPECT_EQ(test.Device().textureCache[""]->refCount, 2u);
    EXPECT_EQ(Recorded(d->GetSurface())->Format().dwRGBBitCount, 32u);
    EXPECT_EQ(Recorded(d->GetSurface())->Format().dwFlags & DDPF_ALPHAPIXELS, 0u);

    // The depth surface takes its size from the target, here 64, but its bit depth from the back
    // buffer's z-buffer.
    CRecordingSurface* zBuffer = Recorded(c->GetSurface())->FindAttached(DDSCAPS_ZBUFFER);
    CRecordingSurface* model = Recorded(test.Device().GetBackBuffer())->FindAttached(DDSCAPS_ZBUFFER);
    ASSERT_NE(zBuffer, nullptr);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(zBuffer->Width(), 64u);
    EXPECT_EQ(zBuffer->Format().dwZBufferBitDepth, model->Format().dwZBufferBitDepth);

    // Releasing a private target must leave the shared count alone.
    c.reset();
    EXPECT_EQ(test.Device().textureCache[""]->refCount, 2u);
    // a made the shared surface, yet b must still be able to use it after a is gone. Only the last
    // holder removes the cache entry.
    a.reset();
    EXPECT_EQ(Recorded(b->GetSurface())->Width(), 128u);
    b.reset();
    d.reset();
    EXPECT_TRUE(test.Device().textureCache.empty());
    EXPECT_EQ(test.Backend().LiveSurfaceCount(), surfacesBefore);
}

TEST_F(TextureSurfaceTest, ATargetIsClearedThroughItsPitch)
{
    auto texture = MakeTexture(test);
    // Forgets the calls made so far, so the counts below cover the target's creation alone: one
    // lock to clear it and one matching unlock.
    test.Backend().ClearCalls();
    texture->CreateRenderTarget(64, nullptr, 0);
    EXPECT_EQ(test.Backend().CountOf("IDirectDrawSurface7::Lock"), 1u);
    EXPECT_EQ(test.Backend().CountOf("IDirectDrawSurface7::Unlock"), 1u);
    EXPECT_NE(texture->Lock(0), nullptr);
    EXPECT_EQ(texture->GetPitch(), Recorded(texture->GetSurface())->Pitch());
    texture->Unlock();
}

TEST(TextureTarget, WithoutABackBufferZBufferATargetHasNone)
{
    CD3DTestDevice test;
    auto texture = MakeTexture(test);
    // Injected once the device is up, so it hits the z-buffer lookup on the back buffer. A missing
    // z-buffer is no error; the target is simply made without one.
    test.Backend().InjectResult("GetAttachedSurface", DDERR_NOTFOUND);
    ASSERT_EQ(ErrorText([&] { texture->CreateRenderTarget(64, nullptr, 0); }), "");
    EXPECT_EQ(Recorded(texture->GetSurface())->FindAttached(DDSCAPS_ZBUFFER), nullptr);
}

TEST(TextureTarget, AThirtyTwoBitTargetNeedsAFormat)
{
    CD3DTestDevice test({16, "Direct3D T&L HAL",
                         [](DxScript& script) { script.textureFormats = {DxFormatR5G6B5()}; }});
    auto texture = MakeTexture(test);
    EXPECT_EQ(ErrorText([&] { texture->CreateRenderTarget(64, "x", 1); }), "Cannot create texture. (rndr)");
    // A failed creation must not leave "x" in the cache, where a later request for that name would
    // find it.
    EXPECT_TRUE(test.Device().textureCache.empty());
}

TEST(TextureDither, SixteenBitPicturesAreDitheredUnlessNoDither)
{
    CD3DTestDevice test(D3DTestOptions(16));
    // Pure levels stay exact; a level between two 5-bit steps becomes a mix of both.
    test.WritePng("w.png", 4, 4, [](u32 x, u32) { return x < 2 ? 0xFFFFFF : 0x000000; });
    test.WritePng("g.png", 4, 4, [](u32, u32) { return 0x0C0000; });
    test.WritePng("g.NoDither.png", 4, 4, [](u32, u32) { return 0x0C0000; });
    auto white = MakeTexture(test), grey = MakeTexture(test), plain = MakeTexture(test);
    white->Load("w.png", 0, 0);
    grey->Load("g.png", 0, 0);
    plain->Load("g.NoDither.png", 0, 0);
    CRecordingSurface* w = Recorded(white->GetSurface());
    EXPECT_EQ(w->ReadPixel(0, 0), 0xFFFFu);
    EXPECT_EQ(w->ReadPixel(3, 3), 0x0000u);
    u32 sum = 0;
    std::set<u32> levels;
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 4; ++x) {
            // Red sits in the top five bits of a 565 pixel, so the shift leaves a level from 0 to
            // 31.
            const u32 red = Recorded(grey->GetSurface())->ReadPixel(x, y) >> 11;
            levels.insert(red);
            sum += red;
            // Undithered, 0x0C loses its low three bits and becomes level 1, which is 0x0800 in
            // 565.
            EXPECT_EQ(Recorded(plain->GetSurface())->ReadPixel(x, y), 0x0800u);
        }
    // The sum checked below may be only 23 or 24, so seven or eight of the sixteen cells hold
    // level 2 and the others level 1.
    EXPECT_EQ(levels, (std::set<u32>{1, 2}));
    // 12 / 255 of 31 levels is 1.46: on average 23 of 16 cells.
    EXPECT_NEAR(sum, 16 * 12 * 31 / 255.0, 1.0);
}

} // namespace
