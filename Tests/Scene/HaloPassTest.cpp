// The halo pass on the recording device under the fixed-step clock: the fade
// against the visibility the device reports, the fog it doubles and gives
// back, and billboards that face the camera at a size that follows the light.
#include "Scene/HaloPass.h"

#include "Scene/SceneFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr f32 FPS = 64.0f;               // a fade step of 9/64, exact in binary

class HaloPassTest : public SceneFixture {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        SetFixedStep(1, FPS);
        SetFrame(0);
        Look(Vector3(30, 40, -100), Vector3(0, 0, 0));
    }
    void TearDown() override
    {
        SetFixedStep(0, 0.0f);
        SetFrame(0);
        SceneFixture::TearDown();
    }

    void Look(const Vector3& from, const Vector3& at)
    {
        scene->cameraPosition = from;
        device.SetCameraPosition(Vector4(from.x, from.y, from.z, 0));
        device.SetCameraTarget(Vector4(at.x, at.y, at.z, 0));
        device.ApplyCamera();
    }
    CLight* AddHalo(const std::string& name, const Vector3& at, f32 size)
    {
        CLight* light = AddLight(name, at);
        light->size = size;
        scene->haloLights.push_back(light);
        return light;
    }
    // The pass at engine frame, its calls kept.
    void PassAt(i32 frame)
    {
        device.ClearCalls();
        SetFrame(frame);
        scene->DrawHalos(0);
    }
    f32 ViewDepth(const Vertex& v) const
    {
        const auto& m = device.view.m;
        return v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2] + m[3][2];
    }
};

f32 Length(f32 x, f32 y, f32 z)
{
    return std::sqrt(x * x + y * y + z * z);
}

TEST_F(HaloPassTest, FadesWithTheVisibilityTheDeviceFinds)
{
    struct Step {
        i32 frame;
        bool visible;
        i32 grey;                // the billboard's grey; -1: not drawn
    };
    const Step steps[] = {
        {0, true, 0x00},         // the fade starts from nothing
        {1, true, 0x23},         // 9/64 of the way
        {8, true, 0xFF},         // full, and held
        {10, false, 0xFF},       // hidden: fades out from where it was
        {11, false, 0xDB},
        {17, false, 0x03},
        {18, false, 0x00},       // still visible at the start of the pass
        {19, false, -1},         // faded out: not drawn
        {30, false, -1},
        {31, true, 0x00},        // back: fades in again from nothing
        {32, true, 0x23},
    };
    CLight* light = AddHalo("Feux01.Halo", Vector3(), 1);
    for (const Step& step : steps) {
        device.visible = step.visible;
        PassAt(step.frame);
        const std::string at = "frame " + std::to_string(step.frame);
        EXPECT_EQ(device.Count("IsPointVisible(0,0,0)"), 1u) << at;
        EXPECT_EQ(bool(light->fadeTarget), step.visible) << at;
        if (step.grey < 0) {
            EXPECT_FALSE(device.Called("Draw(")) << at;
            continue;
        }
        ASSERT_EQ(device.Count("Draw(4,4)"), 1u) << at;
        const u32 grey = u32(step.grey);
        for (const Vertex& v : device.drawnVertices.back())
            EXPECT_EQ(v.diffuse, grey | grey << 8 | grey << 16) << at;
    }
}

TEST_F(HaloPassTest, FogDoubledForTheHalosAndGivenBack)
{
    struct Case {
        const char* what;
        bool fog;
        std::vector<std::string> fogCalls;
    };
    const Case cases[] = {
        {"fog on", true, {"SetFog(2,20,200,0.25)", "SetFog(2,10,100,0.5)"}},
        {"fog off", false, {}},
    };
    AddHalo("Feux01.Halo", Vector3(), 1);
    for (const Case& c : cases) {
        device.fogEnabled = c.fog;
        device.fogMode = FOG_EXP2;
        device.fogStart = 10;
        device.fogEnd = 100;
        device.fogDensity = 0.5f;
        PassAt(0);
        std::vector<std::string> fogCalls;
        for (const std::string& call : device.calls)
            if (call.rfind("SetFog(", 0) == 0)
                fogCalls.push_back(call);
        EXPECT_EQ(fogCalls, c.fogCalls) << c.what;
        const std::vector<std::string> from = device.CallsFrom("Draw(");
        ASSERT_FALSE(from.empty()) << c.what;
        const std::vector<std::string> tail(from.end() - 3, from.end());
        EXPECT_EQ(tail, (std::vector<std::string>{"SetAlphaBlendEnable(0)", "SetZWriteEnable(1)", "SetCullMode(1)"}))
            << c.what;
        if (c.fog) {
            EXPECT_EQ(from[1], c.fogCalls[1]) << c.what;
        }
    }
}

TEST_F(HaloPassTest, BillboardsFaceTheCameraAtTheLightsSize)
{
    const Vector3 at(0, 0, 0);
    AddHalo("Small.Halo", at, 1);
    AddHalo("None.Halo", at, 0);   // nothing to draw, and no division by its size
    AddHalo("Large.Halo", at, 3);
    PassAt(0);
    EXPECT_EQ(device.Count("IsPointVisible("), 2u);
    ASSERT_EQ(device.drawnVertices.size(), 2u);

    const f32 distance = Length(30, 40, -100);
    const f32 sizes[2] = {1, 3};
    for (int h = 0; h < 2; ++h) {
        const std::vector<Vertex>& quad = device.drawnVertices[h];
        ASSERT_EQ(quad.size(), 4u);
        const std::string which = "size " + std::to_string(int(sizes[h]));
        // Corners 0 and 3 lie across the quad, 0.2 x sqrt(2) apart before scaling.
        const f32 diagonal = Length(quad[0].x - quad[3].x, quad[0].y - quad[3].y, quad[0].z - quad[3].z);
        EXPECT_NEAR(diagonal, 0.2f * std::sqrt(2.0f) * distance * 0.01f * sizes[h], 1e-4f) << which;
        f32 cx = 0, cy = 0, cz = 0;
        for (const Vertex& v : quad) {
            EXPECT_NEAR(ViewDepth(v), distance, 1e-3f) << which;   // square to the view
            cx += v.x / 4, cy += v.y / 4, cz += v.z / 4;
        }
        EXPECT_NEAR(Length(cx - at.x, cy - at.y, cz - at.z), 0, 1e-4f) << which;
        // Spun by (P - T).(P - pos) x 0.00001 / size, here |P|^2 x 0.00001 / size, in the view plane.
        const auto& m = device.view.m;
        const f32 dx = quad[0].x - cx, dy = quad[0].y - cy, dz = quad[0].z - cz;
        const f32 vx = dx * m[0][0] + dy * m[1][0] + dz * m[2][0], vy = dx * m[0][1] + dy * m[1][1] + dz * m[2][1];
        const f32 spin = std::fabs(std::atan2(vy, vx) - std::atan2(1.0f, 1.0f));
        EXPECT_NEAR(spin, distance * distance * 0.00001f / sizes[h], 1e-4f) << which;
    }
}

TEST_F(HaloPassTest, NothingWithoutHaloLights)
{
    AddLight("Omni01", Vector3());
    PassAt(0);
    EXPECT_TRUE(device.calls.empty());
}

}  // namespace
