// Pictures on the OpenGL backend: PNG and JPEG textures on a quad, a bitmap
// font blitted onto the back buffer with black left out, and render targets
// drawn into and then sampled, within one scene too.
#include "Render/Font.h"
#include "Render/GL/GLDeviceFixture.h"

namespace {

// A quad over the middle of the view (pixels 16..47 both ways) showing the
// texture point-sampled, without mip levels, over a dark blue background.
class GLTextureTest : public GLDeviceTest {
protected:
    static constexpr u32 Background = 0x000040;

    void SetUp() override
    {
        GLDeviceTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(Open());
        Flat();
    }

    void Show(CTexture* texture)
    {
        ClearTo(0, 0, 0.252f);
        device->SetTexture(0, texture);
        device->SetTextureFilter(0, false);
        device->SetMipFilter(0, false);
        DrawQuad(-0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 0xFFFFFFFF);
    }

    // A font of 3x4 glyphs, 16 to a line, each glyph a checkerboard whose phase
    // is the glyph's number; the blank glyph (the place of '~') is all black.
    void WriteCheckerFont(const std::string& name)
    {
        constexpr u32 glyphWidth = 3, glyphHeight = 4, red = 0xFF0000;
        WritePng(name, 16 * (glyphWidth + 1), 6 * (glyphHeight + 1), [&](u32 x, u32 y) -> u32 {
            const u32 line = y / (glyphHeight + 1), gy = y % (glyphHeight + 1);
            const u32 column = x / (glyphWidth + 1), gx = x % (glyphWidth + 1);
            if (gy == glyphHeight || gx == glyphWidth)
                return red;
            const u32 glyph = line * 16 + column;
            if (glyph >= CFont::BLANK_GLYPH)
                return 0;
            return (gx + gy + glyph) % 2 == 0 ? 0xFFFFFF : 0;
        });
    }
};

TEST_F(GLTextureTest, APngTextureShowsItsPixelsTopRowFirst)
{
    const u32 quadrants[2][2] = {{Rgb(0xFF, 0x20, 0x10), Rgb(0x10, 0xE0, 0x30)},
                                 {Rgb(0x30, 0x40, 0xD0), Rgb(0xF0, 0xF0, 0x90)}};
    WritePng("quadrants.png", 2, 2, [&](u32 x, u32 y) { return quadrants[y][x]; });
    Show(LoadTexture("quadrants.png"));
    const std::vector<u32> shown = Snapshot();
    EXPECT_EQ(shown[20 * Size + 20], quadrants[0][0]);
    EXPECT_EQ(shown[20 * Size + 43], quadrants[0][1]);
    EXPECT_EQ(shown[43 * Size + 20], quadrants[1][0]);
    EXPECT_EQ(shown[43 * Size + 43], quadrants[1][1]);
    EXPECT_EQ(shown[4 * Size + 4], Background);
    EXPECT_EQ(shown[32 * Size + 52], Background);
}

TEST_F(GLTextureTest, AJpegTextureShowsItsColoursInTheirChannels)
{
    // Two halves of whole 8x8 blocks: reddish left, bluish right.
    std::vector<u8> samples;
    for (u32 y = 0; y < 16; ++y)
        for (u32 x = 0; x < 16; ++x)
            samples.insert(samples.end(), x < 8 ? std::initializer_list<u8>{220, 40, 20}
                                                 : std::initializer_list<u8>{30, 60, 200});
    const std::string jpeg = EncodeJpeg(16, 16, 3, samples, 95);
    dir.WriteFile("halves.jpg", jpeg);
    const std::vector<u8> decoded = DecodeJpegRgb(jpeg);
    auto reference = [&](u32 x, u32 y) {
        const u8* p = &decoded[(size_t(y) * 16 + x) * 3];
        return Rgb(p[0], p[1], p[2]);
    };
    Show(LoadTexture("halves.jpg"));
    ExpectColor(Pixel(22, 32), reference(3, 8), 2, "left");
    ExpectColor(Pixel(41, 32), reference(12, 8), 2, "right");
    EXPECT_EQ(Pixel(8, 32), Background);
}

TEST_F(GLTextureTest, MipLevelsOfAPngTextureKeepItsColour)
{
    // Drawn 8 pixels wide, the 64-texel picture shows one of its smaller levels.
    WritePng("orange.png", 64, 64, [](u32, u32) { return Rgb(0xF0, 0x80, 0x10); });
    CTexture* texture = device->CreateTexture();
    textures.emplace_back(texture, [this](CTexture* t) { device->DeleteTexture(t); });
    ASSERT_EQ(ErrorText([&] { texture->Load("orange.png", 0, 1); }), "");
    ClearTo(0, 0, 0.252f);
    device->SetTexture(0, texture);
    device->SetTextureFilter(0, true);
    device->SetMipFilter(0, true);
    DrawQuad(-0.125f, -0.125f, 0.125f, 0.125f, 0.5f, 0xFFFFFFFF);
    ExpectColor(Pixel(32, 32), Rgb(0xF0, 0x80, 0x10), 2, "smallest level");
    EXPECT_EQ(Pixel(20, 32), Background);
}

// A render target made directly, or from a "MEMORY" name as the effects make them.
struct TargetCase {
    const char* what;
    std::function<void(CTexture*)> make;
};

class GLRenderTargetTest : public GLTextureTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(GLRenderTargetTest, IsDrawnIntoAndSampled)
{
    CTexture* target = device->CreateTexture();
    textures.emplace_back(target, [this](CTexture* t) { device->DeleteTexture(t); });
    ASSERT_EQ(ErrorText([&] { GetParam().make(target); }), "");

