// The water text on the recording device under the fixed-step clock: its
// parameters, what Init loads, the two texture stages of a frame, and when
// each relief of the list is pressed into the water.
#include "Effects/Layers/WaterText.h"

#include "Support/EffectDevice.h"
#include "Support/ReliefPicture.h"
#include "Support/ShowDir.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

constexpr i32 SIDE = CWaterSurface::SIDE;

// A test starts the layer with StartWater, then reads either the recorded device calls or, through
// Imprints, the vertex heights. A dot's vertex is row times SIDE plus column: relief 1 has column
// 30, row 50, so vertex 50 * SIDE + 30.
class WaterTextTest : public EffectLayerTest {
protected:
    // Relief k has one dot, apart from the others.
    static i32 Dot(size_t k) { return i32(40 + 10 * k) * SIDE + i32(10 + 20 * k); }

    void SetUp() override
    {
        EffectLayerTest::SetUp();
        for (size_t k = 0; k < 3; ++k)
            dir.WriteFile("relief" + std::to_string(k) + ".png", SingleDotPng(SIDE, u32(10 + 20 * k), u32(40 + 10 * k)));
    }
    CLayer* StartWater(Params params)
    {
        params.insert(params.begin(), {{"TextureFile", "water.png"}, {"EnvMapFile", "env.png"}});
        return Start("WaterText", params);
    }
    // The frames first to last whose schedule imprinted a relief, and which.
    // The relief goes in at the end of the next frame's drawing and shows on
    // the frame after that, when its dot first stands high.
    std::vector<std::pair<i32, size_t>> Imprints(i32 firstFrame, i32 lastFrame)
    {
        std::vector<std::pair<i32, size_t>> found;
        // Two frames more are drawn because an imprint shows two frames late: one made on frame 1
        // is seen on frame 3 and noted as 3 - 2 = 1.
        for (i32 frame = firstFrame; frame <= lastFrame + 2; ++frame) {
            DrawFrame(frame);
            const std::vector<Vertex>& drawn = device.Buffer()->vertices;
            for (size_t k = 0; k < 3; ++k) {
                const bool now = drawn[size_t(Dot(k))].z > 0.45f;
                // Only the rise counts, so a dot that stays high for several frames is noted once.
                // The array outlives the call, which keeps a second call from noting a dot that
                // was already high.
                if (now && !high[k])
                    found.emplace_back(frame - 2, k);
                high[k] = now;
            }
        }
        return found;
    }

    CShowDir dir;
    bool high[3] = {};                          // each dot as last seen
};

} // namespace

TEST_F(WaterTextTest, RegistersWithoutANameWithItsFourParameters)
{
    CLayer* water = Make("WaterText");
    EXPECT_NE(dynamic_cast<CWaterText*>(water), nullptr);
    EXPECT_EQ(water->GetName(), "");
    EXPECT_EQ(water->GetParameter("UpdateInterval"), "10.00");
    water->SetParameter("UpdateInterval", "2.5");
    EXPECT_EQ(water->GetParameter("UpdateInterval"), "2.50");
    // The name is known, so the call returns true even though the value is refused.
    EXPECT_TRUE(water->SetParameter("UpdateInterval", "soon"));
    EXPECT_EQ(water->GetParameter("UpdateInterval"), "2.50") << "not a number leaves it";
    for (const char* name : {"TextureFile", "EnvMapFile", "TextMapList"}) {
        EXPECT_TRUE(water->SetParameter(name, "a.png, b.png"));
        EXPECT_EQ(water->GetParameter(name), "a.png, b.png");
    }
}

TEST_F(WaterTextTest, InitLoadsBothPicturesWithoutAlphaMapsAndEveryRelief)
{
    // The names are parted by a comma with two spaces and then by a tab alone, and both must
    // split. The reliefs leave no call on the device, as they are not loaded as textures.
    StartWater({{"TextMapList", "relief0.png,  relief1.png\trelief2.png"}});
    // 4096 vertices make a 64 x 64 grid, and 23814 is its 63 x 63 cells times six indices.
    EXPECT_EQ(device.calls, (std::vector<std::string>{"CreateVertexBuffer()", "VB.Create(0,4096,23814)", "VB.Lock()",
                                                      "VB.Unlock()", "CreateTexture()", "CreateTexture()",
                                                      "Load(water.png,)", "Load(env.png,)"}));
    device.ClearCalls();
    layer->Release();
    EXPECT_EQ(device.Count("DeleteTexture(1)"), 2u);
    EXPECT_EQ(device.Count("DeleteVertexBuffer(1)"), 1u);
    layer.reset();
    EXPECT_EQ(device.Count("DeleteVertexBuffer"), 1u) << "given back once";
}

