/*
 * Checks the ray layer by what reaches a recording device: a test sets parameters, draws numbered
 * frames, then reads back vertices, calls or the camera. Ray widths and brightness are held to
 * ranges and to relations between corners, not to exact values. StartRays has to come before
 * DrawFrame, and Rays holds just the last frame, so a test over several frames reads it inside its
 * loop. Frames are an eighth of a second apart, which puts frame 4 half way up a one-second rise.
 */
#include "Effects/Layers/RayLayer.h"

#include "Support/EffectDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

class RayLayerTest : public EffectLayerTest {
protected:
    CLayer* StartRays(Params params)
    {
        // Both defaults go in front of the caller's pairs, so a pair the test passes comes after
        // them in the list.
        params.insert(params.begin(), {"Texture", "ray.png"});
        params.insert(params.begin(), {"StableTime", "20"});
        return Start("RayLayer", params);
    }
    // The four corners of every ray of the last frame.
    std::vector<std::vector<Vertex>> Rays() const { return device.drawnVertices; }
};

} // namespace

TEST_F(RayLayerTest, RegistersWithADefaultNameAndItsParameters)
{
    CLayer* rays = Make("RayLayer");
    EXPECT_NE(dynamic_cast<CRayLayer*>(rays), nullptr);
    EXPECT_TRUE(std::regex_match(rays->GetName(), std::regex(R"(Ray Layer \[[0-9A-F]+\])"))) << rays->GetName();
    for (const char* name : {"AlphaTexture", "Texture", "XOffset", "YOffset", "XScale", "YScale", "IntensityEffect",
                             "AlphaType"})
        EXPECT_TRUE(rays->SetParameter(name, "1")) << name;
}

