/*
 * Checks when a layer draws, which local time it then sees, and how an envelope turns that time
 * into a phase and an intensity. Small subclasses record what the base class calls on them; the
 * tests set text parameters, move a fixed clock, call RenderIfActive and compare the records. The
 * clock and the log callback are shared by the whole process, so the fixture rewinds the clock
 * before a test and undoes both afterwards. Parameters of an envelope go in before Init, because
 * Init fixes its phase times.
 */
#include "Foundation/Log.h"
#include "Foundation/TimeBase.h"
#include "Script/Layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_logLines;

void RecordLog(const char* text)
{
    g_logLines.push_back(text);
}

// Records every Render with its local time; exposes the clock fields.
class CWindowLayer : public CLayer {
public:
    CWindowLayer() : CLayer(nullptr, nullptr) {}
    void Init() override { CLayer::Init(); }
    void Release() override { CLayer::Release(); }
    void Render() override { renders.push_back(localTime); }

    f32 StartTimeValue() const { return startTime; }

    std::vector<f32> renders;
};

class CPhaseLayer : public CEnvelopeLayer {
public:
    CPhaseLayer() : CEnvelopeLayer(nullptr, nullptr) {}
    void Release() override { CLayer::Release(); }
    void RenderRising() override { Record("rising"); }
    void RenderStable() override { Record("stable"); }
    void RenderFalling() override { Record("falling"); }
    void Record(const char* name) { phase = name; intensity = envelopeIntensity; }

    f32 Life() const { return LifeTime; }

    std::string phase;
    // Lies outside the envelope's range of 0 to 1, so a value still at -1 proves that no phase was
    // rendered.
    f32         intensity = -1.0f;
};

class LayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Eight frames make one second, so frame n stands at n/8 s. Eighths are exact in binary
        // floating point, which lets a test hit a window edge such as 5.0 exactly and pass it by
        // one frame at 5.125.
        SetFixedStep(1, 8.0f);
        SetFrame(0);
        g_logLines.clear();
    }
    void TearDown() override
    {
        SetLogCallback(nullptr);
        ResetClockStateForTest();
        ClearErrorForTest();
    }
    // Rounds to the nearest frame, so only multiples of 0.125 are reached exactly: 1.875 gives
    // frame 15.
    static void At(f32 seconds) { SetFrame(i32(std::lround(seconds * 8.0f))); }
};

struct WindowCase {
    const char* startTime;
    const char* lifeTime;
    f32         elapsed;
    bool        draws;
    f32         local;       // when it draws
    bool        alive;
};

TEST_F(LayerTest, WindowIsClosedAtBothEnds)
{
    const WindowCase cases[] = {
        {"0", "-1", 0.0f, true, 0.0f, true},        // the defaults: from the start, no end
        {"0", "-1", 500.0f, true, 500.0f, true},
        {"2", "3", 1.875f, false, 0.0f, true},
        {"2", "3", 2.0f, true, 0.0f, true},
        {"2", "3", 3.5f, true, 1.5f, true},
        {"2", "3", 5.0f, true, 3.0f, true},
        {"2", "3", 5.125f, false, 0.0f, false},
        {"0", "-1.5", 0.0f, false, 0.0f, false},    // only exactly -1 means no end
        {"0", "0", 0.0f, true, 0.0f, true},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(std::string(c.startTime) + "/" + c.lifeTime + " at " + std::to_string(c.elapsed));
        CWindowLayer layer;
        layer.SetParameter("StartTime", c.startTime);
        layer.SetParameter("LifeTime", c.lifeTime);
        // The clock still stands where the previous case left it, for example at 500 s, so it goes
        // back to zero before Init.
        At(0.0f);
        layer.Init();
        At(c.elapsed);
        layer.RenderIfActive();
        // Has to stop the test on a mismatch, since renders[0] is read next.
        ASSERT_EQ(layer.renders.size(), c.draws ? 1u : 0u);
        if (c.draws) {
            EXPECT_FLOAT_EQ(layer.renders[0], c.local);
        }
        EXPECT_EQ(layer.IsAlive(), c.alive);
    }
}

TEST_F(LayerTest, StartTimeMinusOneMeansNowAndOtherValuesAreEngineTimes)
{
    CWindowLayer layer;
    At(3.0f);
    layer.SetStartTime(-1.0f);
    EXPECT_FLOAT_EQ(layer.StartTimeValue(), 3.0f);
    // Only exactly -1 is replaced by the current time. -1.5 is stored as it is, so at 3.0 s the
    // local time is 3.0 - (-1.5) = 4.5.
    layer.SetStartTime(-1.5f);
    EXPECT_FLOAT_EQ(layer.StartTimeValue(), -1.5f);
    layer.RenderIfActive();
    ASSERT_EQ(layer.renders.size(), 1u);
    EXPECT_FLOAT_EQ(layer.renders[0], 4.5f);
}

