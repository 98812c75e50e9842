/*
 * Runs the animated picture layer on a device that records its calls, and judges it by the
 * pictures bound and the vertices drawn in single frames. Frames are 0.125 s apart and the usual
 * list is a, b, c at 0.25 s each, so a picture stays for three frames when they are drawn in turn.
 * Effect 0 selects the frames routine, which fades the picture itself, and Effect 1 the dissolve,
 * which lays the picture just left over the new one during the fall. An interval runs from the
 * frame that made the last change, so the dissolve tests draw the frames in sequence before they
 * look at one.
 */
#include "Effects/Layers/AnimGFXLayer.h"

#include "Support/EffectDevice.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

class AnimGFXLayerTest : public EffectLayerTest {
protected:
    CLayer* StartAnim(Params params)
    {
        // Both defaults go in front, so a test's own parameters are applied after them. The list
        // mixes a space and a tab after its commas, which must not become part of a file name.
        params.insert(params.begin(), {"Texture", "a.png, b.png,\tc.png"});
        params.insert(params.begin(), {"SpeedAnim", "0.25"});
        return Start("AnimGFXLayer", params);
    }
    // The pictures bound in one frame, in order.
    std::vector<std::string> Bound(i32 frame)
    {
        std::vector<std::string> bound;
        for (const std::string& call : DrawFrame(frame))
            if (call.rfind("SetTexture(0,", 0) == 0)
                bound.push_back(call.substr(13, call.size() - 14));
        return bound;
    }
};

} // namespace

TEST_F(AnimGFXLayerTest, RegistersWithADefaultNameAndItsParameters)
{
    CLayer* anim = Make("AnimGFXLayer");
    EXPECT_NE(dynamic_cast<CAnimGFXLayer*>(anim), nullptr);
    // The default name ends in upper-case hexadecimal digits between brackets; their value differs
    // from layer to layer, so only the pattern is compared.
    EXPECT_TRUE(std::regex_match(anim->GetName(), std::regex(R"(Anim Gfx Layer \[[0-9A-F]+\])"))) << anim->GetName();
    for (const char* name : {"Effect", "AlphaType", "AlphaTexture", "Texture", "XOffset", "YOffset", "XOffsetStart",
                             "YOffsetStart", "XOffsetEnd", "YOffsetEnd", "XScaleStart", "YScaleStart", "XScaleEnd",
                             "YScaleEnd", "XScale", "YScale", "SpeedAnim", "Scintille"})
        EXPECT_NO_THROW(anim->SetParameter(name, "1")) << name;
    EXPECT_EQ(anim->GetParameter("Effect"), "1");
}

TEST_F(AnimGFXLayerTest, LoadsEachPictureWithItsAlphaMap)
{
    // Pictures and alpha maps are paired by their position in the two lists, and each pair gets a
    // texture of its own, deleted once at Release.
    StartAnim({{"AlphaTexture", "a.alpha.png, b.alpha.png, c.alpha.png"}});
    EXPECT_EQ(device.calls, (std::vector<std::string>{"CreateTexture()", "Load(a.png,a.alpha.png)", "CreateTexture()",
                                                      "Load(b.png,b.alpha.png)", "CreateTexture()",
                                                      "Load(c.png,c.alpha.png)"}));
    layer->Release();
    EXPECT_EQ(device.Count("DeleteTexture(1)"), 3u);
    layer.reset();
}

TEST_F(AnimGFXLayerTest, AShortAlphaListLeavesTheLastPicturesWithoutAlphaMap)
{
    StartAnim({{"AlphaTexture", "a.alpha.png"}});
    EXPECT_TRUE(device.Called("Load(a.png,a.alpha.png)"));
    EXPECT_TRUE(device.Called("Load(b.png,)"));
    EXPECT_TRUE(device.Called("Load(c.png,)"));
}

