/*
 * Checks the parasites noise layer by drawing single frames on a recording device and reading back
 * the world matrices, vertices and state calls they left. Random effects are tested by replay: a
 * frame is drawn from a known seed, the generator is then seeded again with the same number, and
 * the expected values are computed from the same sequence. This holds only while the layer takes
 * its draws in a fixed order. Frames run at eight a second, so frame 4 with a RisingTime of 1
 * stands at half level.
 */
#include "Effects/Layers/ParasitesLayer.h"

#include "Support/EffectDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

class ParasitesLayerTest : public EffectLayerTest {
protected:
    CLayer* StartNoise(Params params)
    {
        // Put in front, so the test's own parameters come after the picture. The list was passed
        // by value and the caller's copy keeps its size.
        params.insert(params.begin(), {"Texture", "noise.png"});
        return Start("ParasitesLayer", params);
    }
    // One frame drawn from a known seed.
    void DrawSeeded(i32 frame, u32 seed)
    {
        // Seeded right before the drawing, so that whatever Init or earlier frames drew cannot
        // shift the sequence.
        SRand(seed);
        DrawFrame(frame);
    }
    // The draws the frame took from that seed, in order.
    static std::vector<f32> Draws(u32 seed, int count)
    {
        // This rewinds the shared generator, so it must come after the frame under test has been
        // drawn.
        SRand(seed);
        std::vector<f32> draws;
        for (int i = 0; i < count; ++i)
            draws.push_back(f32(Rand()) / 32768.0f);
        return draws;
    }
    static bool IsIdentity(const Matrix4& m)
    {
        // Compared exactly, without tolerance: a turn by a tiny angle or a scale near 1 must not
        // pass for standing still.
        const Matrix4 identity = Matrix4::Identity();
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                if (m.m[r][c] != identity.m[r][c])
                    return false;
        return true;
    }
};

} // namespace

TEST_F(ParasitesLayerTest, RegistersWithADefaultNameAndItsParameters)
{
    CLayer* noise = Make("ParasitesLayer");
    EXPECT_NE(dynamic_cast<CParasitesLayer*>(noise), nullptr);
    EXPECT_TRUE(std::regex_match(noise->GetName(), std::regex(R"(Parasites Layer \[[0-9A-F]+\])"))) << noise->GetName();
    for (const char* name : {"AlphaType", "AlphaTexture", "Texture", "Effect", "XOffset", "YOffset", "XScale", "YScale",
                             "EffectIntensity", "Intensity"})
        EXPECT_TRUE(noise->SetParameter(name, "1")) << name;
    EXPECT_EQ(noise->GetParameter("Effect"), "1");
    // The call reports success because the name is known, although the text is rejected as a
    // value.
    EXPECT_TRUE(noise->SetParameter("AlphaType", "x"));
    EXPECT_EQ(noise->GetParameter("AlphaType"), "1") << "no number: the value stays";
}

TEST_F(ParasitesLayerTest, WithoutDisturbanceThePictureStandsStillAtItsLevel)
{
    // No seed is needed here: with EffectIntensity 0 none of the expected values contains a random
    // draw.
    StartNoise({{"EffectIntensity", "0"}, {"Intensity", "0.5"}, {"RisingTime", "1"}, {"StableTime", "1"}});
    for (i32 frame : {2, 8}) {
        DrawFrame(frame);
        ASSERT_EQ(device.worlds.size(), 2u) << "its own, then the one put back";
        EXPECT_TRUE(IsIdentity(device.worlds[0]));
        const std::vector<Vertex> corners = LastDraw();
        // Two frames are 0.25 s into a rise of 1 s, so alpha is 0.25 x 0.5 x 255 = 31.875, cut to
        // 31; at frame 8 it is 127.5, cut to 127.
        const f32 I = frame == 2 ? 0.25f : 1.0f;
        EXPECT_EQ(AlphaOf(corners[0]), u32(I * 0.5f * 255.0f));
        EXPECT_EQ(corners[0].diffuse & 0x00FFFFFF, 0x00FFFFFFu);
        EXPECT_FLOAT_EQ(corners[0].x, 1.0f);
        EXPECT_FLOAT_EQ(corners[0].y, -1.0f);
        EXPECT_FLOAT_EQ(corners[3].x, -1.0f);
        EXPECT_FLOAT_EQ(corners[3].tu, 0.002f);
    }
}

TEST_F(ParasitesLayerTest, InitBakesTheScaleAndOffset)
{
    StartNoise({{"EffectIntensity", "0"}, {"XScale", "0.5"}, {"YScale", "0.5"}, {"XOffset", "0.25"},
                {"StableTime", "1"}});
    // Set after Init, so it must leave the corners alone: x runs from -0.5 + 0.25 = -0.25 to 0.5 +
    // 0.25 = 0.75.
    layer->SetParameter("XScale", "3");
    DrawFrame(1);
    const std::vector<Vertex> corners = LastDraw();
    EXPECT_FLOAT_EQ(corners[0].x, 0.75f);
    EXPECT_FLOAT_EQ(corners[2].x, -0.25f);
    EXPECT_FLOAT_EQ(corners[1].y, 0.5f);
}