TEST_F(LayerTest, NameTurnsAutomaticDeletionOffAndDestructionIsLogged)
{
    SetLogCallback(RecordLog);
    {
        // The inner scope destroys the layer before the log is checked.
        CWindowLayer layer;
        EXPECT_EQ(layer.GetAutoDelete(), 1);
        layer.SetName("Logo");
        EXPECT_EQ(layer.GetName(), "Logo");
        EXPECT_EQ(layer.GetAutoDelete(), 0);
    }
    ASSERT_EQ(g_logLines.size(), 1u);
    EXPECT_EQ(g_logLines[0], "Destroying Layer [Logo]");
}

struct PhaseCase {
    f32         local;
    const char* phase;
    f32         intensity;
};

// Builds a new layer for each case, so a phase recorded by one case cannot pass for the result of
// the next. Init runs at frame 0, which makes the clock time equal to the local time.
void ExpectPhases(const char* rising, const char* stable, const char* falling,
                  const std::vector<PhaseCase>& cases, f32 life)
{
    for (const PhaseCase& c : cases) {
        SCOPED_TRACE(std::string("R/S/F ") + rising + "/" + stable + "/" + falling + " at " +
                     std::to_string(c.local));
        CPhaseLayer layer;
        layer.SetParameter("RisingTime", rising);
        layer.SetParameter("StableTime", stable);
        layer.SetParameter("FallingTime", falling);
        layer.SetParameter("LifeTime", "10");      // replaced by the envelope
        SetFrame(0);
        layer.Init();
        EXPECT_FLOAT_EQ(layer.Life(), life);
        SetFrame(i32(std::lround(c.local * 8.0f)));
        layer.RenderIfActive();
        EXPECT_EQ(layer.phase, c.phase);
        // A phase of no length invites a division of zero by zero, so NaN is ruled out by name.
        EXPECT_FALSE(std::isnan(layer.intensity));
        EXPECT_NEAR(layer.intensity, c.intensity, 1e-6);
    }
}

TEST_F(LayerTest, EnvelopeIntensityAtThePhaseBoundaries)
{
    // The life is 1 + 2 + 1 = 4 s. A boundary belongs to the later phase: 1.0 is already stable
    // and 3.0 already falling. At 4.125 nothing is drawn, so the recorder keeps its initial
    // values.
    ExpectPhases("1", "2", "1",
                 {{0.0f, "rising", 0.0f}, {0.5f, "rising", 0.5f}, {1.0f, "stable", 1.0f},
                  {2.0f, "stable", 1.0f}, {3.0f, "falling", 1.0f}, {3.5f, "falling", 0.5f},
                  {4.0f, "falling", 0.0f}, {4.125f, "", -1.0f}},
                 4.0f);
}

TEST_F(LayerTest, PhasesOfNoLengthGiveDefinedIntensities)
{
    // Phases without length are passed over, so 0/1/0 begins stable. The last instant belongs to
    // falling, which gives 0 when it has no length. With 0/0/0 the single instant 0 is still
    // drawn, because the window includes both ends.
    ExpectPhases("0", "1", "0", {{0.0f, "stable", 1.0f}, {1.0f, "falling", 0.0f}}, 1.0f);
    ExpectPhases("0", "0", "0", {{0.0f, "falling", 0.0f}}, 0.0f);
    ExpectPhases("0", "0", "2", {{0.0f, "falling", 1.0f}, {1.0f, "falling", 0.5f}}, 2.0f);
}

TEST_F(LayerTest, EnvelopeIsFixedAtInitButLifeTimeStaysSettable)
{
    CPhaseLayer layer;
    layer.SetParameter("RisingTime", "1");
    layer.SetParameter("StableTime", "2");
    layer.SetParameter("FallingTime", "1");
    SetFrame(0);
    layer.Init();
    layer.SetParameter("RisingTime", "3");        // an UPDATE after Init
    SetFrame(4);
    // Frame 4 is 0.5 s. The rising time of 1 from Init gives 0.5; the later value 3 would give
    // about 0.167.
    layer.RenderIfActive();
    EXPECT_EQ(layer.phase, "rising");
    EXPECT_FLOAT_EQ(layer.intensity, 0.5f);

    layer.SetParameter("LifeTime", "1");
    // Frame 12 is 1.5 s: inside the stable phase of the envelope, but past the new life of 1 s.
    // The phase is cleared first so that an empty text means no drawing.
    SetFrame(12);
    layer.phase.clear();
    layer.RenderIfActive();
    EXPECT_EQ(layer.phase, "");
    EXPECT_FALSE(layer.IsAlive());
}

} // namespace