TEST_F(AnimGFXLayerTest, ThePictureChangesStrictlyAfterEachInterval)
{
    StartAnim({{"StableTime", "10"}});
    std::vector<std::string> shown;
    // The first change comes at frame 3, 0.375 s, and the interval then starts anew from there:
    // frame 5 is exactly 0.25 s later and keeps b, frame 6 goes on to c. Steps counted from a
    // fixed grid of 0.25 s would have changed at frame 5 already.
    for (i32 frame = 0; frame < 10; ++frame) {
        const std::vector<std::string> bound = Bound(frame);
        ASSERT_EQ(bound.size(), 1u);
        shown.push_back(bound[0]);
    }
    // Frames are 0.125 s apart: 0.25 s after a change is not yet more than 0.25 s.
    EXPECT_EQ(shown, (std::vector<std::string>{"a.png", "a.png", "a.png", "b.png", "b.png", "b.png", "c.png", "c.png",
                                               "c.png", "a.png"}));
}

TEST_F(AnimGFXLayerTest, FramesRoutineFlickersWhileStableAndDrawsTheStateCalls)
{
    StartAnim({{"StableTime", "20"}, {"Scintille", "10"}});
    // The whole frame in order: the state set before the draw matters as much as the calls after
    // it that put lighting, blending and the transforms back for whatever is drawn next.
    const std::vector<std::string> expected = {
        "SetOrtho(1,1,1,-1)", "SetLighting(0)", "SetAlphaBlendEnable(1)", "SetZEnable(0)", "SetAlphaOp(0,2)",
        "SetAlphaArg1(0,1)", "SetAlphaArg2(0,2)", "SetSrcBlend(4)", "SetDestBlend(5)", "SetTexture(0,a.png)",
        "Draw(4,4)", "SetAlphaOp(0,0)", "SetLighting(0)", "SetAlphaBlendEnable(0)", "SetProjection()", "SetView()",
        "SetWorld()"};
    EXPECT_EQ(DrawFrame(1), expected);
    // Scintille 10 lets the alpha drop by at most 10 from 255, hence 245. The last frame is at
    // 12.375 s, well inside the 20 s of stable time.
    for (i32 frame = 2; frame < 100; ++frame) {
        DrawFrame(frame);
        ASSERT_GE(AlphaOf(LastDraw()[0]), 245u);
    }
}

TEST_F(AnimGFXLayerTest, FramesRoutineRisesOnTheFirstPictureAndFadesTheLastOut)
{
    StartAnim({{"RisingTime", "1"}, {"StableTime", "1"}, {"FallingTime", "1"}, {"XScaleStart", "1"},
               {"XOffsetEnd", "0.4"}});
    // Half a second into the rise the intensity is 0.5: the alpha is 127.5 cut to 127, and half of
    // XScaleStart is added to the scale, 1.5 times the corner's 0.5.
    EXPECT_EQ(Bound(4), std::vector<std::string>{"a.png"});
    EXPECT_EQ(AlphaOf(LastDraw()[0]), 127u);
    EXPECT_FLOAT_EQ(LastDraw()[0].x, 1.5f * 0.5f);
    EXPECT_EQ(Bound(12), std::vector<std::string>{"b.png"});
    EXPECT_EQ(Bound(20), std::vector<std::string>{"c.png"});   // I = 0.5, falling
    EXPECT_EQ(AlphaOf(LastDraw()[0]), 127u);
    // At 2.5 s the fall is half done, so the offset is 0.4 * (0.5 - 1) = -0.2 and the corner lies
    // at 0.3.
    EXPECT_FLOAT_EQ(LastDraw()[0].x, 0.5f - 0.2f);
}

TEST_F(AnimGFXLayerTest, ScaleAndOffsetActTwice)
{
    StartAnim({{"StableTime", "10"}, {"XScale", "0.5"}, {"XOffset", "0.1"}});
    DrawFrame(1);
    // Scale then offset, and both once more: 0.5 * 0.5 + 0.1 = 0.35, then 0.35 * 0.5 + 0.1 =
    // 0.275. A single pass would stop at 0.35.
    EXPECT_FLOAT_EQ(LastDraw()[0].x, (0.5f * 0.5f + 0.1f) * 0.5f + 0.1f);
}