TEST_F(ParasitesLayerTest, EffectOneGrowsWithTheEnvelopeAndShakes)
{
    StartNoise({{"Effect", "1"}, {"EffectIntensity", "2"}, {"RisingTime", "1"}, {"StableTime", "1"}});
    DrawSeeded(4, 11);                          // I = 0.5
    ASSERT_EQ(device.worlds.size(), 2u) << "its own, then the one put back";
    const Matrix4& w = device.worlds[0];
    EXPECT_FLOAT_EQ(w.m[0][0], 2.0f);
    EXPECT_FLOAT_EQ(w.m[1][1], 2.0f);
    EXPECT_FLOAT_EQ(w.m[2][2], 1.0f);
    EXPECT_FLOAT_EQ(w.m[0][1], 0.0f);

    const std::vector<f32> r = Draws(11, 3);
    const std::vector<Vertex> corners = LastDraw();
    // The factor goes negative once the draw passes 0.5, and the byte then wraps: a draw of 0.75
    // gives -63.75, cut to -63, whose low byte is 193. The step through i32 is needed because
    // converting a negative float straight to unsigned is undefined.
    EXPECT_EQ(AlphaOf(corners[0]), u32(i32((1.0f - r[0] * 2.0f) * 0.5f * 255.0f)) & 0xFF);
    EXPECT_FLOAT_EQ(corners[0].x, 1.0f + (r[1] - 0.5f) * 2.0f * 0.1f);
    EXPECT_FLOAT_EQ(corners[0].y, -1.0f + (r[2] - 0.5f) * 2.0f * 0.1f);
}

// The frame's random draws in their fixed order: the alpha, the turn, x and
// y, then the light level.
TEST_F(ParasitesLayerTest, EffectZeroTurnsAndPushesInTheOrderOfItsDraws)
{
    StartNoise({{"AlphaType", "1"}, {"StableTime", "2"}});
    DrawSeeded(3, 5);
    // Five draws although the first, the alpha, goes unseen with AlphaType 1: it is still taken,
    // and leaving it out would shift the four that follow.
    const std::vector<f32> r = Draws(5, 5);
    ASSERT_EQ(device.worlds.size(), 2u) << "its own, then the one put back";
    const f32 angle = r[1] * 6.2831855f;
    EXPECT_NEAR(device.worlds[0].m[0][0], std::cos(angle), 1e-6f);
    EXPECT_NEAR(device.worlds[0].m[0][1], std::sin(angle), 1e-6f);
    EXPECT_NEAR(device.worlds[0].m[1][0], -std::sin(angle), 1e-6f);
    const std::vector<Vertex> corners = LastDraw();
    EXPECT_FLOAT_EQ(corners[0].x, 1.0f + (r[2] * 0.5f - 0.4f));
    EXPECT_FLOAT_EQ(corners[0].y, -1.0f + r[3] * 0.5f);
    const std::string material = device.CallsFrom("SetMaterial(").front();
    const f32 v = r[4];
    char expected[256];
    // One level fills the first nine material values and the last three stay 0. It is printed with
    // %g so that it rounds as the recorded call does.
    std::snprintf(expected, sizeof(expected), "SetMaterial(%g,%g,%g,%g,%g,%g,%g,%g,%g,0,0,0)", v, v, v, v, v, v, v, v,
                  v);
    EXPECT_EQ(material, expected);
    EXPECT_EQ(AlphaOf(corners[0]), 0u) << "the light comes from the material";
    EXPECT_EQ(corners[0].diffuse & 0x00FFFFFF, 0x00FFFFFFu);
}

TEST_F(ParasitesLayerTest, AnotherEffectStandsStillWithTheFlickeringAlpha)
{
    StartNoise({{"Effect", "7"}, {"StableTime", "2"}});
    DrawSeeded(3, 9);
    const std::vector<f32> r = Draws(9, 1);
    ASSERT_EQ(device.worlds.size(), 2u) << "its own, then the one put back";
    EXPECT_TRUE(IsIdentity(device.worlds[0]));
    const std::vector<Vertex> corners = LastDraw();
    EXPECT_FLOAT_EQ(corners[0].x, 1.0f);
    EXPECT_FLOAT_EQ(corners[0].y, -1.0f);
    EXPECT_EQ(AlphaOf(corners[0]), u32((1.0f - r[0]) * 255.0f));
}

TEST_F(ParasitesLayerTest, AlphaTypeStates)
{
    const std::vector<std::string> blended = {"SetLighting(0)",   "SetAlphaBlendEnable(1)", "SetZEnable(0)",
                                              "SetAlphaOp(0,2)",  "SetAlphaArg1(0,1)",      "SetAlphaArg2(0,2)",
                                              "SetSrcBlend(4)",   "SetDestBlend(5)"};
    const std::vector<std::string> added = {"SetLighting(1)", "SetAlphaBlendEnable(1)", "SetZEnable(0)",
                                            "SetSrcBlend(1)", "SetDestBlend(1)"};
    // AlphaType 2 expects no state calls at all, so its texture call comes straight after
    // SetOrtho, at index 1; for types 0 and 1 it comes at 9 and 6.
    const struct {
        const char* alphaType;
        std::vector<std::string> states;
    } cases[] = {{"0", blended}, {"1", added}, {"2", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alphaType);
        StartNoise({{"AlphaType", c.alphaType}, {"StableTime", "2"}});
        const std::vector<std::string> calls = DrawFrame(1);
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[0], "SetOrtho(1,1,1,-1)");
        std::vector<std::string> states(calls.begin() + 1, calls.begin() + 1 + c.states.size());
        EXPECT_EQ(states, c.states);
        EXPECT_EQ(calls[1 + c.states.size()], "SetTexture(0,noise.png)");
        EXPECT_EQ(device.Called("SetMaterial("), c.alphaType == std::string("1"));
        EXPECT_FALSE(device.Called("SetColorOp"));
        // Each case starts a layer of its own, so the previous one is released before it is
        // destroyed.
        layer->Release();
        layer.reset();
    }
}