    // Green with a red top half, drawn into the target.
    device->SetRenderTarget(target, 0);
    ClearTo(0, 1, 0);
    device->SetTexture(0, nullptr);
    device->SetColorOp(0, COLOROP_SELECTARG1);
    device->SetColorArg1(0, COLORARG_DIFFUSE);
    DrawQuad(-1, 0, 1, 1, 0.5f, 0xFFFF0000);
    device->SetRenderTarget(nullptr, 0);
    EXPECT_EQ(LogCount("SetRenderTarget Error"), 0u);
    EXPECT_EQ(LogCount("SetRenderTarget Error (2)"), 0u);

    // The back buffer's whole view is back, and the target shows top row first.
    device->SetColorOp(0, COLOROP_MODULATE);
    device->SetColorArg1(0, COLORARG_TEXTURE);
    Show(target);
    const std::vector<u32> shown = Snapshot();
    EXPECT_EQ(shown[20 * Size + 32], 0xFF0000u);
    EXPECT_EQ(shown[43 * Size + 32], 0x00FF00u);
    EXPECT_EQ(shown[2 * Size + 2], Background);
    EXPECT_EQ(shown[61 * Size + 61], Background);
}

INSTANTIATE_TEST_SUITE_P(Targets, GLRenderTargetTest, ::testing::Values(
    TargetCase{"Direct", [](CTexture* t) { t->CreateRenderTarget(32, nullptr, 1); }},
    TargetCase{"MemoryName", [](CTexture* t) { t->Load("target.s6.MEMORY", 0, 0); }}),
    [](const auto& info) { return std::string(info.param.what); });

// Drawing to the back buffer, into a render target and back within one
// scene, as the camera fade does: a depth-only clear of the target keeps its
// colour and lets a farther quad through where a nearer one stood.
TEST_F(GLTextureTest, ARenderTargetMidSceneTakesADepthOnlyClearAndTheBackBufferKeepsItsDrawing)
{
    CTexture* target = device->CreateTexture();
    textures.emplace_back(target, [this](CTexture* t) { device->DeleteTexture(t); });
    ASSERT_EQ(ErrorText([&] { target->CreateRenderTarget(32, nullptr, 0); }), "");
    device->SetColorOp(0, COLOROP_SELECTARG1);
    device->SetColorArg1(0, COLORARG_DIFFUSE);
    device->SetTexture(0, nullptr);
    ClearTo(0, 0, 0.252f);
    DrawQuad(-1, -1, -0.5f, 1, 0.5f, 0xFF808080);           // a grey band on the left of the screen

    device->SetRenderTarget(target, 0);
    ClearTo(0, 1, 0);
    device->SetZEnable(true);
    device->SetZWriteEnable(true);
    DrawQuad(-1, 0, 1, 1, 0.2f, 0xFFFF0000);               // near red, top half
    device->Clear(CLEAR_DEPTH_ONLY);
    DrawQuad(-1, -1, 0, 1, 0.8f, 0xFF0000FF);              // far blue, left half
    device->SetRenderTarget(nullptr, 0);
    device->SetZEnable(false);

    device->SetColorOp(0, COLOROP_MODULATE);
    device->SetColorArg1(0, COLORARG_TEXTURE);
    device->SetTexture(0, target);
    device->SetTextureFilter(0, false);
    device->SetMipFilter(0, false);
    DrawQuad(0, -1, 1, 1, 0.5f, 0xFFFFFFFF);               // the target on the right half
    const std::vector<u32> shown = Snapshot();
    EXPECT_EQ(shown[32 * Size + 8], 0x808080u) << "the back buffer's drawing before the target";
    EXPECT_EQ(shown[32 * Size + 24], Background);
    EXPECT_EQ(shown[16 * Size + 40], 0x0000FFu) << "through the cleared depth";
    EXPECT_EQ(shown[48 * Size + 40], 0x0000FFu);
    EXPECT_EQ(shown[16 * Size + 56], 0xFF0000u) << "the colour kept";
    EXPECT_EQ(shown[48 * Size + 56], 0x00FF00u);
}

TEST_F(GLTextureTest, FontTextIsBlittedWithBlackTransparent)
{
    WriteCheckerFont("checker.png");
    CFont* font = device->GetFont("checker.png");
    ASSERT_NE(font, nullptr);
    ClearTo(0, 0, 0.252f);
    const std::vector<u32> before = Snapshot();
    font->Printf(0, 10, 20, "!\" %c", '!');
    const std::vector<u32> after = Snapshot();

    // Glyphs 3 wide, 2 apart: '!' at 10, '"' at 15, the blank at 20, '!' at 25.
    const struct {
        u32 x, glyph;
    } drawn[] = {{10, 0}, {15, 1}, {25, 0}};
    std::vector<bool> inGlyph(Size * Size, false);
    for (const auto& g : drawn)
        for (u32 gy = 0; gy < 4; ++gy)
            for (u32 gx = 0; gx < 3; ++gx) {
                const u32 at = (20 + gy) * Size + g.x + gx;
                inGlyph[at] = true;
                const bool white = (gx + gy + g.glyph) % 2 == 0;
                EXPECT_EQ(after[at], white ? 0xFFFFFFu : Background) << "glyph at " << g.x << ", pixel " << gx << "," << gy;
            }
    for (u32 i = 0; i < Size * Size; ++i) {
        if (!inGlyph[i]) {
            EXPECT_EQ(after[i], before[i]) << "pixel " << i % Size << "," << i / Size;
        }
    }

    // At the corner the glyph is cut at the edges of the back buffer.
    font->Printf(0, 62, 61, "\"");
    const std::vector<u32> corner = Snapshot();
    for (u32 y = 58; y < Size; ++y)
        for (u32 x = 58; x < Size; ++x) {
            const bool white = x >= 62 && y >= 61 && (x - 62 + y - 61 + 1) % 2 == 0;
            EXPECT_EQ(corner[y * Size + x], white ? 0xFFFFFFu : after[y * Size + x]) << "pixel " << x << "," << y;
        }
}

} // namespace