TEST_F(AnimGFXLayerTest, DissolveKeepsAnimatingWhileFallingAndLaysTheLeftPictureOver)
{
    StartAnim({{"Effect", "1"}, {"StableTime", "1"}, {"FallingTime", "2"}, {"YOffsetEnd", "1"}});
    // Drawn one by one so that the changes fall on frames 3, 6 and 9. Frame 8 is exactly 1 s and
    // still counts as stable.
    for (i32 frame = 0; frame <= 8; ++frame)
        EXPECT_EQ(Bound(frame).size(), 1u) << "no overlay before the fall";

    // 1.125 s: the fall has begun, c was left just now for a.
    EXPECT_EQ(Bound(9), (std::vector<std::string>{"a.png", "c.png"}));
    ASSERT_EQ(device.drawnVertices.size(), 2u);
    EXPECT_EQ(device.drawnVertices[0][0].diffuse, 0xFFFFFFFFu) << "the picture itself does not fade";
    // An overlay starts at 80 %: 0.8 * 255 = 204.
    EXPECT_EQ(AlphaOf(device.drawnVertices[1][0]), 204u);
    // The intensity is 0.9375, so YOffsetEnd 1 shifts the corner by -0.0625. Picture and overlay
    // must move together, or the dissolve would show two displaced images.
    const f32 slide = (2.0f - 0.125f) / 2.0f - 1.0f;
    EXPECT_FLOAT_EQ(device.drawnVertices[0][0].y, -0.5f + slide);
    EXPECT_FLOAT_EQ(device.drawnVertices[1][0].y, -0.5f + slide);

    // Half a period later the overlay is at half of 80 %; the pictures left
    // earlier have faded out and are not drawn.
    EXPECT_EQ(Bound(10), (std::vector<std::string>{"a.png", "c.png"}));
    EXPECT_EQ(AlphaOf(device.drawnVertices[1][0]), 102u);
    // A full interval after the change the overlay has reached zero and is left out, but a still
    // stands, as 0.25 s is not yet more than 0.25 s. Frame 12 brings b, with a as the new overlay.
    EXPECT_EQ(Bound(11), (std::vector<std::string>{"a.png"}));
    EXPECT_EQ(Bound(12), (std::vector<std::string>{"b.png", "a.png"}));
}

TEST_F(AnimGFXLayerTest, DissolveWithAlphaTypeOneDimsTheOverlayByItsMaterial)
{
    StartAnim({{"Effect", "1"}, {"AlphaType", "1"}, {"StableTime", "1"}, {"FallingTime", "2"}});
    for (i32 frame = 0; frame <= 9; ++frame)
        DrawFrame(frame);
    DrawFrame(10);
    // Frame 10 is 1.25 s, so the intensity is 0.875. The overlay, left half an interval ago, gets
    // 0.5 * 0.875 * 0.8 = 0.35.
    const f32 intensity = (3.0f - 1.25f) / 2.0f;
    const std::vector<std::string> materials = [&] {
        std::vector<std::string> m;
        for (const std::string& call : device.calls)
            if (call.rfind("SetMaterial(", 0) == 0)
                m.push_back(call);
        return m;
    }();
    ASSERT_EQ(materials.size(), 2u);
    EXPECT_EQ(materials[0].substr(0, 19), "SetMaterial(0.875,0");
    std::ostringstream overlay;
    // Written through a stream to get the same digits as the recorded call; the comma at the end
    // keeps 0.35 from matching a longer number.
    overlay << "SetMaterial(" << 0.5f * intensity * 0.8f << ",";
    EXPECT_EQ(materials[1].substr(0, overlay.str().size()), overlay.str());
    // With AlphaType 1 the fading is carried by the material, so the overlay's vertices keep an
    // alpha of 0.
    EXPECT_EQ(device.drawnVertices[1][0].diffuse, 0x00FFFFFFu);
}

