// The star field on the recording device with a recording audio table, under
// the fixed-step clock and a seeded generator: the speed laws, where stars
// are placed, their brightness and streaks, the turn of the point field, the
// rocks' tumble and sound, what Release gives back, and the errors a bad
// model or sound raises.
#include "Effects/Layers/StarField.h"
#include "Foundation/Log.h"
#include "Foundation/Random.h"
#include "Foundation/TimeBase.h"
#include "Scene/MDLScene.h"
#include "Support/EffectDevice.h"
#include "Support/ModelFixture.h"
#include "Support/RecordingAudio.h"
#include "Support/ShowDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

// The expected call texts below spell these handles out as 13 and 14, so a new value here has to
// be carried into those strings too.
constexpr u32 SAMPLE = 13;               // the recording audio's handles
constexpr u32 CHANNEL = 14;

std::string Number(f32 value)
{
    // Nine significant digits bring any finite f32 back unchanged when the text is parsed again,
    // so a computed Length reaches the layer without rounding.
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", double(value));
    return text;
}

Params With(Params params, const Params& more)
{
    // The additions go to the end, so a name given twice takes its later value: Rocks({{"Effect",
    // "3"}}) holds Effect 2 and then 3, and runs as 3.
    params.insert(params.end(), more.begin(), more.end());
    return params;
}

// A sound position the layer gave a channel.
struct Heard {
    // For rocks x and y are a tenth of the star's own position while z is its full depth, so tests
    // multiply the first two by ten before comparing them with vertices.
    u32     channel = 0;
    f32     x = 0, y = 0, z = 0;
};

f32 Length(f32 x, f32 y, f32 z)
{
    return std::sqrt(x * x + y * y + z * z);
}

class StarFieldTest : public EffectLayerTest {
protected:
    void SetUp() override
    {
        // The sound table has to be in place before a test calls Start, because the layer loads
        // its sample there. Errors are cleared here and in TearDown so that one raised on purpose
        // does not reach the next test.
        EffectLayerTest::SetUp();
        ClearErrorForTest();
        device.sound = audio.Table();
    }
    void TearDown() override
    {
        EffectLayerTest::TearDown();
        ClearErrorForTest();
    }

    // The show's rocks model with its picture, and a sound file, in the folder.
    void WriteRocks()
    {
        // Has to run before Start with the Rocks parameters, since the model and the sound file
        // are both opened at that point. The sound's content does not matter: the recording audio
        // never decodes it.
        MakeShowModel("rocks.keldamdl4", dir.Path());
        dir.WriteFile("rumble.wav", "RIFF-not-decoded-here");
    }
    static Params Rocks(const Params& more = {})
    {
        return With({{"Effect", "2"},
                     {"MDLFile", "rocks.keldamdl4"},
                     {"Object", "Rock1.UserModif"},
                     {"Object2", "Rock2.UserModif"},
                     {"Object3", "Rock3.UserModif"},
                     {"File", "rumble.wav"},
                     {"StableTime", "20"}},
                    more);
    }

    // The cast is unchecked, so this may be used only after Start has made a StarField.
    const CStarField& Field() const { return static_cast<const CStarField&>(*layer); }
    const CMesh* Rock(u32 k) const
    {
        // k counts from 0 while the mesh names count from 1: Rock(0) is "Rock1.UserModif". Valid k
        // are 0 to 2.
        const std::string name = "Rock" + std::to_string(k + 1) + ".UserModif";
        return Field().GetModel()->FindMesh(name.c_str());
    }

    // The calls recorded since the last ClearCalls that start with prefix.
    std::vector<std::string> Sounds(const std::string& prefix)
    {
        std::vector<std::string> found;
        for (const std::string& call : audio.Calls())
            if (call.rfind(prefix, 0) == 0)
                found.push_back(call);
        return found;
    }
    std::vector<Heard> HeardPositions()
    {
        std::vector<Heard> heard;
        for (const std::string& call : Sounds("BASS_ChannelSet3DPosition(")) {
            Heard h;
            // Reads the channel and the first triple, the position, and leaves the rest of the
            // call unread. A call that does not parse fails the test but is still added, so the
            // list keeps one entry per call.
            EXPECT_EQ(std::sscanf(call.c_str(), "BASS_ChannelSet3DPosition(%u,(%f %f %f)", &h.channel, &h.x, &h.y, &h.z),
                      4)
                << call;
            heard.push_back(h);
        }
        return heard;
    }
    // The sound calls of one frame.
    std::vector<Heard> HeardInFrame(i32 frame)
    {
        // Without this the list would also hold the positions of earlier frames, and index i would
        // no longer be star i of this frame.
        audio.ClearCalls();
        DrawFrame(frame);
        return HeardPositions();
    }

