/*
 * Drives the wave layer on a recording device and checks what it leaves there: the call log and
 * the vertices of its grid. Each test makes the layer, most of them through StartWaves, draws
 * chosen frames and then reads the buffer, whose contents belong to the last frame drawn. Between
 * them the tests pin down the grid's layout, the standing wave in z, the opacity for each effect
 * and the states set and put back around a draw.
 */
#include "Effects/Layers/OnduleGFXLayer.h"

#include "Support/EffectDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <regex>
#include <set>

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

constexpr i32 N = COnduleGFXLayer::GRID_SIZE;

class OnduleGFXLayerTest : public EffectLayerTest {
protected:
    // The parameters come by value, so the insertions stay local. They put StableTime and then
    // Texture ahead of the test's own.
    CLayer* StartWaves(Params params)
    {
        params.insert(params.begin(), {"Texture", "logo.png"});
        params.insert(params.begin(), {"StableTime", "20"});
        return Start("OnduleGFXLayer", params);
    }
    const std::vector<Vertex>& Grid() const { return device.Buffer()->vertices; }
    // Vertices are stored row by row with N + 1 to a row, so both r and c run from 0 to N
    // inclusive.
    static const Vertex& At(const std::vector<Vertex>& grid, i32 r, i32 c) { return grid[size_t((N + 1) * r + c)]; }
};

} // namespace

TEST_F(OnduleGFXLayerTest, RegistersWithADefaultNameAndItsParameters)
{
    CLayer* waves = Make("OnduleGFXLayer");
    EXPECT_NE(dynamic_cast<COnduleGFXLayer*>(waves), nullptr);
    // The whole name must match: fixed text, then a hexadecimal number in capitals between
    // brackets.
    EXPECT_TRUE(std::regex_match(waves->GetName(), std::regex(R"(Ondule Gfx Layer \[[0-9A-F]+\])"))) << waves->GetName();
    for (const char* name : {"Effect", "AlphaTexture", "Texture", "XOffset", "YOffset", "XScale", "YScale"})
        EXPECT_TRUE(waves->SetParameter(name, "1")) << name;
    EXPECT_EQ(waves->GetParameter("XScale"), "1.00");
    EXPECT_EQ(waves->GetParameter("Effect"), "1");
}

TEST_F(OnduleGFXLayerTest, InitMakesTheGridAndItsTriangles)
{
    StartWaves({{"AlphaTexture", "logo.alpha.png"}});
    EXPECT_TRUE(device.Called("Load(logo.png,logo.alpha.png)"));
    // 64 x 64 = 4096 vertices make 63 x 63 cells of two triangles, hence 63 x 63 x 6 = 23814
    // indices.
    EXPECT_TRUE(device.Called("VB.Create(0,4096,23814)"));
    const std::vector<u16>& indices = device.Buffer()->Indices();
    ASSERT_EQ(indices.size(), COnduleGFXLayer::GRID_INDICES);
    EXPECT_EQ(std::vector<u16>(indices.begin(), indices.begin() + 6), (std::vector<u16>{0, 1, 64, 64, 1, 65}));
    // The last cell starts at row 62, column 62: 62 x 64 + 62 = 4030, and its opposite corner is
    // the last vertex, 4095.
    EXPECT_EQ(std::vector<u16>(indices.end() - 6, indices.end()), (std::vector<u16>{4030, 4031, 4094, 4094, 4031, 4095}));
    layer->Release();
    // Counted before the layer is destroyed, so it is Release that must free the texture and the
    // buffer, once each.
    EXPECT_EQ(device.Count("DeleteTexture(1)"), 1u);
    EXPECT_EQ(device.Count("DeleteVertexBuffer(1)"), 1u);
    layer.reset();
}

TEST_F(OnduleGFXLayerTest, AtTimeZeroTheHeightIsTwiceTheSineOfTheDistance)
{
    StartWaves({{"XScale", "8"}, {"YScale", "6"}, {"XOffset", "3"}});
    DrawFrame(0);
    EXPECT_TRUE(device.Called("VB.Draw(3)"));
    const std::vector<Vertex>& grid = Grid();
    for (i32 r = 0; r <= N; r += 9)
        for (i32 c = 0; c <= N; c += 7) {
            // At r = c = 0, x = -0.5 x 8 + 3 = -1 and y = -3. The distance is 3.16, so z = 2
            // sin(0.79), about 1.42.
            const Vertex& v = At(grid, r, c);
            EXPECT_FLOAT_EQ(v.x, (f32(c) / f32(N) - 0.5f) * 8.0f + 3.0f);
            EXPECT_FLOAT_EQ(v.y, (f32(r) / f32(N) - 0.5f) * 6.0f);
            // Centred on the layer's origin, not on the picture's middle.
            EXPECT_NEAR(v.z, 2.0f * std::sin(0.25f * std::hypot(v.x, v.y)), 1e-5f);
        }
}