TEST_F(RayLayerTest, RotateVertexTurnsOnlyThePosition)
{
    // With the weights 1, 10 and 100 each result spells the matrix row it came from: x = 1*1 +
    // 2*10 + 3*100 = 321. Mixing up rows and columns would give 741 instead.
    Matrix4 m;
    const f32 values[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.m[r][c] = values[r][c];
    m.m[3][0] = 100;                             // the fourth row is not used
    Vertex v;
    v.x = 1, v.y = 10, v.z = 100;
    v.diffuse = 0x12345678;
    v.tu = 0.25f;
    const Vertex out = RotateVertex(m, v);
    EXPECT_FLOAT_EQ(out.x, 321.0f);
    EXPECT_FLOAT_EQ(out.y, 654.0f);
    EXPECT_FLOAT_EQ(out.z, 987.0f);
    EXPECT_EQ(out.diffuse, 0x12345678u);
    EXPECT_FLOAT_EQ(out.tu, 0.25f);
}

// At local time 0 no ray is turned and ray i pulses at phase i: its corners
// stand at x = +-IE (sin i + 10 w IE), y = +-IE (cos i + w) around the pivot.
TEST_F(RayLayerTest, AtTimeZeroNoRayIsTurned)
{
    const f32 IE = 0.8f;
    StartRays({{"IntensityEffect", "0.8"}, {"XOffset", "0.5"}, {"YOffset", "-1"}});
    DrawFrame(0);
    // Worked example for ray 0 with w = 0.2: x reaches 0.8 * (0 + 10 * 0.2 * 0.8) = 1.28 and y
    // reaches 0.8 * (1 + 0.2) = 0.96 from the pivot (0.5, -1), so corner 0 or 1 stands at x =
    // 1.78.
    const auto rays = Rays();
    ASSERT_EQ(rays.size(), size_t(CRayLayer::RAY_COUNT));
    for (size_t i = 0; i < rays.size(); ++i) {
        SCOPED_TRACE(i);
        const std::vector<Vertex>& c = rays[i];
        EXPECT_FLOAT_EQ(c[0].x, c[1].x);
        EXPECT_FLOAT_EQ(c[0].y, c[2].y);
        EXPECT_NEAR(c[0].x - 0.5f, -(c[2].x - 0.5f), 1e-5f);
        EXPECT_NEAR(c[0].y + 1.0f, -(c[1].y + 1.0f), 1e-5f);
        // The y formula solved for w. The same w must then explain x in the check below, which
        // ties both sides of a ray to one width.
        const f32 width = (c[1].y + 1.0f) / IE - std::cos(f32(i));
        EXPECT_GE(width, 0.2f - 1e-5f);
        EXPECT_LE(width, 0.6995f + 1e-5f);
        EXPECT_NEAR(c[0].x - 0.5f, IE * (std::sin(f32(i)) + 10.0f * width * IE), 1e-4f);
        EXPECT_FLOAT_EQ(c[0].tu, 0.002f);
        EXPECT_FLOAT_EQ(c[2].tu, 0.998f);
    }
}

TEST_F(RayLayerTest, TheGreyNeverPassesItsBound)
{
    StartRays({});
    // The lower bound at the end keeps the test from passing on rays that stay dark. The upper one
    // is 0.48 * 255 = 122.4, cut to 122.
    u32 brightest = 0;
    for (i32 frame = 0; frame < 80; ++frame) {
        DrawFrame(frame);
        for (const std::vector<Vertex>& ray : Rays()) {
            const u32 grey = ray[0].diffuse & 0xFF;
            ASSERT_EQ(ray[0].diffuse, grey * 0x01010101u) << "the same level in every byte";
            brightest = std::max(brightest, grey);
        }
    }
    EXPECT_LE(brightest, 122u);
    EXPECT_GT(brightest, 90u);
}

TEST_F(RayLayerTest, LitRaysTakeTheirBrightnessFromTheMaterial)
{
    StartRays({{"AlphaType", "1"}, {"RisingTime", "1"}});
    // Half way up the rise the envelope alpha is 0.5 * 255 = 127.5, cut to 127 and held in the top
    // byte alone.
    const std::vector<std::string> calls = DrawFrame(4);   // I = 0.5
    EXPECT_EQ(device.Count("SetMaterial("), size_t(CRayLayer::RAY_COUNT));
    EXPECT_TRUE(device.Called("SetLighting(1)"));
    EXPECT_FALSE(device.Called("SetAlphaOp(0,2)"));
    for (const std::vector<Vertex>& ray : Rays())
        EXPECT_EQ(ray[0].diffuse, 127u << 24) << "the envelope alpha, no colour";
    // Each material is (L, L, L) thrice with black specular, L at most 0.48 I.
    for (const std::string& call : calls) {
        // A find from position 0 backwards matches only at the start, so this passes over the
        // calls that set no material.
        if (call.rfind("SetMaterial(", 0) != 0)
            continue;
        f32 m[12];
        ASSERT_EQ(std::sscanf(call.c_str(), "SetMaterial(%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f)", &m[0], &m[1], &m[2],
                              &m[3], &m[4], &m[5], &m[6], &m[7], &m[8], &m[9], &m[10], &m[11]),
                  12);
        for (int k = 1; k < 9; ++k)
            EXPECT_EQ(m[k], m[0]);
        EXPECT_EQ(m[9] + m[10] + m[11], 0.0f);
        EXPECT_LE(m[0], 0.48f * 0.5f);
    }
}

TEST_F(RayLayerTest, BlendingStatesByAlphaType)
{
    for (const char* alphaType : {"0", "2"}) {
        SCOPED_TRACE(alphaType);
        StartRays({{"AlphaType", alphaType}});
        DrawFrame(1);
        // One side has to be a std::string, since comparing two char pointers would compare
        // addresses and not text.
        const bool blended = alphaType == std::string("0");
        EXPECT_EQ(device.Called("SetAlphaBlendEnable(1)"), blended);
        EXPECT_EQ(device.Called("SetAlphaOp(0,2)"), blended);
        // Whatever the AlphaType, the factors add light.
        const std::vector<std::string> tail = device.CallsFrom("SetSrcBlend(1)");
        // Must stop the test when the tail is short, because the next check reads six elements
        // from its start.
        ASSERT_GE(tail.size(), 6u);
        EXPECT_EQ(std::vector<std::string>(tail.begin(), tail.begin() + 6),
                  (std::vector<std::string>{"SetSrcBlend(1)", "SetDestBlend(1)", "SetFogEnable(0)",
                                            "SetZWriteEnable(0)", "SetCullMode(0)", "SetTexture(0,ray.png)"}));
        EXPECT_EQ(device.Count("Draw(4,4)"), size_t(CRayLayer::RAY_COUNT));
        layer->Release();
        layer.reset();
    }
}

TEST_F(RayLayerTest, NoIntensityEffectShrinksEveryRayToThePivot)
{
    // Both half sizes carry IE as a factor, so at 0 the four corners meet. XScale 3 shows that the
    // pivot itself is not scaled: x stays 0.25.
    StartRays({{"IntensityEffect", "0"}, {"XOffset", "0.25"}, {"YOffset", "0.75"}, {"XScale", "3"}});
    DrawFrame(5);
    for (const std::vector<Vertex>& ray : Rays())
        for (const Vertex& corner : ray) {
            EXPECT_FLOAT_EQ(corner.x, 0.25f);
            EXPECT_FLOAT_EQ(corner.y, 0.75f);
            EXPECT_FLOAT_EQ(corner.z, 0.0f);
        }
}

TEST_F(RayLayerTest, TheFixedCameraStaysSetAfterTheFrame)
{
    StartRays({});
    DrawFrame(3);
    EXPECT_TRUE(device.Called("SetCameraPosition(0,0,-10)"));
    EXPECT_TRUE(device.Called("SetFov(0.785398)"));
    // Read from the device's state after the frame, so a camera that was set and then put back
    // would fail here even though the calls above were recorded.
    EXPECT_FLOAT_EQ(device.cameraPosition.z, -10.0f);
    EXPECT_FLOAT_EQ(device.farPlane, 50.0f);
    EXPECT_EQ(device.calls.back(), "SetWorld()") << "the transforms are put back";
}