TEST_F(AnimGFXLayerTest, EffectOutsideTheRoutinesKeepsTheOneInUse)
{
    StartAnim({{"Effect", "1"}, {"StableTime", "1"}, {"FallingTime", "2"}});
    // A number without a routine is stored and read back, yet the routine in use stays. Text that
    // is no number is not even stored, so "5" remains.
    layer->SetParameter("Effect", "5");
    EXPECT_EQ(layer->GetParameter("Effect"), "5");
    layer->SetParameter("Effect", "not a number");
    EXPECT_EQ(layer->GetParameter("Effect"), "5");
    for (i32 frame = 0; frame <= 9; ++frame)
        DrawFrame(frame);
    EXPECT_EQ(device.drawnVertices[0][0].diffuse, 0xFFFFFFFFu) << "still the dissolve";
    EXPECT_EQ(device.drawnVertices.size(), 2u);

    // Hexadecimal text is read as a number too, and the switch takes effect in the very next
    // frame.
    layer->SetParameter("Effect", "0x0");
    DrawFrame(10);
    EXPECT_EQ(device.drawnVertices.size(), 1u);
    EXPECT_LT(AlphaOf(LastDraw()[0]), 255u) << "the frames routine fades";
}

TEST_F(AnimGFXLayerTest, NoPicturesDrawNothing)
{
    // A list of separators alone must count as empty, just like no text at all.
    for (const char* list : {"", " , ,\t"}) {
        SCOPED_TRACE(std::string("[") + list + "]");
        for (const char* effect : {"0", "1"}) {
            if (layer)
                layer->Release();
            device.ClearCalls();
            // SpeedAnim 0 makes a step due at every frame, so a cycle over no pictures is tried as
            // often as possible. Frames 0 to 16 cover the whole 2 s, stable and falling.
            Start("AnimGFXLayer", {{"Texture", list}, {"Effect", effect}, {"StableTime", "1"}, {"FallingTime", "1"},
                                   {"SpeedAnim", "0"}});
            EXPECT_FALSE(device.Called("CreateTexture"));
            for (i32 frame = 0; frame <= 16; ++frame)
                DrawFrame(frame);
            EXPECT_FALSE(device.Called("Draw"));
        }
    }
}

TEST_F(AnimGFXLayerTest, SpeedAnimZeroStepsEveryFrameWithoutOverlay)
{
    Start("AnimGFXLayer", {{"Texture", "a.png,b.png"}, {"Effect", "1"}, {"SpeedAnim", "0"}, {"StableTime", "1"},
                           {"FallingTime", "2"}});
    std::vector<std::string> shown;
    // Two pictures alternate, so odd frames show b and even ones a. Frames 9 to 12 lie in the
    // fall, and even there a fade of no length must leave just one picture bound.
    for (i32 frame = 1; frame <= 12; ++frame) {
        const std::vector<std::string> bound = Bound(frame);
        ASSERT_EQ(bound.size(), 1u) << frame;
        shown.push_back(bound[0]);
    }
    EXPECT_EQ(shown[0], "b.png");
    EXPECT_EQ(shown[1], "a.png");
    EXPECT_EQ(shown[11], "a.png");
}

TEST_F(AnimGFXLayerTest, AFirstFrameAlreadyStableStartsOnTheFirstPicture)
{
    StartAnim({{"StableTime", "10"}, {"StartTime", "0"}});
    // The first interval counts from the start time and not from the first drawn frame: frame 3 is
    // 0.375 s after the start and changes, though only 0.125 s after frame 2.
    EXPECT_EQ(Bound(2), std::vector<std::string>{"a.png"});
    EXPECT_EQ(Bound(3), std::vector<std::string>{"b.png"});
}
