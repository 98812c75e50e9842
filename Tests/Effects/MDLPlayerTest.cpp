// The model layer as the host of its modifiers, with recording modifiers on
// the sample scene: the frame's order, the second pass, the nested
// operations, expiry, the clocks, the animation frame and the camera.
#include "Support/ModelLayerFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Events = std::vector<std::string>;

// An empty name makes an unnamed modifier, which the expiry test needs; such a recorder is told
// apart by its Tag parameter instead. With insertBottom the modifier goes to the front of the list
// rather than to its end.
LayerOperation MakeRecorder(const std::string& name, const ParamList& params = {}, bool insertBottom = false)
{
    return CreateOperation("Recorder", name, params, insertBottom);
}

class MDLPlayerTest : public ModelLayerTest {};

} // namespace

TEST_F(MDLPlayerTest, BeforeInListOrderThenTheModelThenAfterInReverse)
{
    Start({MakeRecorder("A"), MakeRecorder("B"), MakeRecorder("C")});
    // Two frames are needed to tell old from new. At 8 frames a second B notes 0 before and 0
    // after in frame 0, then in frame 8 still 0 before and 30 after.
    DrawFrame(0);
    EXPECT_EQ(DrawFrame(8), (Events{"before A", "before B", "before C", "after C", "after B", "after A"}));
    // Before sees the model of the frame before, after sees this frame's: 1 s is frame 30.
    EXPECT_EQ(Recorder("B")->sceneFrames, (std::vector<f32>{0.0f, 0.0f, 0.0f, 30.0f}));
}

TEST_F(MDLPlayerTest, EachFrameSetsThePlanesTheCameraAndTheDepthTestFirst)
{
    Start({}, {{"NearPlane", "2"}, {"FarPlane", "600"}});
    DrawFrame(0);
    Events first;
    // Matches by prefix and keeps just the first four hits, so other calls may stand between them
    // and later repeats do not count.
    for (const std::string& call : device.calls)
        for (const char* name : {"SetNearPlane", "SetFarPlane", "ApplyCamera", "SetZEnable"})
            if (call.rfind(name, 0) == 0 && first.size() < 4)
                first.push_back(call);
    EXPECT_EQ(first, (Events{"SetNearPlane(2)", "SetFarPlane(600)", "ApplyCamera()", "SetZEnable(1)"}));
}

TEST_F(MDLPlayerTest, ASecondPassRunsEveryModifierOnceMoreButTheOneThatAsked)
{
    // The second pass consists of AfterDraw calls alone, in list order and without B, which asked
    // for it. B's window of 1 s is over at frame 16 (2 s), but being named it stays in the list.
    Start({MakeRecorder("A"), MakeRecorder("B", {{"AskSecondPass", "1"}, {"LifeTime", "1"}}), MakeRecorder("C")});
    EXPECT_EQ(DrawFrame(0), (Events{"before A", "before B", "before C", "after C", "after B", "after A",
                                    "after A", "after C"}));
    // The request stays set after the asker's window: the others still draw twice.
    EXPECT_EQ(DrawFrame(16), (Events{"before A", "before C", "after C", "after A", "after A", "after C"}));
}

TEST_F(MDLPlayerTest, InsertBottomPutsANewModifierFirstAndMoveRelinksIt)
{
    // Bottom is the front of the list and Top its end. The bottom modifier therefore gets its
    // BeforeDraw first and its AfterDraw last, as the frame at the end shows.
    Start({MakeRecorder("A"), MakeRecorder("B"), MakeRecorder("C", {}, true)});
    EXPECT_EQ(ListOrder(), (Events{"C", "A", "B"}));
    Update({}, {UpdateOperation("A", {}, MoveTarget::Top)}, 1);
    EXPECT_EQ(ListOrder(), (Events{"C", "B", "A"}));
    Update({}, {UpdateOperation("B", {}, MoveTarget::Bottom)}, 2);
    EXPECT_EQ(ListOrder(), (Events{"B", "C", "A"}));
    EXPECT_EQ(DrawFrame(3), (Events{"before B", "before C", "before A", "after A", "after C", "after B"}));
}

TEST_F(MDLPlayerTest, UpdateSetsTheFirstOfTheNameAndRestartsItsClock)
{
    Start({MakeRecorder("Twin", {{"Tag", "first"}}), MakeRecorder("Twin", {{"Tag", "second"}})});
    // Frame 8 is 1 s, so the restart moves the first twin's clock start to 1. StartTime moves its
    // window separately, and the second twin must keep zero for both.
    Update({}, {UpdateOperation("Twin", {{"StartTime", "3"}}, MoveTarget::None, true)}, 8);
    const std::vector<CModifier*> list = layer->GetModifiers();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->GetWindowStart(), 3.0f);
    EXPECT_EQ(list[0]->GetClockStart(), 1.0f);
    EXPECT_EQ(list[1]->GetWindowStart(), 0.0f);
    EXPECT_EQ(list[1]->GetClockStart(), 0.0f);
}

