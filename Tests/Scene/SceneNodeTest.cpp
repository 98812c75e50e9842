// Nodes and lights: positions from the tracks, the hierarchy, the light's
// name words and the halo fade on the fixed-step clock.
#include "Foundation/TimeBase.h"
#include "Scene/Camera.h"
#include "Scene/DummyNode.h"
#include "Scene/Light.h"
#include "Scene/TrackSet.h"

#include <gtest/gtest.h>

// Checks nodes and lights as plain objects, with no device or scene. A node reads its position
// from a track set it only points to, and a light takes its flags from its name when SetName runs.
// The fade is driven by the shared clock: StartFade marks a beginning, fadeTarget gives the
// direction, and UpdateFade moves fadeValue towards it, so the clock has to be set before each
// update.
TEST(SceneNode, PositionComesFromKeysOrIsTheOrigin)
{
    CDummyNode node;
    // Set so that falling back on the pivot would show.
    node.pivot = Vector3(5, 6, 7);
    EXPECT_EQ(node.GetPosition(3).x, 0.0f);
    CTrackSet track;
    node.trackSet = &track;
    EXPECT_EQ(node.GetPosition(3).y, 0.0f);     // a track set without position keys
    track.SetPositionKeyCount(1);
    track.SetPositionKey(0, 0, 1, 2, 3);
    const Vector3 p = node.GetPosition(3);
    EXPECT_EQ(p.x + p.y + p.z, 6.0f);
}

TEST(SceneNode, AChildKnowsItsParent)
{
    CCameraTarget target;
    CCamera camera(&target);
    EXPECT_EQ(camera.target, &target);
    CLight a, b;
    camera.AddChild(&a);
    camera.AddChild(&b);
    // A name is kept apart from the child pointers, so the count below stays at 2.
    camera.AddChildName("Later");
    ASSERT_EQ(camera.GetChildCount(), 2u);
    EXPECT_EQ(camera.GetChild(1), &b);
    EXPECT_EQ(b.parent, &camera);
    EXPECT_EQ(camera.childNames.size(), 1u);
    EXPECT_EQ(target.GetChildCount(), 0u);
}

TEST(Light, NameWordsSetTheFlags)
{
    const struct {
        const char* name;
        u8 halo, dyna, source, destination;
    } cases[] = {
        {"Omni01", 0, 0, 0, 0},
        {"FEUX01.HALO", 1, 0, 0, 0},
        {"Omni01.dyna.Halo", 1, 1, 0, 0},
        {"Feux01.Halo.m\"flare.png\"", 1, 0, 0, 0},
        {"Jet.particlegensrc.c\"150\".m\"spark.png\"", 0, 0, 1, 0},
        {"Jet.Dest.ParticleGenDest", 0, 0, 0, 1},
        {"halodyna", 1, 1, 0, 0},
        {"Dyn.Hal", 0, 0, 0, 0},
    };
    // Case and dots do not matter to the match, but the whole word must be there: "Dyn.Hal" sets
    // nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CLight light;
        CNamedObject& named = light;   // the loaders name nodes through the base
        // Reaches the light's own SetName only if it is virtual; otherwise no flag would be set.
        named.SetName(c.name);
        EXPECT_EQ(light.GetName(), c.name);
        EXPECT_EQ(light.halo, c.halo);
        EXPECT_EQ(light.dyna, c.dyna);
        EXPECT_EQ(light.particleSource, c.source);
        EXPECT_EQ(light.particleDestination, c.destination);
    }
}

class LightFade : public ::testing::Test {
protected:
    static constexpr f32 FPS = 90.0f;    // ten frames are 1/9 s, the whole fade

    void SetUp() override
    {
        SetFixedStep(1, FPS);
        SetFrame(0);
    }
    void TearDown() override
    {
        SetFixedStep(0, 0.0f);
        SetFrame(0);
    }
    f32 At(CLight& light, i32 frame)
    {
        SetFrame(frame);
        light.UpdateFade();
        return light.fadeValue;
    }
};

TEST_F(LightFade, FadesInInANinthOfASecondAndOutToExactlyZero)
{
    SetFrame(100);
    CLight light;
    // A new light's fade starts at the time it is made, not at 0.
    EXPECT_EQ(light.fadeStartTime, f32(GetTime()));
    EXPECT_FALSE(light.IsFadeVisible());
    light.StartFade(f32(GetTime()));
    light.fadeTarget = 1;
    // 5 frames are 1/18 s, half the fade.
    EXPECT_NEAR(At(light, 105), 0.5f, 1e-4);
    EXPECT_NEAR(At(light, 110), 1.0f, 1e-5);     // 1/9 s, as near as the clock's floats come
    EXPECT_EQ(At(light, 111), 1.0f);
    EXPECT_EQ(At(light, 400), 1.0f);
    EXPECT_TRUE(light.IsFadeVisible());

    // Reversed half-way back: it goes on from where it stands.
    light.StartFade(f32(GetTime()));
    light.fadeTarget = 0;
    EXPECT_NEAR(At(light, 405), 0.5f, 1e-4);
    light.StartFade(f32(GetTime()));
    light.fadeTarget = 1;
    // Two frames add 0.2 to the 0.5. Going down again from 0.7 then takes seven frames, 407 to
    // 414.
    EXPECT_NEAR(At(light, 407), 0.7f, 1e-4);
    light.StartFade(f32(GetTime()));
    light.fadeTarget = 0;
    EXPECT_EQ(At(light, 414), 0.0f);
    EXPECT_FALSE(light.IsFadeVisible());
    EXPECT_EQ(At(light, 1000), 0.0f);
}
