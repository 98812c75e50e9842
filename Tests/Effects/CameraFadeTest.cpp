// The camera fade in a model layer on the recording device: its weight over
// the window, the target camera's frame rendered into its own target, the
// second pass it asks for, and what its Init refuses.
#include "Effects/Modifiers/CameraFade.h"
#include "Support/ModelLayerFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// At 8 frames a second the window covers frames 72 to 88, so frame 80 lies halfway through it and
// frames 8 and 100 lie outside.
const ParamList FADE = {{"StartTime", "9"}, {"LifeTime", "2"}, {"TargetCamera", "Camera02"}};

class CameraFadeTest : public ModelLayerTest {
protected:
    void SetUp() override
    {
        ModelLayerTest::SetUp();
        AddKind<CCameraFade>("CameraFade");
        // Large enough for the fade's target to get a side of 512, the number that FadePicture and
        // the expected calls below spell out.
        device.maxTextureWidth = 2048;
    }

    // Compares the recorded text of the bind, so a target with another side, such as 256, would
    // not count as a picture of the fade.
    static bool FadePicture(const std::string& bound)
    {
        return bound == "SetTexture(0,black.png)" || bound == "SetTexture(0,[target 512])";
    }
    // The alpha of the corners of each quad drawn with the fade's pictures.
    std::vector<u32> QuadAlphas() const
    {
        std::vector<u32> alphas;
        // Counts the draws of both kinds, also those that are not the fade's, because
        // drawnVertices is indexed by the draw's place among all of them.
        size_t draw = 0;
        std::string bound;
        for (const std::string& call : device.calls) {
            if (call.rfind("SetTexture(0,", 0) == 0)
                bound = call;
            // Tested before the counter moves on, so draw still points at this very call. The
            // first corner's top byte stands for the whole quad.
            if (call == "Draw(4,4)" && FadePicture(bound))
                alphas.push_back(device.drawnVertices[draw][0].diffuse >> 24);
            if (call.rfind("Draw(", 0) == 0 || call.rfind("DrawIndexed(", 0) == 0)
                ++draw;
        }
        return alphas;
    }
};

} // namespace

TEST_F(CameraFadeTest, TheOldViewsWeightRunsFromFullAtTheStartToNoneAtTheEnd)
{
    struct Step {
        i32 frame;       // 8 a second: the window is 9 s to 11 s
        u32 alpha;
    };
    // The weight falls in a straight line: at frame 80 one of the two seconds has gone, and 255 x
    // 0.5 = 127.5 truncates to 127. Frame 88 is the end itself and still draws both quads, with
    // alpha 0; from frame 89 on there is nothing to draw.
    const Step steps[] = {{72, 255}, {80, 127}, {88, 0}};
    Start({CreateOperation("CameraFade", "Cut", FADE)});
    for (const Step& step : steps) {
        SCOPED_TRACE("frame " + std::to_string(step.frame));
        DrawFrame(step.frame);
        EXPECT_EQ(QuadAlphas(), (std::vector<u32>{step.alpha, step.alpha})) << "the darkening and the picture";
    }
    DrawFrame(89);
    EXPECT_TRUE(QuadAlphas().empty()) << "the window has closed";
}

TEST_F(CameraFadeTest, EachFrameDarkensRendersTheTargetCameraIntoItsClearedTargetAndLaysItOver)
{
    Start({CreateOperation("CameraFade", "Cut", FADE)});
    // Kept before drawing, because the fade leaves the scene on its target camera and the check
    // near the end needs the earlier one to compare with.
    CCamera* first = Scene()->camera;
    DrawFrame(80);
    const std::vector<std::string> fade = device.CallsFrom("SetRenderTarget(-)");
    // The scene's own drawing between the two targets left out.
    std::vector<std::string> steps;
    // Follows the bound texture as QuadAlphas does, so a four-corner strip of the scene itself is
    // not taken for one of the fade's quads.
    std::string bound;
    for (const std::string& call : fade) {
        if (call.rfind("SetTexture(0,", 0) == 0)
            bound = call;
        if (call.rfind("SetRenderTarget(", 0) == 0 || call.rfind("Clear(", 0) == 0 ||
            (call.rfind("SetTexture(0,", 0) == 0 && FadePicture(call)) || (call == "Draw(4,4)" && FadePicture(bound)))
            steps.push_back(call);
    }
    // The target is drawn into and left again before it is bound as a texture, so it is never both
    // at once.
    EXPECT_EQ(steps, (std::vector<std::string>{"SetRenderTarget(-)", "SetTexture(0,black.png)", "Draw(4,4)",
                                               "SetRenderTarget([target 512])", "Clear(0)", "SetRenderTarget(-)",
                                               "SetTexture(0,[target 512])", "Draw(4,4)"}));
    EXPECT_EQ(Scene()->camera, Scene()->FindCamera("Camera02"));
    EXPECT_NE(Scene()->camera, first);
    // Frame 80 is 10 s at 8 a second, and the scene counts 30 frames a second: 10 x 30 = 300.
    EXPECT_EQ(Scene()->currentFrame, 300.0f) << "the frame the layer drew, 10 s in";
}