TEST_F(MDLPlayerTest, AnUpdateOfAnUnknownNameStopsTheShowWithItsName)
{
    Start({MakeRecorder("A")});
    EXPECT_EQ(ErrorText([&] { Update({}, {UpdateOperation("Nobody")}, 1); }),
              "Could not find any MDLModifier named [Nobody].");
}

TEST_F(MDLPlayerTest, DeleteReleasesAndDestroysTheFirstOfTheNameAndIgnoresUnknownNames)
{
    Start({MakeRecorder("Twin", {{"Tag", "first"}}), MakeRecorder("Twin", {{"Tag", "second"}}), MakeRecorder("A")});
    // Drops what Start recorded, so that the comparison below sees the events of the deletion
    // alone.
    ModifierEvents().clear();
    // The unknown name comes first on purpose: it must not keep the deletion after it from being
    // carried out.
    Update({}, {DeleteOperation("Nobody"), DeleteOperation("Twin")}, 1);
    EXPECT_EQ(ModifierEvents(), (Events{"release first", "destroy first"}));
    EXPECT_EQ(ListOrder(), (Events{"second", "A"}));
    ModifierEvents().clear();
    // With the first twin gone, the same name now reaches the second.
    Update({}, {DeleteOperation("Twin")}, 2);
    EXPECT_EQ(ListOrder(), (Events{"A"}));
}

TEST_F(MDLPlayerTest, ExpiredUnnamedModifiersGoOneAFrameInListOrderAndNamedOnesStay)
{
    struct Case {
        const char* label;
        bool        named;
        const char* lifeTime;
        i32         goneAt;     // frame after which it is no longer listed; -1: stays
    };
    // Frame 8 ends the window of U1 and U2, but removal takes one modifier a frame, so they go at
    // 9 and 10. U3 ends at 2 s, frame 16, and goes at 17. N has the same lifetime as U1 and stays
    // because it is named.
    const Case cases[] = {
        {"U1", false, "1", 9},       // the window closes after 1 s (frame 8)
        {"N", true, "1", -1},
        {"U2", false, "1", 10},      // expired with U1, removed the frame after
        {"Forever", false, "-1", -1},
        {"U3", false, "2", 17},
    };
    LayerOperations nested;
    // Unnamed recorders carry their label as Tag, so Recorder and the event texts find both sorts
    // under the same label.
    for (const Case& c : cases)
        nested.push_back(c.named ? MakeRecorder(c.label, {{"LifeTime", c.lifeTime}})
                                 : MakeRecorder("", {{"Tag", c.label}, {"LifeTime", c.lifeTime}}));
    Start(nested);
    for (i32 frame = 0; frame <= 24; ++frame) {
        const Events events = DrawFrame(frame);
        for (const Case& c : cases) {
            const bool listed = Recorder(c.label) != nullptr;
            EXPECT_EQ(listed, c.goneAt < 0 || frame < c.goneAt) << c.label << " at frame " << frame;
            if (c.goneAt == frame) {
                // The destruction is the last event of its frame, after the draw calls of the
                // modifiers still running.
                EXPECT_EQ(events.back(), std::string("destroy ") + c.label);
            }
        }
    }
}

TEST_F(MDLPlayerTest, ModifiersOfTheCreateShareTheLayersClockAndOnesMadeLaterStartAfterTheirInit)
{
    // Each Init takes half a second.
    Start({MakeRecorder("WithLayer", {{"StartsClock", "0"}, {"SlowInit", "4"}})}, {}, 4);
    // The layer's start is taken after the nested Init, which used 4 frames of the clock: 4 / 8 =
    // 0.5 s.
    EXPECT_EQ(Recorder("WithLayer")->GetClockStart(), 0.5f) << "the layer's start";
    Update({}, {MakeRecorder("Later", {{"StartsClock", "0"}, {"SlowInit", "4"}, {"StartTime", "1"}})}, 20);
    // Frame 20 is 2.5 s and the Init adds 0.5 s. With StartTime 1 the window then opens at 4 s, so
    // frame 31 (3.875 s) still leaves Later out and frame 32 is its first.
    EXPECT_EQ(Recorder("Later")->GetClockStart(), 3.0f) << "right after its Init";
    EXPECT_EQ(DrawFrame(31), (Events{"before WithLayer", "after WithLayer"}));
    EXPECT_EQ(DrawFrame(32), (Events{"before WithLayer", "before Later", "after Later", "after WithLayer"}));
    // The modifier is given the time since its window opened, 4 - 3 - 1 = 0, not the time since
    // its clock started.
    EXPECT_EQ(Recorder("Later")->beforeTimes, std::vector<f32>{0.0f});
    // A RESTART of the layer starts every modifier's clock again.
    Update({}, {}, 40, true);
    EXPECT_EQ(Recorder("WithLayer")->GetClockStart(), 5.0f);
    EXPECT_EQ(Recorder("Later")->GetClockStart(), 5.0f);
}

