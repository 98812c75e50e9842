// The fog modifier in a model layer on the recording device: the fog each
// phase sets, the colour fade an UPDATE arms, and when the fog goes off.
#include "Effects/Modifiers/Fog.h"
#include "Support/ModelLayerFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class FogTest : public ModelLayerTest {
protected:
    void SetUp() override
    {
        ModelLayerTest::SetUp();
        AddKind<CFog>("Fog");
    }

    // The name "Mist" is what the later UPDATE and DELETE operations use to reach this fog.
    CMDLPlayer* StartFog(const ParamList& params)
    {
        return Start({CreateOperation("Fog", "Mist", params)});
    }
    // The fog colour of a frame, in 0..255.
    std::vector<f32> ColourAt(i32 frame)
    {
        DrawFrame(frame);
        // The device takes colours in 0..1, while scripts give them in 0..255. Scaling here lets
        // the tests compare with the script's numbers.
        std::vector<f32> colour = Arguments(FirstCall("SetFogColor"));
        for (f32& c : colour)
            c *= 255.0f;
        return colour;
    }
    static void ExpectColour(const std::vector<f32>& actual, f32 r, f32 g, f32 b)
    {
        // Stops before the elements are read when the frame set no fog colour with three parts.
        ASSERT_EQ(actual.size(), 3u);
        EXPECT_NEAR(actual[0], r, 0.01f);
        EXPECT_NEAR(actual[1], g, 0.01f);
        EXPECT_NEAR(actual[2], b, 0.01f);
    }
};

// The window lasts 20 s, or 160 frames, so the colour tests stay inside it and only the colour
// fade changes the colour.
const ParamList LINEAR = {{"Effect", "1"}, {"NearPlane", "50"}, {"FarPlane", "400"}, {"StableTime", "20"}};

} // namespace

TEST_F(FogTest, EachPhaseSetsItsFogWithTheEnvelope)
{
    struct Case {
        const char* effect;
        i32         frame;        // 8 a second; rising to 1 s, stable to 3 s, falling to 4 s
        u32         mode;
        f32         start, end, density;
    };
    // The layer's planes are 1 and 1000.
    const Case cases[] = {
        {"0", 4, FOG_EXP, 1, 1000, 0.3f},        // half risen: half-way from StartDensity
        {"0", 16, FOG_EXP, 1, 1000, 0.5f},
        {"0", 28, FOG_EXP, 1, 1000, 0.3f},       // half fallen
        {"1", 4, FOG_LINEAR, 50, 225, 1},        // the end moves out with the envelope
        {"1", 16, FOG_LINEAR, 50, 400, 1},
        {"1", 28, FOG_LINEAR, 50, 225, 1},
        {"7", 16, FOG_LINEAR, 50, 400, 1},       // any other value is linear
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("Effect ") + c.effect + " at frame " + std::to_string(c.frame));
        StartFog({{"Effect", c.effect}, {"StartDensity", "0.1"}, {"EndDensity", "0.5"}, {"NearPlane", "50"},
                  {"FarPlane", "400"}, {"RisingTime", "1"}, {"StableTime", "2"}, {"FallingTime", "1"}});
        DrawFrame(c.frame);
        const std::vector<f32> fog = Arguments(FirstCall("SetFog"));
        ASSERT_EQ(fog.size(), 4u);
        EXPECT_EQ(u32(fog[0]), c.mode);
        EXPECT_FLOAT_EQ(fog[1], c.start);
        EXPECT_FLOAT_EQ(fog[2], c.end);
        EXPECT_FLOAT_EQ(fog[3], c.density);
        EXPECT_EQ(LastCall("SetFogEnable"), "SetFogEnable(1)");
    }
}

TEST_F(FogTest, TheEnvelopeFixesTheLifeTime)
{
    StartFog({{"RisingTime", "0.1"}, {"StableTime", "19.8"}, {"FallingTime", "0.1"}, {"LifeTime", "5"}});
    // The sum 0.1 + 19.8 + 0.1 = 20 replaces the LifeTime of 5 given by the script.
    EXPECT_FLOAT_EQ(layer->GetModifiers().front()->GetLifeTime(), 20.0f);
}

