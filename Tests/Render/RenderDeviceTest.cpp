/*
 * Exercises the parts of the render device that need no real backend, on a recording device that
 * logs calls by name and keeps the matrices it was given. The tests set device fields or push
 * state, clear the log where only later calls matter, and then compare the log or the stored
 * values. The camera tests call the view matrix function directly and compare its cells or
 * multiply points through it by hand.
 */
#include "Render/RenderDevice.h"
#include "Support/RecordingRenderDevice.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// With one value in every cell, reading any single element tells which matrix is in place.
Matrix4 Filled(f32 value)
{
    Matrix4 m;
    for (auto& row : m.m)
        for (f32& v : row)
            v = value;
    return m;
}

TEST(RenderDeviceTest, MaxTextureSizeFollowsLowQuality)
{
    CRecordingRenderDevice device;
    struct Case { u32 deviceMax; bool lowQuality; u32 expected; };
    // Low quality sets the size to 512 outright, even where the device's own maximum is 256;
    // without it the device's maximum comes back unchanged.
    const Case cases[] = {{256, true, 512}, {2048, true, 512}, {2048, false, 2048}, {256, false, 256}};
    for (const Case& c : cases) {
        device.maxTextureWidth = c.deviceMax;
        device.lowQuality = c.lowQuality;
        EXPECT_EQ(device.GetMaxTextureSize(), c.expected);
    }
}

TEST(RenderDeviceTest, PopTransformsRestoresProjectionFirst)
{
    CRecordingRenderDevice device;
    device.SetWorld(Filled(1));
    device.SetView(Filled(2));
    device.SetProjection(Filled(3));
    device.PushTransforms();
    device.SetWorld(Filled(7));
    device.SetView(Filled(8));
    device.SetProjection(Filled(9));
    device.ClearCalls();
    device.PopTransforms();
    EXPECT_EQ(device.calls, (std::vector<std::string>{"SetProjection()", "SetView()", "SetWorld()"}));
    EXPECT_EQ(device.world.m[2][3], 1);
    EXPECT_EQ(device.view.m[0][0], 2);
    EXPECT_EQ(device.projection.m[3][3], 3);
    device.ClearCalls();
    device.PopTransforms();                  // nothing left: nothing happens
    EXPECT_TRUE(device.calls.empty());
}

TEST(RenderDeviceTest, FontsAreSharedByExactName)
{
    CRecordingRenderDevice device;
    int made = 0;
    // The fonts are just the numbers 1 and 2 dressed as pointers, enough to compare but never to
    // dereference; made counts how often the device had to ask for a new one.
    device.makeFont = [&](const char*) { ++made; return reinterpret_cast<CFont*>(std::intptr_t(made)); };
    CFont* first = device.GetFont("font1.png");
    EXPECT_EQ(device.GetFont("font1.png"), first);
    EXPECT_NE(device.GetFont("FONT1.png"), first);
    EXPECT_EQ(made, 2);
    device.ReleaseFonts();
    EXPECT_EQ(device.Count("DeleteFont"), 2u);
}

TEST(RenderDeviceTest, StartCameraMovesOriginFiveAlongZ)
{
    const Matrix4 view = ComputeViewMatrix(Vector4(0, 0, -5, 0), Vector4(0, 0, 0, 0), 0);
    const Matrix4 expected = [] {
        Matrix4 m = Matrix4::Identity();
        m.m[3][2] = 5;
        return m;
    }();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(view.m[i][j], expected.m[i][j], 1e-6) << i << "," << j;
}

TEST(RenderDeviceTest, CameraLooksAlongItsDirection)
{
    // A point straight ahead of the camera lands on the +z axis of view space.
    struct Case { Vector4 position, target; f32 roll; };
    const Case cases[] = {
        {{0, 0, 0, 0}, {10, 0, 0, 0}, 0},
        {{1, 2, 3, 0}, {1, 7, 3.5f, 0}, 0},
        {{0, 0, 0, 0}, {0, 0, 4, 0}, 0.5f},
        {{2, 2, 2, 0}, {2, 2, 2, 0}, 0},     // no direction: defined, no NaN
    };
    for (const Case& c : cases) {
        const Matrix4 v = ComputeViewMatrix(c.position, c.target, c.roll);
        // The target goes through as a row vector with w 1, so the translation in the matrix's
        // last row is added to it.
        const f32 p[4] = {c.target.x, c.target.y, c.target.z, 1};
        f32 out[4] = {};
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                out[j] += p[k] * v.m[k][j];
        for (f32 value : out)
            EXPECT_FALSE(std::isnan(value));
        EXPECT_NEAR(out[0], 0, 1e-4);
        EXPECT_NEAR(out[1], 0, 1e-4);
        // Zero is allowed because a target at the camera's own position has no depth.
        EXPECT_GE(out[2], 0);
    }
}

TEST(RenderDeviceTest, DriverRecordsAndModeSort)
{
    CRecordingRenderDevice device;
    CDisplayDriver driver("display", "Primary Display Driver", nullptr);
    CDisplayDevice hal("Direct3D HAL", "Hardware", nullptr);
    hal.AddMode({1024, 768, 32, nullptr});
    hal.AddMode({640, 480, 16, nullptr});
    hal.AddMode({800, 600, 32, nullptr});
    hal.AddMode({640, 480, 32, nullptr});
    hal.SortModes();
    driver.AddDevice(hal);
    device.AddDriver(driver);
    ASSERT_EQ(device.GetDriverCount(), 1u);
    CDisplayDevice* found = device.GetDriver(0)->GetDevice(0);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->GetName(), "Direct3D HAL");
    // Of the two 640 modes the 16 bit one must come first, which is also the order they were added
    // in.
    const u32 widths[] = {640, 640, 800, 1024};
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(found->GetMode(i)->width, widths[i]);
    EXPECT_EQ(found->GetMode(0)->bitsPerPixel, 16u);
    EXPECT_EQ(found->GetMode(4), nullptr);
    EXPECT_EQ(device.GetDriver(1), nullptr);
}

} // namespace