TEST_F(MDLPlayerTest, AModifierWhoseWindowWasOpenForBeforeDrawGetsItsAfterDrawInTheSameFrame)
{
    // The window of the first ends at 1 s; the second's drawing takes half a second.
    Start({MakeRecorder("Short", {{"LifeTime", "1"}}), MakeRecorder("Slow", {{"StepsClock", "4"}})});
    // Short begins frame 7 at 0.875 s, inside its window. Slow then moves the clock by 4 frames to
    // 1.375 s, so a window test repeated before AfterDraw would lose "after Short".
    EXPECT_EQ(DrawFrame(7), (Events{"before Short", "before Slow", "after Slow", "after Short"}));
    // Both calls of a frame get the same time, although the clock moved between them.
    EXPECT_EQ(Recorder("Short")->afterTimes, Recorder("Short")->beforeTimes);
    EXPECT_NE(Recorder("Short"), nullptr) << "not expired in that frame";
}

TEST_F(MDLPlayerTest, ReleaseReleasesEachModifierOnceWhileTheModelStillHoldsItsTextures)
{
    Start({MakeRecorder("A"), MakeRecorder("B")});
    ModifierEvents().clear();
    // The pointer stays good after Release, because the modifiers are destroyed only with the
    // layer. That allows the texture count to be read below.
    CRecordingModifier* a = Recorder("A");
    layer->Release();
    EXPECT_EQ(ModifierEvents(), (Events{"release A", "release B"}));
    EXPECT_GT(a->texturesAtRelease, 0u);
    EXPECT_EQ(layer->GetScene(), nullptr) << "the model goes with Release";
    ModifierEvents().clear();
    // Destroying a released layer must add no second release to the events.
    layer.reset();
    EXPECT_EQ(ModifierEvents(), (Events{"destroy A", "destroy B"}));
}

TEST_F(MDLPlayerTest, ALayerDestroyedWithoutReleaseStillReleasesItsModifiersOnce)
{
    Start({MakeRecorder("A")});
    ModifierEvents().clear();
    layer.reset();
    EXPECT_EQ(ModifierEvents(), (Events{"release A", "destroy A"}));
}

TEST_F(MDLPlayerTest, TheAnimationFrameFollowsTheClockAForcedFrameOrTheLastFrame)
{
    struct Case {
        const char* forceFrame;
        const char* cameraStartTime;
        i32         frame;       // of the 8 a second
        f32         expected;    // the model's frame
    };
    // The model runs at 30 frames a second and CameraStartTime is added to the clock: frame 4 is
    // 0.5 s, and (0.5 + 2.5) x 30 = 90. A ForceFrame of 0 or more replaces the clock, and 1000 -
    // 900 leaves 100.
    const Case cases[] = {
        {"-1", "0", 16, 60.0f},
        {"0", "0", 16, 0.0f},
        {"-1", "2.5", 0, 75.0f},
        {"-1", "2.5", 4, 90.0f},
        {"1000", "0", 16, 100.0f},   // wrapped into the 900 frames of the animation
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("ForceFrame ") + c.forceFrame + ", CameraStartTime " + c.cameraStartTime);
        Start({}, {{"ForceFrame", c.forceFrame}, {"CameraStartTime", c.cameraStartTime}});
        DrawFrame(c.frame);
        EXPECT_EQ(Scene()->currentFrame, c.expected);
    }
    // -2: the frame drawn last, whatever the clock.
    Start({}, {});
    DrawFrame(8);
    Update({{"ForceFrame", "-2"}}, {}, 9);
    // Frame 24 is 3 s and would give 90 by the clock; the model must stay at the 30 of frame 8.
    DrawFrame(24);
    EXPECT_EQ(Scene()->currentFrame, 30.0f);
}

TEST_F(MDLPlayerTest, CurrentCameraIsLookedUpAtInitAndAgainWhenAnUpdateChangesIt)
{
    Start({});
    CCamera* first = Scene()->camera;
    ASSERT_NE(first, nullptr);
    DrawFrame(0);
    EXPECT_EQ(Scene()->camera, first) << "no CurrentCamera: the scene keeps its own";

    Start({}, {{"CurrentCamera", "Camera02"}});
    CCamera* second = Scene()->FindCamera("Camera02");
    // Puts the other camera in by hand after Init, so the check passes only if the draw itself
    // sets Camera02 again.
    Scene()->SetCamera(Scene()->FindCamera("Camera01"));
    DrawFrame(0);
    EXPECT_EQ(Scene()->camera, second) << "set again every frame";
    // The lower-case name must find Camera01: the lookup ignores case.
    Update({{"CurrentCamera", "camera01"}}, {}, 1);
    DrawFrame(2);
    EXPECT_EQ(Scene()->camera, Scene()->FindCamera("Camera01"));
    EXPECT_EQ(ErrorText([&] { Update({{"CurrentCamera", "Camera09"}}, {}, 3); }),
              "Could not find any camera named [Camera09]");
}

TEST_F(MDLPlayerTest, AnUnreadableModelStopsTheShowAtInit)
{
    EXPECT_NE(ErrorText([&] { Start({}, {{"MDLFile", "missing.keldamdl4"}}); }), "");
    // Drops the layer of the failed start before the next one is tried.
    layer.reset();
    EXPECT_NE(ErrorText([&] { Start({MakeRecorder("A")}, {{"MDLFile", ""}}); }), "");
}