TEST_F(WaterTextTest, AReliefThatCannotBeReadStopsInitWithItsError)
{
    Make("WaterText", {{"TextMapList", "relief0.png, missing.png"}});
    EXPECT_EQ(ErrorText([&] { layer->Init(); }), "PngLoad : Cannot open File [missing.png].");
}

TEST_F(WaterTextTest, AFrameAddsTheEnvironmentMapOnStageOneAndResetsIt)
{
    StartWater({{"TextMapList", "relief0.png"}});
    const size_t depth = device.transformStack.size();
    std::vector<std::string> stages;
    // Keeps the stage, texture and draw calls in their recorded order, because the reset of stage
    // 1 has to follow the draw. The camera calls below are checked for presence only.
    for (const std::string& call : DrawFrame(1))
        for (const char* prefix : {"SetColor", "SetAlpha", "SetTexture", "VB.Draw"})
            if (call.rfind(prefix, 0) == 0)
                stages.push_back(call);
    EXPECT_EQ(stages, (std::vector<std::string>{
                          "SetColorArg1(0,2)", "SetColorArg2(0,0)", "SetColorOp(0,1)", "SetAlphaOp(0,0)",
                          "SetColorArg1(1,2)", "SetColorArg2(1,1)", "SetColorOp(1,2)", "SetAlphaOp(1,0)",
                          "SetTexture(0,water.png)", "SetTexture(1,env.png)", "VB.Draw(3)",
                          "SetColorArg1(1,1)", "SetColorArg2(1,1)", "SetColorOp(1,0)", "SetAlphaOp(1,0)",
                          "SetTexture(0,water.png)", "SetTexture(1,-)"}))
        << "stage 1 left passing stage 0 on";
    for (const char* call : {"SetCameraPosition(0,0,13.9)", "SetCameraTarget(0,0,0)", "SetRoll(3.14159)",
                             "SetFov(1.4)", "SetNearPlane(1)", "SetFarPlane(70)", "ApplyCamera()", "SetCullMode(0)"})
        EXPECT_TRUE(device.Called(call)) << call;
    EXPECT_FALSE(device.Called("SetAlphaBlendEnable")) << "it draws with the blending left to it";
    EXPECT_EQ(device.transformStack.size(), depth) << "nothing pushed";
}

TEST_F(WaterTextTest, ThreeReliefsEveryTenSecondsThenTheFirstAgain)
{
    // At 0.125 s a frame, 10 s are 80 frames. Frame 81 is exactly 10 s after frame 1 and not yet
    // due, so the steps are 81 frames. Frame 244 is noted only because relief 0's dot has sunk
    // below the threshold in between.
    StartWater({{"TextMapList", "relief0.png, relief1.png, relief2.png"}, {"UpdateInterval", "10"}});
    // 0.125 s, then the first frames more than 10 s after the one before.
    EXPECT_EQ(Imprints(0, 250), (std::vector<std::pair<i32, size_t>>{{1, 0}, {82, 1}, {163, 2}, {244, 0}}));
}

TEST_F(WaterTextTest, AnIntervalLongerThanTheLayerGivesOneImprint)
{
    // Five seconds are 40 frames, 0 to 39. The first imprint does not wait for the interval, and
    // relief 1 would be due only after 100 s.
    StartWater({{"TextMapList", "relief0.png, relief1.png"}, {"UpdateInterval", "100"}, {"LifeTime", "5"}});
    EXPECT_EQ(Imprints(0, 39), (std::vector<std::pair<i32, size_t>>{{1, 0}}));
}

TEST_F(WaterTextTest, AnUpdatedIntervalSpacesTheFollowingImprints)
{
    StartWater({{"TextMapList", "relief0.png, relief1.png"}, {"UpdateInterval", "10"}});
    EXPECT_EQ(Imprints(0, 1), (std::vector<std::pair<i32, size_t>>{{1, 0}}));
    // The new interval counts from the last imprint: 2 s are 16 frames, frame 17 is exactly that
    // far from frame 1, and frame 18 is the first beyond it.
    layer->SetParameter("UpdateInterval", "2");
    EXPECT_EQ(Imprints(4, 20), (std::vector<std::pair<i32, size_t>>{{18, 1}})) << "2 s after the first";
}

TEST_F(WaterTextTest, AnEmptyListPressesNothingIn)
{
    for (const char* list : {"", " , ,\t"}) {
        SCOPED_TRACE(std::string("[") + list + "]");
        if (layer)
            layer->Release();
        // With an interval of 0 the schedule keeps coming due, so the empty list is met on many
        // frames and not just once.
        StartWater({{"TextMapList", list}, {"UpdateInterval", "0"}});
        for (i32 frame = 0; frame < 24; ++frame) {
            DrawFrame(frame);
            ASSERT_TRUE(device.Called("VB.Draw(3)"));
            for (const Vertex& vertex : device.Buffer()->vertices)
                ASSERT_EQ(vertex.z, 0.0f);
        }
    }
}
