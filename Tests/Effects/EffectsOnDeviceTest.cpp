// The picture layers on the Direct3D 7 device over the recording DirectX
// stand-in: real picture files, the texture cache and a device vertex buffer.
#include "Effects/Layers/AnimGFXLayer.h"
#include "Effects/Layers/GFXLayer.h"
#include "Foundation/Random.h"
#include "Foundation/TimeBase.h"
#include "Script/LayerFactory.h"
#include "Support/D3DTestDevice.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Plays whole lives of layers and checks that afterwards the backend holds as many objects and
// surfaces as before.
class EffectsOnDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Eight frames make a second, so frame 24 is 3 s. The time base is global, which is why
        // TearDown puts it back.
        SetFixedStep(1, 8.0f);
        SetFrame(0);
        SRand(1);
        for (const char* name : {"pic.png", "a.png", "b.png", "c.png"})
            test.WritePng(name, 8, 8, [](u32 x, u32 y) { return (x * 32) << 16 | (y * 32) << 8; });
        for (const char* name : {"pic.alpha.png", "a.alpha.png"})
            test.WritePng(name, 8, 8, [](u32 x, u32) { return x * 0x202020; });
        test.Device().BeginScene();
        // Counted once the device is up and the scene begun, so that only what a layer makes can
        // change the numbers.
        objectsBefore = test.Backend().LiveObjectCount();
        surfacesBefore = test.Backend().LiveSurfaceCount();
    }
    void TearDown() override
    {
        SetFixedStep(0, 0.0f);
        SetFrame(0);
    }

    // Made, set, initialised, drawn over its whole life, released and deleted.
    void PlayThrough(const std::string& type, const std::vector<std::pair<std::string, std::string>>& params,
                     i32 frames)
    {
        std::unique_ptr<CLayer> layer(CLayerFactory::CreateLayer(type, &test.Device(), nullptr));
        for (const auto& [name, value] : params)
            layer->SetParameter(name, value);
        layer->Init();
        // The last frame is included, so 24 frames mean 25 drawings, from 0 s to 3 s.
        for (i32 frame = 0; frame <= frames; ++frame) {
            SetFrame(frame);
            layer->RenderIfActive();
        }
        // Release comes first, while the layer still exists; the counts below are read only after
        // it is deleted too.
        layer->Release();
        layer.reset();
        // The device keeps the texture bound last until something else is bound.
        test.Device().SetTexture(0, nullptr);
        EXPECT_TRUE(test.Device().transformStack.empty());
        EXPECT_EQ(test.Backend().LiveSurfaceCount(), surfacesBefore) << "every texture returned";
        EXPECT_EQ(test.Backend().LiveObjectCount(), objectsBefore) << "and every buffer";
    }

    CD3DTestDevice test;
    u32 objectsBefore = 0;
    u32 surfacesBefore = 0;
};

} // namespace

TEST_F(EffectsOnDeviceTest, ExplodingPictureDrawsItsGridFromADeviceBuffer)
{
    PlayThrough("GFXLayer",
                {{"Effect", "2"}, {"AlphaType", "1"}, {"Texture", "pic.png"}, {"AlphaTexture", "pic.alpha.png"},
                 {"StableTime", "1"}, {"FallingTime", "2"}},
                24);
    const std::vector<DxCall> draws = test.Backend().CallsOf("DrawIndexedPrimitiveVB");
    // 1 s stable and 2 s falling make 24 frames, and both ends draw, with one call each.
    ASSERT_EQ(draws.size(), 25u);
    for (const DxCall& draw : draws) {
        EXPECT_EQ(draw.args[0], u64(D3DPT_TRIANGLELIST));
        // The fourth argument is the number of vertices: the whole grid goes out in a single call.
        EXPECT_EQ(draw.args[3], u64(CGFXLayer::GRID_VERTICES));
        EXPECT_EQ(draw.result, D3D_OK) << draw.Text();
    }
}

TEST_F(EffectsOnDeviceTest, FadingPictureDrawsOneQuadAFrame)
{
    PlayThrough("GFXLayer", {{"Texture", "pic.png"}, {"RisingTime", "1"}, {"StableTime", "1"}, {"FallingTime", "1"}},
                24);
    const std::vector<DxCall> draws = test.Backend().CallsOf("DrawPrimitive");
    // Rising, stable and falling take 1 s each. Even the first and last frames, at the dark ends
    // of the envelope, send their quad.
    ASSERT_EQ(draws.size(), 25u);
    for (const DxCall& draw : draws) {
        EXPECT_EQ(draw.args[0], u64(D3DPT_TRIANGLESTRIP));
        EXPECT_EQ(draw.args[3], 4u);
        EXPECT_EQ(draw.result, D3D_OK) << draw.Text();
    }
}

TEST_F(EffectsOnDeviceTest, AnimationWithAShortAlphaListLoadsAndDissolves)
{
    // Three pictures but one alpha picture: b.png and c.png have no partner in the list, and
    // loading must cope with that.
    PlayThrough("AnimGFXLayer",
                {{"Effect", "1"}, {"Texture", "a.png, b.png, c.png"}, {"AlphaTexture", "a.alpha.png"},
                 {"SpeedAnim", "0.25"}, {"StableTime", "1"}, {"FallingTime", "2"}},
                24);
    // One picture a frame would give exactly 25 draws over frames 0 to 24, so a higher count means
    // that some frames drew a second one.
    EXPECT_GT(test.Backend().CountOf("DrawPrimitive"), 25u) << "the dissolve lays pictures over";
}