    CShowDir        dir;
    CRecordingAudio audio;
};

} // namespace

// Each star's speed read back from its first streak copy, which sits a
// hundredth of the speed behind the head.
TEST_F(StarFieldTest, SpeedsAtInitTakeTheStepsOfTheSpeedLaw)
{
    // extras holds each amount the law may add to Speed for that delta. A delta of 4 gives steps
    // of 2/4 from 0 to 2, and a delta of 1 gives just 0 or 2. Below 1 nothing is added.
    struct Case {
        f32 delta;
        std::set<f32> extras;
    };
    const Case cases[] = {
        {0.5f, {0.0f}}, {1.0f, {0.0f, 2.0f}}, {4.0f, {0.0f, 0.5f, 1.0f, 1.5f, 2.0f}},
        {0.0f, {0.0f}}, {-1.0f, {0.0f}},      {-3.0f, {0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("SpeedDelta " + Number(c.delta));
        // Length 1000 keeps stars from being born again at another speed before they are read:
        // five seconds at the top speed of 5 is only 25 units.
        Start("StarField", {{"Effect", "1"},
                            {"Count", "300"},
                            {"Speed", "3"},
                            {"SpeedDelta", Number(c.delta)},
                            {"Length", "1000"},
                            {"StableTime", "10"}});
        DrawFrame(0);
        ASSERT_EQ(device.drawnVertices.size(), 300u * 5);
        std::set<f32> seen;
        for (u32 i = 0; i < 300; ++i) {
            // A star draws five sprites in a row, four copies and then the head, so star i has its
            // first copy at 5i and its head at 5i + 4. A gap of 0.035 reads as speed 3.5.
            const f32 speed = (device.drawnVertices[5 * i + 4][0].z - device.drawnVertices[5 * i][0].z) / 0.01f;
            // The measured speed is snapped to the closest permitted one. Rounding noise would
            // otherwise put values such as 0.4999 into the set, and the exact comparison after the
            // loop would fail.
            f32 nearest = 1e9f;
            for (f32 extra : c.extras)
                if (std::fabs(3.0f + extra - speed) < std::fabs(nearest - speed))
                    nearest = 3.0f + extra;
            EXPECT_NEAR(speed, nearest, 0.01f) << "star " << i;
            seen.insert(nearest - 3.0f);
        }
        // The sets must be equal, so a step that none of the 300 stars took fails just as a speed
        // outside the law does.
        EXPECT_EQ(seen, c.extras) << "every step is taken";
        layer->Release();
        layer.reset();
    }
}

TEST(StarSpeedLaws, RebirthTakesHalfTheStepsAndNoDeltaAddsNothing)
{
    // The random number is passed in, so the laws are tested without a device or a generator.
    struct Case {
        f32 delta;
        i32 random;
        f32 atBirth, atRebirth;
    };
    // The rows with a whole delta d fit an extra of 2 * (random mod (d + 1)) / d at birth. At
    // rebirth the modulus is d / 2 + 1 with d / 2 cut to a whole number. For d = 4 and random 3
    // birth gives 1 + 2 * 3 / 4 = 2.5, while rebirth has 3 mod 3 = 0 and stays at 1. NAN and 1e20
    // have no i32 value, and they add nothing.
    const Case cases[] = {
        {4.0f, 0, 1.0f, 1.0f},      {4.0f, 1, 1.5f, 1.5f},     {4.0f, 2, 2.0f, 2.0f},
        {4.0f, 3, 2.5f, 1.0f},      {4.0f, 4, 3.0f, 1.5f},     {1.0f, 1, 3.0f, 1.0f},
        {5.0f, 2, 1.8f, 1.8f},      {5.0f, 3, 2.2f, 1.0f},     {0.5f, 7, 1.0f, 1.0f},
        {0.0f, 7, 1.0f, 1.0f},      {-1.0f, 7, 1.0f, 1.0f},    {-3.0f, 32767, 1.0f, 1.0f},
        {NAN, 7, 1.0f, 1.0f},       {1e20f, 32767, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("SpeedDelta " + Number(c.delta) + ", rand " + std::to_string(c.random));
        EXPECT_NEAR(StarSpeedAtBirth(1.0f, c.delta, c.random), c.atBirth, 1e-6f);
        EXPECT_NEAR(StarSpeedAtRebirth(1.0f, c.delta, c.random), c.atRebirth, 1e-6f);
    }
}

TEST_F(StarFieldTest, TheErrorsOfABadSoundOrModelNameWhatIsWrong)
{
    // The good files are written first, so each case fails for its own reason and not for a
    // missing model.
    WriteRocks();
    // A rock whose name lacks ".UserModif" keeps no vertices to tumble from.
    ModelDesc plain = MakeModel("rocks");
    // The mesh can still be found under its new name, so this case gets past the search and
    // reaches the later check for kept vertices.
    plain.meshes[1].name = "Rock2";
    const std::vector<u8> bytes = WriteModel(plain);
    dir.WriteFile("plain.keldamdl4", std::string(bytes.begin(), bytes.end()));

    // A sampleHandle of 0 makes the sample load fail. The error is compared as whole text, so its
    // wording and spelling are part of what the test holds.
    struct Case {
        Params params;
        u32 sampleHandle;
        const char* error;
    };
    // The lower-case "rock1.usermodif" shows that mesh names are matched by exact case. The two
    // cases with handle 0 cover both routines that load a sound, Effect 2 and Effect 3.
    const Case cases[] = {
        {Rocks({{"File", "missing.wav"}}), SAMPLE, "Cannot open file [missing.wav]"},
        {Rocks({{"Object2", "Rock9"}}), SAMPLE, "Cannot find meshe [Rock9]"},
        {Rocks({{"Object", "rock1.usermodif"}}), SAMPLE, "Cannot find meshe [rock1.usermodif]"},
        {Rocks(), 0, "Unknown SoundSystem error."},
        {Rocks({{"Effect", "3"}}), 0, "Unknown SoundSystem error."},
        {Rocks({{"MDLFile", "plain.keldamdl4"}, {"Object2", "Rock2"}}), SAMPLE,
         "Meshe [Rock2] cannot tumble: its name has no .UserModif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // Set before Start, which is where the sample is loaded and the error raised.
        audio.sampleHandle = c.sampleHandle;
        EXPECT_EQ(ErrorText([&] { Start("StarField", c.params); }), c.error);
        layer.reset();
        ClearErrorForTest();
    }
}

TEST_F(StarFieldTest, PointsStartInTheirPlaneAlreadyOnTheirWay)
{
    // A PlaneScale of 4,2 spans 4 by 2 units around the centre, so x runs from -2 up to but not
    // including 2. The long Length keeps the points from being born again before they are
    // measured.
    Start("StarField", {{"Count", "500"}, {"Speed", "2"}, {"Length", "1000"}, {"PlaneScale", "4,2,1"},
                        {"StableTime", "10"}});
    DrawFrame(0);
    // All 500 points go out in one draw call, which is why LastDraw holds the whole field.
    ASSERT_EQ(device.calls.back(), "Draw(0,500)");
    f32 nearest = 1e9f, farthest = 0.0f;
    for (const Vertex& v : LastDraw()) {
        EXPECT_GE(v.x, -2.0f);
        EXPECT_LT(v.x, 2.0f);
        EXPECT_GE(v.y, -1.0f);
        EXPECT_LT(v.y, 1.0f);
        nearest = std::min(nearest, v.z);
        farthest = std::max(farthest, v.z);
    }
    // 0.005 to 5 seconds flown at 2 units a second.
    EXPECT_GE(nearest, 0.01f - 1e-5f);
    EXPECT_LE(farthest, 10.0f);
    // Guards against a field that starts as one flat sheet: the depths have to cover most of the
    // 10 units.
    EXPECT_GT(farthest - nearest, 8.0f);
}

TEST_F(StarFieldTest, RocksStartAtTheDefaultDepthInsideTheirRectangleNotOnAnEllipse)
{
    WriteRocks();
    Start("StarField", Rocks({{"Count", "200"}, {"Speed", "1"}, {"PlaneScale", "3,2,1"}}));
    const std::vector<Heard> heard = HeardInFrame(0);
    ASSERT_EQ(heard.size(), 200u);
    bool inside = false, outside = false;
    for (const Heard& h : heard) {
        // Undoes the tenth applied to sound positions. Rocks reach the full PlaneScale to either
        // side, 3 and 2, where points reach half of it.
        const f32 x = 10.0f * h.x, y = 10.0f * h.y;
        EXPECT_LE(std::fabs(x), 3.0f + 1e-4f);
        EXPECT_LE(std::fabs(y), 2.0f + 1e-4f);
        // Born at -10, the Length of a layer that sets none, 0 to 5 seconds ago.
        EXPECT_GE(h.z, -10.0f);
        EXPECT_LE(h.z, -5.0f);
        // r is 1 on the ellipse that touches the rectangle's sides and 2 in its corners. With one
        // shared angle, x = 3 cos a and y = 2 sin a, r would be 1 for each rock, so values below
        // 0.5 and above 1.5 show that two angles are in use.
        const f32 r = (x / 3.0f) * (x / 3.0f) + (y / 2.0f) * (y / 2.0f);
        inside = inside || r < 0.5f;
        outside = outside || r > 1.5f;
    }
    EXPECT_TRUE(inside && outside) << "two angles drawn apart fill the rectangle";
}

TEST_F(StarFieldTest, TheFieldTurnsAlongItsEaseThenSteadilyAndWithoutAStablePhaseStaysFinite)
{
    // Frames are now a tenth of a second apart, so frame 48 is 4.8 seconds.
    SetFixedStep(1, 10.0f);
    struct Case {
        f32 stable;
        i32 frame;
        f32 angle;
    };
    // Let s be the time less RisingTime. Frame 0 has s = -2 and eases to Rotate * s * s / 2.8,
    // where 2.8 is a tenth of StableTime. Frame 100 has s = 8 and turns by Rotate * s. Frame 48
    // has s = 2.8, where both formulas agree. With StableTime 0 the ease would divide by zero, so
    // the plain Rotate * s is expected: -1 and then -0.5.
    const Case cases[] = {
        {28.0f, 0, 0.5f * 4.0f / 2.8f}, {28.0f, 48, 0.5f * 2.8f}, {28.0f, 100, 0.5f * 8.0f},
        {0.0f, 0, -1.0f},               {0.0f, 10, -0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("StableTime " + Number(c.stable) + " at frame " + std::to_string(c.frame));
        Start("StarField", {{"Count", "3"}, {"Rotate", "0.5"}, {"RisingTime", "2"}, {"StableTime", Number(c.stable)},
                            {"FallingTime", "5"}});
        DrawFrame(c.frame);
        ASSERT_EQ(device.worlds.size(), 1u);
        const Matrix4& w = device.worlds[0];
        // These checks also fail on an angle that is not a number, since a NaN is never near the
        // expected value.
        EXPECT_NEAR(w.m[0][0], std::cos(c.angle), 1e-4f);
        EXPECT_NEAR(w.m[0][1], std::sin(c.angle), 1e-4f);
        EXPECT_NEAR(w.m[1][0], -std::sin(c.angle), 1e-4f);
        layer->Release();
        layer.reset();
    }
}

TEST_F(StarFieldTest, TheFieldIsMovedBySourceBeforeItTurns)
{
    Start("StarField", {{"Effect", "1"}, {"Count", "1"}, {"Rotate", "1"}, {"Source", "1,0,3"}, {"StableTime", "10"}});
    DrawFrame(4);   // half a second: half a radian
    ASSERT_EQ(device.worlds.size(), 1u);
    const Matrix4& w = device.worlds[0];
    // The offset (1, 0) is carried round by the turn to about (0.878, 0.479). Turning first and
    // moving afterwards would leave it at (1, 0). The turn is about z, so the depth of 3 stays.
    EXPECT_NEAR(w.m[3][0], std::cos(0.5f), 1e-5f);
    EXPECT_NEAR(w.m[3][1], std::sin(0.5f), 1e-5f);
    EXPECT_FLOAT_EQ(w.m[3][2], 3.0f);
}

TEST_F(StarFieldTest, AStarHalfwayToItsLengthIsMidGreyWithoutAlpha)
{
    // The start depth is random, so the test measures it first under a Length too long to matter
    // and then picks the Length that fits. A star first seen at 3 gets Length 8 and is at 4 after
    // one second.
    Start("StarField", {{"Count", "1"}, {"Speed", "1"}, {"Length", "1000"}, {"StableTime", "20"}});
    DrawFrame(0);
    const f32 flownAtStart = LastDraw()[0].z;
    // At one second it has flown a second more: make that half the length.
    layer->SetParameter("Length", Number(2.0f * (1.0f + flownAtStart)));
    DrawFrame(8);
    // Half of 255 is 127.5, cut to 127 or 0x7F in each colour byte. The top byte stays 0.
    EXPECT_EQ(LastDraw()[0].diffuse, 0x007F7F7Fu);
}

TEST_F(StarFieldTest, AStreakTrailsItsHeadInFourCopiesEachAQuarterFainter)
{
    Start("StarField", {{"Effect", "1"}, {"Count", "1"}, {"Speed", "10"}, {"Length", "1000"}, {"XScale", "2"},
                        {"StableTime", "20"}});
    DrawFrame(0);
    // Index 4 is the head, drawn after its four copies. By frame 1 it flies 10 * 0.125 = 1.25
    // units further, and the Length set next makes that point the half way mark.
    const f32 flown = device.drawnVertices[4][0].z;
    layer->SetParameter("Length", Number(2.0f * (flown + 1.25f)));
    DrawFrame(1);
    ASSERT_EQ(device.drawnVertices.size(), 5u);
    const std::vector<Vertex>& head = device.drawnVertices[4];
    EXPECT_NEAR(head[0].x - head[2].x, 2.0f, 1e-5f) << "XScale baked into the sprite";
    // The head's half brightness times 1, 3/4, 1/2 and 1/4: the nearest copy is as bright as the
    // head, and 127.5 * 0.75 = 95.6 is cut to 95.
    const u32 levels[4] = {127, 95, 63, 31};
    for (u32 k = 0; k < 4; ++k) {
        SCOPED_TRACE("copy " + std::to_string(k));
        const std::vector<Vertex>& copy = device.drawnVertices[k];
        for (u32 c = 0; c < 4; ++c) {
            // Copies lie a hundredth of the speed apart, 0.1 units at speed 10, and differ from
            // the head in depth alone.
            EXPECT_NEAR(head[c].z - copy[c].z, 0.1f * f32(k + 1), 1e-4f);
            EXPECT_FLOAT_EQ(copy[c].x, head[c].x);
            EXPECT_FLOAT_EQ(copy[c].y, head[c].y);
        }
        EXPECT_NEAR(i32(copy[0].diffuse & 0xFF), i32(levels[k]), 1);
        // The shift binds before the mask, so this takes the two bytes above the lowest and
        // compares both with it. The top byte is left out.
        EXPECT_EQ(copy[0].diffuse >> 8 & 0xFFFF, (copy[0].diffuse & 0xFF) * 0x101) << "grey";
    }
    EXPECT_NEAR(i32(head[0].diffuse & 0xFF), 127, 1);
}

TEST_F(StarFieldTest, StarsPastTheirLengthAreBornAgainInThePlaneAndAZeroLengthLeavesThemBlack)
{
    Start("StarField", {{"Count", "50"}, {"Speed", "4"}, {"Length", "6"}, {"PlaneScale", "2,2,1"}, {"StableTime", "20"}});
    std::vector<Vertex> before;
    bool reborn = false;
    for (i32 frame = 0; frame < 40; ++frame) {
        DrawFrame(frame);
        const std::vector<Vertex> now = LastDraw();
        // Stars placed beyond Length are reborn on the first frame.
        for (size_t i = 0; frame >= 2 && i < before.size(); ++i) {
            if (now[i].z < before[i].z) {
                reborn = true;
                EXPECT_LE(before[i].z, 6.0f + 0.5f + 1e-4f) << "reborn the frame after it passed";
                EXPECT_LE(now[i].z, 4.0f * 0.125f + 1e-4f) << "flown from the plane for one frame";
            }
        }
        before = now;
    }
    EXPECT_TRUE(reborn);

    for (const char* effect : {"0", "1"}) {
        layer->Release();
        // Brightness depends on the share of Length flown, which has no value for a Length of 0.
        // Points and sprites must both come out as plain 0 here.
        Start("StarField", {{"Effect", effect}, {"Count", "20"}, {"Length", "0"}, {"StableTime", "20"}});
        for (i32 frame = 0; frame < 4; ++frame) {
            DrawFrame(frame);
            for (const std::vector<Vertex>& drawn : device.drawnVertices)
                for (const Vertex& v : drawn)
                    EXPECT_EQ(v.diffuse, 0u) << "Effect " << effect;
        }
    }
}

TEST_F(StarFieldTest, ACountChangedLaterDrawsAtMostTheStarsInitPlaced)
{
    Start("StarField", {{"Count", "10"}, {"StableTime", "20"}});
    // Init placed ten stars, so drawing 1000 would read past them. The count is held between 0 and
    // the number placed: 1000 draws 10, -5 draws 0 and 4 draws 4.
    layer->SetParameter("Count", "1000");
    DrawFrame(1);
    EXPECT_EQ(device.calls.back(), "Draw(0,10)");
    layer->SetParameter("Count", "-5");
    DrawFrame(2);
    EXPECT_EQ(device.calls.back(), "Draw(0,0)");
    layer->SetParameter("Count", "4");
    DrawFrame(3);
    EXPECT_EQ(device.calls.back(), "Draw(0,4)");

    layer->Release();
    // A negative Count at Init places no stars. Sprites are drawn star by star, so here there is
    // no draw call at all, unlike the empty one for points above.
    Start("StarField", {{"Count", "-7"}, {"Effect", "1"}, {"StableTime", "20"}});
    DrawFrame(1);
    EXPECT_EQ(device.Count("Draw("), 0u);
}

TEST_F(StarFieldTest, AnEffectNoneOfTheFourKeepsTheRoutineChosenBefore)
{
    // The value 9 is stored as the parameter's text but selects nothing, so the sprites chosen by
    // the 1 before it remain. Two stars of five sprites make the 10 draws, and the model name that
    // leads nowhere raises no error.
    Start("StarField", {{"Effect", "1"}, {"Effect", "9"}, {"Count", "2"}, {"MDLFile", "none.keldamdl4"},
                        {"StableTime", "20"}});
    EXPECT_EQ(layer->GetParameter("Effect"), "9");
    DrawFrame(1);
    EXPECT_EQ(device.Count("Draw(4,4)"), 10u) << "sprites, and no model was looked for";
}

TEST_F(StarFieldTest, TheRocksStartTheirSoundOnTheFirstFrameAndFollowTheStarsEveryFrame)
{
    WriteRocks();
    Start("StarField", Rocks({{"Count", "4"}, {"Speed", "12"}, {"Loop", "Yes"}}));
    const std::vector<std::string> loads = Sounds("BASS_SampleLoad");
    ASSERT_EQ(loads.size(), 1u);
    // Starts one character before the last comma, which takes in the playback count and the flags.
    // This works only while Count has a single digit.
    EXPECT_EQ(loads[0].substr(loads[0].rfind(',') - 1), "4,76)") << "a playback per star, 3D, voices, looped";
    EXPECT_EQ(Sounds("BASS_SampleSetInfo"), std::vector<std::string>{"BASS_SampleSetInfo(13,2,100)"});
    // BASS leaves a factor as it is when given a negative value, so just the middle one changes.
    EXPECT_EQ(Sounds("BASS_Set3DFactors"), std::vector<std::string>{"BASS_Set3DFactors(-1,4,-1)"});

    for (i32 frame : {0, 1}) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        audio.ClearCalls();
        DrawFrame(frame);
        // The first frame expects a play and an attribute call for each star ahead of the
        // listener, 9 calls, and later frames expect the listener alone. Four positions and the
        // final apply then follow, which makes 14 calls on frame 0 and 6 on frame 1.
        std::vector<std::string> expected;
        if (frame == 0)
            for (u32 i = 0; i < 4; ++i) {
                expected.push_back("BASS_SamplePlay3D(13,null,null,null)");
                expected.push_back("BASS_ChannelSetAttributes(14,0,100,0)");
            }
        expected.push_back("BASS_Set3DPosition((0 0 0),(0 0 0),(0 0 -2),(0 1 0))");
        std::vector<std::string> calls = audio.Calls();
        ASSERT_EQ(calls.size(), expected.size() + 5);
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(calls[i], expected[i]);
        for (size_t i = expected.size(); i < expected.size() + 4; ++i)
            EXPECT_EQ(calls[i].rfind("BASS_ChannelSet3DPosition(14,(", 0), 0u) << calls[i];
        // The apply has to be last, because BASS holds back 3D changes until it is called.
        EXPECT_EQ(calls.back(), "BASS_Apply3D()");
        EXPECT_EQ(device.Count("DrawIndexed(3,"), 4u);
    }
}

// Each rock is drawn turned about its centre, sized by a tenth of its speed
// and placed where its star is; its sound is heard a tenth as far aside.
TEST_F(StarFieldTest, ARockIsDrawnAtItsStarScaledByItsSpeedAndItsMeshIsRestoredAfterEachDraw)
{
    WriteRocks();
    Start("StarField", Rocks({{"Count", "6"}, {"Speed", "12"}, {"Length", "30"}}));
    for (i32 frame : {0, 3, 9}) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const std::vector<Heard> heard = HeardInFrame(frame);
        ASSERT_EQ(heard.size(), 6u);
        ASSERT_EQ(device.drawnVertices.size(), 6u);
        for (u32 i = 0; i < 6; ++i) {
            // Stars share the three meshes in turn, so star 4 is drawn with Rock2.
            const CMesh* rock = Rock(i % 3);
            const std::vector<Vertex>& drawn = device.drawnVertices[i];
            ASSERT_EQ(drawn.size(), rock->keptVertices.size());
            const f32 px = 10.0f * heard[i].x, py = 10.0f * heard[i].y, pz = heard[i].z;
            for (size_t v = 0; v < drawn.size(); ++v) {
                const Vertex& loaded = rock->keptVertices[v];
                // A tumble keeps each vertex at its distance from the centre, so the test compares
                // lengths and needs no angle. Speed 12 gives the scale 1.2.
                EXPECT_NEAR(Length(drawn[v].x - px, drawn[v].y - py, drawn[v].z - pz),
                            1.2f * Length(loaded.x, loaded.y, loaded.z), 2e-3f)
                    << "star " << i << ", vertex " << v;
            }
        }
        for (u32 k = 0; k < 3; ++k) {
            const CMesh* rock = Rock(k);
            ASSERT_EQ(rock->vertices.size(), rock->keptVertices.size());
            for (size_t v = 0; v < rock->vertices.size(); ++v) {
                // Compared exactly, not nearly. Two stars use each mesh in every frame, so any
                // turn or scale left behind would be carried into the next draw and grow with
                // time.
                EXPECT_EQ(rock->vertices[v].x, rock->keptVertices[v].x);
                EXPECT_EQ(rock->vertices[v].y, rock->keptVertices[v].y);
                EXPECT_EQ(rock->vertices[v].z, rock->keptVertices[v].z);
            }
        }
    }
}

TEST_F(StarFieldTest, RocksComeAgainUntilTheStableEndThenTheFieldEmpties)
{
    WriteRocks();
    // With these times the life is 0 + 2 + 6 = 8 seconds, or frame 64, and the stable end falls on
    // frame 16.
    Start("StarField", Rocks({{"Count", "12"}, {"Speed", "30"}, {"Length", "60"}, {"RisingTime", "0"},
                              {"StableTime", "2"}, {"FallingTime", "6"}}));
    std::vector<Heard> before = HeardInFrame(0);
    bool rebornWhileStable = false;
    for (i32 frame = 1; frame <= 64; ++frame) {
        const std::vector<Heard> now = HeardInFrame(frame);
        ASSERT_EQ(now.size(), 12u);
        for (size_t i = 0; i < now.size(); ++i) {
            if (now[i].z >= before[i].z)
                continue;
            // The time of the frame before is used, so a rebirth that shows up one frame after the
            // stable end is still accepted.
            EXPECT_LE(f32(frame - 1) / FPS, 2.0f) << "star " << i << " reborn after the stable end";
            rebornWhileStable = true;
        }
        before = now;
    }
    EXPECT_TRUE(rebornWhileStable);
    // Six seconds at speed 30 is 180 units, enough for a rock born just before the stable end to
    // fly past.
    for (const Heard& h : before)
        EXPECT_GT(h.z, 50.0f) << "every rock has flown past";
}

TEST_F(StarFieldTest, TheCloudIsDrawnOnlyInFrontOfDepthFiveWhileItsOneSoundFollowsStarZero)
{
    WriteRocks();
    // With a single star the number of indexed draws is 1 or 0, so the draw count alone tells
    // whether the cloud was shown at that depth.
    Start("StarField", Rocks({{"Effect", "3"}, {"Count", "1"}, {"Speed", "10"}, {"Length", "60"},
                              {"PlaneScale", "1,1,0.1"}}));
    EXPECT_EQ(Sounds("BASS_SampleSetInfo"), std::vector<std::string>{"BASS_SampleSetInfo(13,1,40)"});
    EXPECT_TRUE(Sounds("BASS_Set3DFactors").empty());
    bool drawn = false, hidden = false;
    for (i32 frame = 0; frame < 80; ++frame) {
        audio.ClearCalls();
        DrawFrame(frame);
        if (frame == 0) {
            EXPECT_EQ(Sounds("BASS_SamplePlay3D").size(), 1u);
        }
        EXPECT_TRUE(Sounds("BASS_ChannelSetAttributes").empty());
        const std::vector<Heard> heard = HeardPositions();
        ASSERT_EQ(heard.size(), 1u);
        const bool draws = device.Count("DrawIndexed(") == 1;
        // The sound position is still sent while the cloud is hidden, and that is what lets the
        // test read the depth in every frame.
        EXPECT_EQ(draws, heard[0].z < 5.0f) << "at depth " << heard[0].z;
        drawn = drawn || draws;
        // Both states have to occur within the ten seconds, or the check on depth 5 would hold
        // without having been tried from both sides.
        hidden = hidden || !draws;
    }
    EXPECT_TRUE(drawn && hidden);

    // Without stars nothing follows a star 0.
    layer->Release();
    // The frame must still apply the 3D state once, although there is no star to take a position
    // from.
    Start("StarField", Rocks({{"Effect", "3"}, {"Count", "0"}}));
    audio.ClearCalls();
    DrawFrame(1);
    EXPECT_TRUE(HeardPositions().empty());
    EXPECT_EQ(Sounds("BASS_Apply3D").size(), 1u);
}

// What Release gives back follows what Init made, whatever "Effect" is later.
TEST_F(StarFieldTest, ReleaseStopsTheChannelsAndFreesTheSampleInitMade)
{
    WriteRocks();
    struct Case {
        const char* name;
        Params params;
        bool drawFirst;
        const char* effectLater;             // after the first frame; null: unchanged
        std::vector<std::string> expected;
    };
    const std::string stop = "BASS_ChannelStop(14)", free = "BASS_SampleFree(13)";
    // One stop is expected per channel started, then the free. Channels start on the first frame,
    // so rocks never drawn have only the sample to give back. The cloud plays one sound for its
    // three stars and so has one stop.
    const Case cases[] = {
        {"points", {{"Count", "3"}, {"StableTime", "5"}}, true, nullptr, {}},
        {"sprites", {{"Effect", "1"}, {"Count", "3"}, {"StableTime", "5"}}, true, nullptr, {}},
        {"rocks drawn", Rocks({{"Count", "3"}}), true, nullptr, {stop, stop, stop, free}},
        {"rocks never drawn", Rocks({{"Count", "3"}}), false, nullptr, {free}},
        {"cloud drawn", Rocks({{"Effect", "3"}, {"Count", "3"}}), true, nullptr, {stop, free}},
        {"rocks, then points", Rocks({{"Count", "3"}}), true, "0", {stop, stop, stop, free}},
        {"points, then rocks", {{"Count", "3"}, {"StableTime", "5"}}, true, "2", {}},
        {"points, then the cloud", {{"Count", "3"}, {"StableTime", "5"}}, true, "3", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start("StarField", c.params);
        if (c.drawFirst)
            DrawFrame(1);
        if (c.effectLater) {
            layer->SetParameter("Effect", c.effectLater);
            audio.ClearCalls();
            DrawFrame(2);
            // Points made no model and no sample, so switching to rocks or the cloud must draw
            // nothing and call no audio. The prefix "Draw" covers indexed and plain draws alike. A
            // switch to points is left out of this check.
            if (std::string(c.effectLater) != "0") {
                EXPECT_TRUE(audio.Calls().empty()) << "a routine Init made nothing for";
                EXPECT_EQ(device.Count("Draw"), 0u);
            }
        }
        // Drops the calls of the frames, so that the comparison sees only what Release itself
        // does, in order.
        audio.ClearCalls();
        layer->Release();
        EXPECT_EQ(audio.Calls(), c.expected);
        layer.reset();
    }
}