TEST_F(CameraFadeTest, TheOtherModifiersDrawAgainAfterItAndTheRequestOutlivesTheWindow)
{
    Start({CreateOperation("Recorder", "Glowish"), CreateOperation("CameraFade", "Cut", FADE)});
    // At 1 s the window has not opened, so there is one pass only. This frame has to be drawn
    // first, since the request stays once it is made.
    EXPECT_EQ(DrawFrame(8), (std::vector<std::string>{"before Glowish", "after Glowish"}));
    EXPECT_EQ(DrawFrame(80), (std::vector<std::string>{"before Glowish", "after Glowish", "after Glowish"}));
    // 12.5 s is past the window's end at 11 s, and the second pass is still there.
    EXPECT_EQ(DrawFrame(100), (std::vector<std::string>{"before Glowish", "after Glowish", "after Glowish"}));
}

TEST_F(CameraFadeTest, TwoFadesEachRenderTheirOwnPictureAndTheSecondPassSkipsBoth)
{
    Start({CreateOperation("CameraFade", "One", FADE), CreateOperation("Recorder", "Other"),
           CreateOperation("CameraFade", "Two", {{"StartTime", "9"}, {"LifeTime", "2"}, {"TargetCamera", "Camera01"}})});
    // Two fades ask for a second pass, yet the recorder draws again only once: the requests do not
    // add up.
    EXPECT_EQ(DrawFrame(80), (std::vector<std::string>{"before Other", "after Other", "after Other"}));
    // One render for each fade. A fade that also ran in the second pass would raise the count.
    EXPECT_EQ(device.Count("SetRenderTarget([target 512])"), 2u);
    EXPECT_EQ(device.Count("CreateRenderTarget(512,null,0)"), 0u) << "made at Init, not per frame";
}

TEST_F(CameraFadeTest, TheTargetsSideFollowsTheLargestTextureTheDeviceTakes)
{
    struct Case {
        u32         maxTexture;
        bool        lowQuality;
        const char* target;
    };
    // The side is 512 or the largest texture, whichever is smaller: 2048 gives 512, 256 gives 256.
    // Low quality does not lower it.
    const Case cases[] = {
        {2048, false, "CreateRenderTarget(512,null,0)"},
        {512, false, "CreateRenderTarget(512,null,0)"},
        {256, false, "CreateRenderTarget(256,null,0)"},
        {2048, true, "CreateRenderTarget(512,null,0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("largest texture " + std::to_string(c.maxTexture));
        // The limits must be set before Start, because the target is made while the layer
        // initialises.
        device.maxTextureWidth = c.maxTexture;
        device.lowQuality = c.lowQuality;
        // Several cases expect the same text, so a call left over from the case before would
        // satisfy the check.
        device.ClearCalls();
        Start({CreateOperation("CameraFade", "Cut", FADE)});
        EXPECT_TRUE(device.Called(c.target));
    }
}

TEST_F(CameraFadeTest, InitRefusesAFadeWithoutALengthOrATargetCamera)
{
    struct Case {
        ParamList   params;
        const char* error;
    };
    // Each case breaks one rule only, so the order of the two checks is left open. A missing, a
    // zero and a negative LifeTime share one message, and a missing StartTime is not what is
    // refused.
    const Case cases[] = {
        {{{"TargetCamera", "Camera02"}}, "CCameraFade : Must specify a LifeTime"},
        {{{"TargetCamera", "Camera02"}, {"LifeTime", "0"}}, "CCameraFade : Must specify a LifeTime"},
        {{{"TargetCamera", "Camera02"}, {"LifeTime", "-3"}}, "CCameraFade : Must specify a LifeTime"},
        {{{"LifeTime", "2"}}, "CCameraFade : Must specify a target camera"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(ErrorText([&] { Start({CreateOperation("CameraFade", "Cut", c.params)}); }), c.error);
    }
}

TEST_F(CameraFadeTest, ATargetCameraTheModelLacksStopsTheShowInTheFirstFrameOfTheWindow)
{
    // Start succeeds, so Init takes the name without looking it up; the search comes with the
    // first drawing inside the window. Without a StartTime that is already so at frame 1, 0.125 s
    // in.
    Start({CreateOperation("CameraFade", "Cut", {{"LifeTime", "2"}, {"TargetCamera", "Camera07"}})});
    EXPECT_EQ(ErrorText([&] { DrawFrame(1); }), "Could not find any camera named [Camera07]");
}
