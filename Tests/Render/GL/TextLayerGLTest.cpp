// The text layer drawn by the render device on the OpenGL backend: glyphs of
// a test font picture land where the layer's own camera puts them, blended
// by the envelope, with the picture's black cells left out.
#include "Effects/Layers/TextLayer.h"
#include "Foundation/TimeBase.h"
#include "Render/GL/GLDeviceFixture.h"
#include "Script/LayerFactory.h"

#include <cmath>

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

// A screen rectangle in pixel coordinates (pixel centres on integers).
struct Area {
    f32 left, top, right, bottom;

    bool Contains(f32 x, f32 y, f32 margin) const
    {
        return x >= left - margin && x <= right + margin && y >= top - margin && y <= bottom + margin;
    }
};

// A 128x128 font picture of 16 x 16 cells of 8 texels: cell 0 ('!') white in
// its left half, cell 16 ('1') in its top half, both inset by a texel so
// that filtering at a cell's edge finds black; everything else black. It is
// its own alpha map, so black is transparent.
class GLTextLayerTest : public GLDeviceTest {
protected:
    static constexpr f32 FPS = 4.0f;
    static constexpr u32 Background = 0x204060;

    void SetUp() override
    {
        GLDeviceTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        SetFixedStep(1, FPS);
        SetFrame(0);
        ASSERT_NO_FATAL_FAILURE(Open());
        WritePng("grid.png", 128, 128, [](u32 x, u32 y) -> u32 {
            const u32 cell = (y / 8) * 16 + x / 8, cx = x % 8, cy = y % 8;
            const bool inset = cx >= 1 && cx < 7 && cy >= 1 && cy < 7;
            const bool white = inset && ((cell == 0 && cx < 4) || (cell == 16 && cy < 4));
            return white ? 0xFFFFFF : 0;
        });
    }

    void TearDown() override
    {
        if (layer) {
            layer->Release();
            layer.reset();
        }
        ResetClockStateForTest();
        GLDeviceTest::TearDown();
    }

    // "!1" centred on -1, glyph quads 2 wide and a pen step of 2 (glyph
    // centres at -1 and 1), stable from the start.
    void StartLayer(const Params& more)
    {
        Params params = {{"Texture", "grid.png"}, {"AlphaTexture", "grid.png"}, {"Text", "!1"},
                         {"XOffset", "-1"},       {"Tracking", "1"},
                         {"RisingTime", "0"},     {"StableTime", "10"}};
        params.insert(params.end(), more.begin(), more.end());
        layer.reset(CLayerFactory::CreateLayer("TextLayer", device.get(), nullptr));
        ASSERT_NE(layer, nullptr);
        for (const auto& [name, value] : params)
            layer->SetParameter(name, value);
        SetFrame(0);
        ASSERT_EQ(ErrorText([&] { layer->Init(); }), "");
    }

    std::vector<u32> DrawFrame(i32 frame)
    {
        ClearTo(0x20 / 255.0f, 0x40 / 255.0f, 0x60 / 255.0f);
        SetFrame(frame);
        layer->RenderIfActive();
        return Snapshot();
    }

    // Where a rectangle of the text's plane (z 0) lands: the layer's camera
    // stands 5 units away with a quarter turn of view, and w is the view
    // depth plus one.
    static Area OnScreen(f32 x0, f32 y0, f32 x1, f32 y1)
    {
        const f32 k = 1.0f / std::tan(0.7853982f / 2) / 6.0f * (Size / 2.0f);
        const f32 c = Size / 2.0f;
        return {c + x0 * k, c - y1 * k, c + x1 * k, c - y0 * k};
    }

    // The white parts of the two glyphs, a quarter unit per texel.
    static std::vector<Area> WhiteParts()
    {
        return {OnScreen(-1.75f, -0.75f, -1.0f, 0.75f), OnScreen(0.25f, 0.0f, 1.75f, 0.75f)};
    }

    // Well inside a white part (a filtered texel off its edge): the glyph
    // colour; well outside all: the background.
    void ExpectGlyphs(const std::vector<u32>& shown, u32 glyphColour)
    {
        const std::vector<Area> white = WhiteParts();
        u32 inside = 0;
        for (u32 y = 0; y < Size; ++y)
            for (u32 x = 0; x < Size; ++x) {
                const u32 value = shown[y * Size + x];
                bool near = false, deep = false;
                for (const Area& area : white) {
                    near = near || area.Contains(f32(x), f32(y), 3.0f);
                    deep = deep || area.Contains(f32(x), f32(y), -3.0f);
                }
                if (deep) {
                    ++inside;
                    ExpectColor(value, glyphColour, 3, "glyph");
                } else if (!near) {
                    EXPECT_EQ(value, Background) << "at " << x << "," << y;
                }
            }
        EXPECT_GT(inside, 60u);
    }

    std::unique_ptr<CLayer> layer;
};

TEST_F(GLTextLayerTest, GlyphsStandWhereTheirCellsAreWhite)
{
    StartLayer({});
    ExpectGlyphs(DrawFrame(0), 0xFFFFFF);
}

TEST_F(GLTextLayerTest, RisingGlyphsBlendByTheEnvelope)
{
    // Half way up at frame 2 (0.5 s of 1): alpha 127.
    StartLayer({{"RisingTime", "1"}});
    const auto lerp = [](u32 from, u32 to, f32 t) {
        u32 out = 0;
        for (int shift : {16, 8, 0}) {
            const f32 a = f32((from >> shift) & 0xFF), b = f32((to >> shift) & 0xFF);
            out |= u32(std::lround(a + (b - a) * t)) << shift;
        }
        return out;
    };
    ExpectGlyphs(DrawFrame(2), lerp(Background, 0xFFFFFF, 127.0f / 255.0f));
}

TEST_F(GLTextLayerTest, AdditiveGlyphsLeaveBlackCellsOut)
{
    // Lit and added: white saturates, black adds nothing, without any alpha map.
    StartLayer({{"AlphaType", "1"}, {"AlphaTexture", ""}});
    ExpectGlyphs(DrawFrame(0), 0xFFFFFF);
}

} // namespace
