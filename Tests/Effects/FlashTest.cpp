/*
 * Checks the flash layer on a recording device that keeps each device call as text and each drawn
 * quad as vertices. A test starts a layer with script parameters, draws chosen frames and compares
 * the calls of that frame with the expected ones. Time runs at 8 frames a second, so the expected
 * brightness follows from the frame number and the rising, stable and falling times.
 */
#include "Effects/Layers/Flash.h"

#include "Support/EffectDevice.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

class FlashTest : public EffectLayerTest {};

} // namespace

TEST_F(FlashTest, RegistersWithADefaultNameAndOnlyTheTimingParameters)
{
    CLayer* flash = Make("Flash");
    EXPECT_NE(dynamic_cast<CFlash*>(flash), nullptr);
    EXPECT_TRUE(std::regex_match(flash->GetName(), std::regex(R"(Flash Layer \[[0-9A-F]+\])"))) << flash->GetName();
    for (const char* name : {"StartTime", "LifeTime", "RisingTime", "StableTime", "FallingTime"})
        EXPECT_NO_THROW(flash->SetParameter(name, "1")) << name;
    EXPECT_THROW(flash->SetParameter("Texture", "red.png"), CUserException);
    ClearErrorForTest();
}

TEST_F(FlashTest, LoadsTheWhitePictureWithoutAlphaMap)
{
    Start("Flash");
    EXPECT_EQ(device.calls, (std::vector<std::string>{"CreateTexture()", "Load(white.NoDither.jpg,)"}));
    layer->Release();
    EXPECT_TRUE(device.Called("DeleteTexture(1)"));
    layer.reset();
}

TEST_F(FlashTest, AddsALitWhiteQuadAsBrightAsTheEnvelope)
{
    Start("Flash", {{"RisingTime", "1"}, {"StableTime", "1"}, {"FallingTime", "1"}});
    // Rise, stable part and fall last 1 s each. Frame 4 is 0.5 s and half risen, frame 12 is 1.5 s
    // and stable, and frame 22 is 2.75 s, a quarter of the fall from its end.
    const struct {
        i32 frame;
        const char* material;
    } cases[] = {
        {0, "SetMaterial(0,0,0,0,0,0,0,0,0,0,0,0)"},
        {4, "SetMaterial(0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0,0,0)"},
        {12, "SetMaterial(1,1,1,1,1,1,1,1,1,0,0,0)"},
        {22, "SetMaterial(0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25,0,0,0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        // The whole list is compared, so an extra, absent or reordered state call fails too. Only
        // the material differs from frame to frame.
        const std::vector<std::string> expected = {
            "SetOrtho(1,1,1,-1)", "SetColorOp(0,1)", "SetColorArg1(0,0)", "SetColorArg2(0,2)",
            "SetAlphaOp(0,1)", "SetAlphaArg1(0,1)", "SetAlphaArg2(0,2)", "SetMipFilter(0,0)",
            "SetLighting(1)", "SetAlphaBlendEnable(1)", "SetZEnable(0)", "SetFogEnable(0)",
            "SetSrcBlend(1)", "SetDestBlend(1)", "SetTexture(0,white.NoDither.jpg)", c.material, "Draw(4,4)",
            // The stage's alpha operation stays as the flash set it.
            "SetLighting(0)", "SetAlphaBlendEnable(0)", "SetProjection()", "SetView()", "SetWorld()"};
        EXPECT_EQ(DrawFrame(c.frame), expected);
        EXPECT_TRUE(device.transformStack.empty());
    }
    const std::vector<Vertex> quad = LastDraw();
    ASSERT_EQ(quad.size(), 4u);
    const f32 corners[4][4] = {{0.5f, -0.5f, 0.002f, 0.998f}, {0.5f, 0.5f, 0.002f, 0.002f},
                               {-0.5f, -0.5f, 0.998f, 0.998f}, {-0.5f, 0.5f, 0.998f, 0.002f}};
    for (int i = 0; i < 4; ++i) {
        // The vertex colour is the same at every level, as the material carries the brightness.
        EXPECT_EQ(quad[i].diffuse, 0x7FFFFFFFu);
        EXPECT_EQ(quad[i].x, corners[i][0]);
        EXPECT_EQ(quad[i].y, corners[i][1]);
        EXPECT_EQ(quad[i].tu, corners[i][2]);
        EXPECT_EQ(quad[i].tv, corners[i][3]);
    }
}

TEST_F(FlashTest, NoStableTimeRisesToWhiteAndFallsAtOnce)
{
    // The rise ends at frame 8 and the fall at frame 16, so frame 12 is half-way down.
    Start("Flash", {{"RisingTime", "1"}, {"StableTime", "0"}, {"FallingTime", "1"}});
    DrawFrame(8);
    EXPECT_TRUE(device.Called("SetMaterial(1,1,1,1,1,1,1,1,1,0,0,0)"));
    DrawFrame(12);
    EXPECT_TRUE(device.Called("SetMaterial(0.5,0.5,0.5,"));
    DrawFrame(17);
    EXPECT_TRUE(device.calls.empty()) << "the window has closed";
}