TEST_F(OnduleGFXLayerTest, AQuarterPeriodLaterTheGridIsFlat)
{
    SetFixedStep(1, f32(2.0 / std::numbers::pi));        // frame 1 at pi / 2
    StartWaves({{"XScale", "20"}, {"YScale", "20"}});
    // Every vertex must be flat at once, so time scales the wave as a whole. A travelling wave
    // would be shifted by a quarter period and still have crests here.
    DrawFrame(1);
    for (const Vertex& v : Grid())
        ASSERT_NEAR(v.z, 0.0f, 1e-6f);
}

TEST_F(OnduleGFXLayerTest, EveryFieldSurvivesALockThatDiscards)
{
    device.discardingLocks = true;
    StartWaves({});
    // The second frame matters: fields written only at Init or in the first frame would be lost by
    // then.
    for (i32 frame : {1, 2}) {
        DrawFrame(frame);
        const std::vector<Vertex>& grid = Grid();
        for (i32 r = 0; r <= N; ++r)
            for (i32 c = 0; c <= N; ++c) {
                const Vertex& v = At(grid, r, c);
                // The picture is mirrored both ways: column 0 has tu = 1 and column 63 has tu = 0,
                // and likewise tv by row.
                ASSERT_FLOAT_EQ(v.tu, 1.0f - f32(c) / f32(N));
                ASSERT_FLOAT_EQ(v.tv, 1.0f - f32(r) / f32(N));
                ASSERT_EQ(v.nx, 0.0f);
                ASSERT_EQ(v.nz, 1.0f);
                ASSERT_EQ(v.tu2, 0.0f);
                ASSERT_EQ(v.diffuse, 0xFFFFFFFFu);
            }
    }
}

TEST_F(OnduleGFXLayerTest, OpacityByEffect)
{
    const struct {
        const char* effect;
        bool flickers;
    } cases[] = {{"0", false}, {"1", true}, {"5", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.effect);
        StartWaves({{"Effect", c.effect}, {"RisingTime", "1"}});
        std::set<u32> alphas;
        // With a rising time of 1 the intensity is full from frame 8 on, so any change of alpha in
        // this loop comes from the effect.
        for (i32 frame = 8; frame < 40; ++frame) {
            DrawFrame(frame);
            const u32 alpha = Grid()[0].diffuse >> 24;
            EXPECT_EQ(Grid()[0].diffuse & 0x00FFFFFF, 0x00FFFFFFu);
            // First and last vertex agree because one alpha serves the whole grid in a frame.
            EXPECT_EQ(Grid().back().diffuse >> 24, alpha);
            alphas.insert(alpha);
            EXPECT_LE(alpha, c.flickers ? 60u : 255u);
        }
        if (c.flickers)
            EXPECT_GT(alphas.size(), 10u);
        else
            EXPECT_EQ(alphas, std::set<u32>{255});
        DrawFrame(4);                                    // I = 0.5
        // Half intensity halves both limits: 60 becomes 30, and 255 becomes 127 after truncation.
        EXPECT_LE(Grid()[0].diffuse >> 24, c.flickers ? 30u : 127u);
        // The next case makes a new layer, so this one is released and dropped first.
        layer->Release();
        layer.reset();
    }
}

TEST_F(OnduleGFXLayerTest, TheStatesOfAFrame)
{
    StartWaves({});
    const std::vector<std::string> calls = DrawFrame(1);
    EXPECT_EQ(calls.front(), "SetCullMode(0)");
    // These states may come in any order; only the first call and the closing six are tied to a
    // position.
    for (const char* state : {"SetCameraPosition(0,0,6.5)", "SetFov(0.7)", "SetFarPlane(1500)", "SetLighting(0)",
                              "SetAlphaBlendEnable(1)", "SetZEnable(0)", "SetAlphaOp(0,2)", "SetAlphaArg1(0,1)",
                              "SetAlphaArg2(0,2)", "SetSrcBlend(4)", "SetDestBlend(5)", "SetTexture(0,logo.png)"})
        EXPECT_TRUE(device.Called(state)) << state;
    EXPECT_EQ(device.Count("SetWorld"), 1u) << "no world of its own, only the one put back";
    EXPECT_EQ(std::vector<std::string>(calls.end() - 6, calls.end()),
              (std::vector<std::string>{"SetAlphaOp(0,0)", "SetLighting(0)", "SetAlphaBlendEnable(0)",
                                        "SetProjection()", "SetView()", "SetWorld()"}));
}