TEST_F(FogTest, AColourFadeArmedByAnUpdateRunsOverItsTimeAndThenHolds)
{
    StartFog(LINEAR);
    ExpectColour(ColourAt(8), 0, 0, 0);
    // At local time 4, before the frame is drawn.
    Update({}, {UpdateOperation("Mist", {{"NewColor", "240,40,20"}, {"ColorFadeTime", "2"}})}, 32);
    struct Step {
        i32 frame;
        f32 r, g, b;
    };
    // The fade takes 2 s, or 16 frames, from frame 32. Frame 40 is half-way, so 240 gives 120, and
    // frame 44 is three quarters through, so it gives 180.
    const Step steps[] = {
        {32, 0, 0, 0},
        {40, 120, 20, 10},
        {44, 180, 30, 15},
        {48, 240, 40, 20},
        {49, 240, 40, 20},     // the fade is over: Color becomes NewColor
        {80, 240, 40, 20},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE("frame " + std::to_string(step.frame));
        ExpectColour(ColourAt(step.frame), step.r, step.g, step.b);
    }
}

TEST_F(FogTest, ArmingAgainDuringAFadeJumpsBackToTheOldColourAndFadesFromThere)
{
    StartFog(LINEAR);
    Update({}, {UpdateOperation("Mist", {{"NewColor", "240,40,20"}, {"ColorFadeTime", "2"}})}, 32);
    ColourAt(32);
    ExpectColour(ColourAt(40), 120, 20, 10);
    // Only the time is given, so NewColor keeps its value. The old colour is still black because
    // the first fade never finished. The new fade starts at frame 41, and frame 57 is 2 s into its
    // 4 s.
    Update({}, {UpdateOperation("Mist", {{"ColorFadeTime", "4"}})}, 41);
    ExpectColour(ColourAt(41), 0, 0, 0);
    ExpectColour(ColourAt(57), 120, 20, 10);
}

TEST_F(FogTest, AFadeTimeOfZeroOrLessTakesTheNewColourAtOnce)
{
    // With no positive duration there is no progress to work out: the first frame already has the
    // full colour, and the next one holds it.
    for (const char* time : {"0", "-1"}) {
        SCOPED_TRACE(std::string("ColorFadeTime ") + time);
        StartFog(LINEAR);
        Update({}, {UpdateOperation("Mist", {{"NewColor", "240,40,20"}, {"ColorFadeTime", time}})}, 32);
        ExpectColour(ColourAt(32), 240, 40, 20);
        ExpectColour(ColourAt(33), 240, 40, 20);
    }
}

TEST_F(FogTest, TheFogStaysOnAfterTheWindowUntilTheModifierIsReleased)
{
    StartFog({{"Effect", "1"}, {"StableTime", "1"}});
    DrawFrame(4);
    EXPECT_TRUE(device.fogEnabled);
    // The window closed at frame 8. A named fog stays in the layer after that, and so does the
    // state it set on the device.
    DrawFrame(16);
    EXPECT_FALSE(device.Called("SetFogColor")) << "nothing set outside the window";
    EXPECT_TRUE(device.fogEnabled);
    Update({}, {DeleteOperation("Mist")}, 17);
    EXPECT_EQ(LastCall("SetFogEnable"), "SetFogEnable(0)");
    EXPECT_FALSE(device.fogEnabled);
}

TEST_F(FogTest, AnUnnamedFogIsSwitchedOffWhenItsHostRemovesIt)
{
    Start({CreateOperation("Fog", "", {{"Effect", "1"}, {"StableTime", "1"}})});
    DrawFrame(4);
    // Frame 16 lies past the 1 s window. The host then drops a modifier without a name, and
    // releasing it turns the fog off.
    DrawFrame(16);
    EXPECT_TRUE(layer->GetModifiers().empty());
    EXPECT_EQ(LastCall("SetFogEnable"), "SetFogEnable(0)");
}

TEST_F(FogTest, NearAMeshTheFogThickensAndBeyondItsRadiusThereIsNone)
{
    // The moving box passes 60 to 80 units in front of the first camera's orbit.
    StartFog({{"Effect", "0"}, {"EndDensity", "0.5"}, {"Object", "Target.UserModif"}, {"Radius", "100000"},
              {"StableTime", "20"}});
    DrawFrame(8);
    DrawFrame(9);
    const std::vector<f32> near = Arguments(FirstCall("SetFog"));
    ASSERT_EQ(near.size(), 4u);
    // The radius is huge beside the distance to the box, so the density comes close to EndDensity.
    // It must still stay below it, which shows that the distance takes something off.
    EXPECT_GT(near[3], 0.49f);
    EXPECT_LT(near[3], 0.5f);

    StartFog({{"Effect", "1"}, {"Object", "Target.UserModif"}, {"Radius", "1"}, {"StableTime", "20"}});
    DrawFrame(8);
    DrawFrame(9);
    // The bracket keeps SetFogEnable and SetFogColor from matching. Out of range the fog is
    // switched off for the frame and not merely left unset.
    EXPECT_FALSE(device.Called("SetFog("));
    EXPECT_EQ(LastCall("SetFogEnable"), "SetFogEnable(0)");
}
