// The eclosion modifier in a model layer on the recording device, on the
// sample scene's moving box: the eased envelope with its dip below zero, what
// a frame draws before and after the sparks start, the sparks thinning out
// after the stable end, and a burst whose mesh is missing.
#include "Effects/Modifiers/Eclosion.h"
#include "Scene/Mesh.h"
#include "Support/ModelLayerFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr const char* BOX = "Target.UserModif";
constexpr const char* PICTURE = "burst.png";
constexpr size_t FLARES = 9;

std::vector<std::string>& LogLines()
{
    static std::vector<std::string> lines;
    return lines;
}

void KeepLogLine(const char* text)
{
    LogLines().push_back(text);
}

// One draw of the burst with the first level of the material set last before it.
struct BurstDraw {
    std::vector<Vertex> corners;
    f32             material = std::numeric_limits<f32>::quiet_NaN();
};

Vector3 Middle(const std::vector<Vertex>& corners)
{
    Vector3 sum;
    for (const Vertex& v : corners) {
        sum.x += v.x / f32(corners.size());
        sum.y += v.y / f32(corners.size());
        sum.z += v.z / f32(corners.size());
    }
    return sum;
}

class EclosionTest : public ModelLayerTest {
protected:
    void SetUp() override
    {
        ModelLayerTest::SetUp();
        AddKind<CEclosion>("Eclosion");
        LogLines().clear();
        SetLogCallback(KeepLogLine);
    }
    void TearDown() override
    {
        SetLogCallback(nullptr);
        ModelLayerTest::TearDown();
    }

    void StartBurst(const ParamList& params)
    {
        ParamList all = {{"ObjetName", BOX}, {"Texture", PICTURE}};
        all.insert(all.end(), params.begin(), params.end());
        Start({CreateOperation("Eclosion", "Burst", all)});
    }
    // The frame's draws after the burst's picture was bound.
    std::vector<BurstDraw> BurstDraws() const
    {
        std::vector<BurstDraw> draws;
        bool bound = false;
        f32 material = std::numeric_limits<f32>::quiet_NaN();
        size_t draw = 0;
        for (const std::string& call : device.calls) {
            if (call.rfind("SetTexture(0,", 0) == 0)
                bound = call == std::string("SetTexture(0,") + PICTURE + ")";
            if (call.rfind("SetMaterial(", 0) == 0)
                material = Arguments(call)[0];
            if (call.rfind("Draw(", 0) == 0 && bound)
                draws.push_back({device.drawnVertices[draw], material});
            if (call.rfind("Draw(", 0) == 0 || call.rfind("DrawIndexed(", 0) == 0)
                ++draw;
        }
        return draws;
    }
    size_t BurstDrawsAt(i32 frame)
    {
        DrawFrame(frame);
        return BurstDraws().size();
    }
    // Where the narrow burst opens at local time t: 5 below the box.
    Vector3 NarrowCentre(f32 t) const
    {
        Vector3 at = Scene()->FindMesh(BOX)->GetPosition(30.0f * t);
        at.y -= 5.0f;
        return at;
    }
};

const ParamList LIT = {{"AlphaType", "1"}, {"RisingTime", "1.5"}, {"StableTime", "1"}, {"FallingTime", "1.5"}};

} // namespace

TEST_F(EclosionTest, TheEnvelopeIsEasedDipsBelowZeroNearItsDarkEndsAndDrivesWidthAndMaterial)
{
    struct Case {
        i32     frame;          // 8 a second: rising to 1.5 s, stable to 2.5 s, falling to 4 s
        f32     intensity;
    };
    const Case cases[] = {
        {1, -1.0f / 120.0f},    // u = 1/12
        {6, 0.2f},              // u = 1/2
        {16, 1.0f},
        {26, 0.2f},             // w = 1/2
        {31, -1.0f / 120.0f},   // w = 11/12
    };
    // Without a MaxIntensity the lit level is the intensity itself.
    StartBurst(LIT);
    for (const Case& c : cases) {
        SCOPED_TRACE("frame " + std::to_string(c.frame));
        DrawFrame(c.frame);
        const std::vector<BurstDraw> draws = BurstDraws();
        ASSERT_GT(draws.size(), FLARES);
        const BurstDraw& centre = draws[FLARES];
        const Vector3 at = NarrowCentre(f32(c.frame) / FPS);
        // The upright centre quad is 200 I wide and 200 high, standing at the box.
        EXPECT_NEAR(centre.corners[0].x - at.x, 100.0f * c.intensity, 1e-3f);
        EXPECT_NEAR(centre.corners[0].y - at.y, -100.0f, 1e-3f);
        EXPECT_NEAR(centre.corners[0].z, at.z, 1e-4f);
        EXPECT_NEAR(centre.material, c.intensity, 1e-5f);
    }
}

TEST_F(EclosionTest, TheDipsLevelTruncatesToAnAlphaOfZero)
{
    StartBurst({{"AlphaType", "0"}, {"RisingTime", "1.5"}, {"StableTime", "1"}, {"FallingTime", "1.5"}});
    DrawFrame(1);
    const std::vector<BurstDraw> draws = BurstDraws();
    ASSERT_GT(draws.size(), FLARES + 1);
    for (const size_t i : {FLARES, FLARES + 1}) {   // the centre and the beam
        SCOPED_TRACE("draw " + std::to_string(i));
        for (const Vertex& corner : draws[i].corners)
            EXPECT_EQ(corner.diffuse, 0x00FFFFFFu);
    }
    // The same quads while stable at MaxIntensity 255 are opaque.
    StartBurst({{"AlphaType", "0"}, {"MaxIntensity", "255"}, {"RisingTime", "1.5"}, {"StableTime", "1"}});
    DrawFrame(16);
    EXPECT_EQ(BurstDraws()[FLARES].corners[0].diffuse, 0xFFFFFFFFu);
}

TEST_F(EclosionTest, SparksStartAThirdIntoTheRiseAllOfThemAtOnce)
{
    struct Case {
        const char* effect;
        size_t      withoutSparks;      // flares, centre and beam
    };
    for (const Case& c : {Case{"0", 11}, Case{"1", 12}}) {
        SCOPED_TRACE(std::string("Effect ") + c.effect);
        StartBurst({{"Effect", c.effect}, {"AlphaType", "1"}, {"RisingTime", "3"}, {"StableTime", "2"}});
        for (i32 frame = 0; frame < 8; ++frame)
            EXPECT_EQ(BurstDrawsAt(frame), c.withoutSparks) << "frame " << frame;
        // At 1 s every spark has flown a second from the box; none is out yet.
        EXPECT_EQ(BurstDrawsAt(8), c.withoutSparks + CEclosion::SPARK_COUNT);
        EXPECT_EQ(BurstDrawsAt(20), c.withoutSparks + CEclosion::SPARK_COUNT);
    }
}

TEST_F(EclosionTest, AfterTheStableEndTheSparksDrawnNeverRiseAndThinOut)
{
    StartBurst({{"AlphaType", "1"}, {"RisingTime", "1"}, {"StableTime", "2"}, {"FallingTime", "5"}});
    // Re-emitted while stable: every spark is drawn.
    for (i32 frame = 8; frame < 24; ++frame)
        EXPECT_EQ(BurstDrawsAt(frame), 11 + CEclosion::SPARK_COUNT) << "frame " << frame;
    size_t last = CEclosion::SPARK_COUNT;
    for (i32 frame = 24; frame <= 64; ++frame) {
        const size_t sparks = BurstDrawsAt(frame) - 11;
        EXPECT_LE(sparks, last) << "frame " << frame;
        last = sparks;
    }
    EXPECT_LT(last, CEclosion::SPARK_COUNT / 4) << "the sparks fade and fall out";
}

TEST_F(EclosionTest, AMissingMeshIsLoggedAndTheBurstOpensAtTheOrigin)
{
    struct Case {
        const char* effect;
        f32         y;                  // the narrow burst opens 5 below
        size_t      centre;             // the wide burst's first centre quad lies flat
    };
    for (const Case& c : {Case{"0", -5.0f, FLARES}, Case{"1", 0.0f, FLARES}}) {
        SCOPED_TRACE(std::string("Effect ") + c.effect);
        LogLines().clear();
        Start({CreateOperation("Eclosion", "Burst", {{"ObjetName", "Nowhere"}, {"Texture", PICTURE},
                                                     {"Effect", c.effect}, {"AlphaType", "1"}, {"StableTime", "4"}})});
        EXPECT_NE(std::find(LogLines().begin(), LogLines().end(), "Could not find Nowhere"), LogLines().end());
        DrawFrame(12);
        const std::vector<BurstDraw> draws = BurstDraws();
        ASSERT_GT(draws.size(), c.centre);
        const Vector3 middle = Middle(draws[c.centre].corners);
        EXPECT_NEAR(middle.x, 0.0f, 1e-4f);
        EXPECT_NEAR(middle.y, c.y, 1e-4f);
        EXPECT_NEAR(middle.z, 0.0f, 1e-4f);
        // The beam stands on the same place.
        const Vector3 beam = Middle(draws[draws.size() - CEclosion::SPARK_COUNT - 1].corners);
        EXPECT_NEAR(beam.y, c.y, 1e-3f);
    }
}

TEST_F(EclosionTest, AFallOfNoLengthEndsDarkWithoutNaN)
{
    StartBurst({{"AlphaType", "1"}, {"StableTime", "1"}, {"FallingTime", "0"}});
    DrawFrame(8);   // at the stable end: the fall's last instant
    const std::vector<BurstDraw> draws = BurstDraws();
    ASSERT_GT(draws.size(), FLARES);
    EXPECT_EQ(draws[FLARES].material, 0.0f);
    for (const BurstDraw& draw : draws)
        for (const Vertex& corner : draw.corners)
            EXPECT_TRUE(std::isfinite(corner.x) && std::isfinite(corner.y) && std::isfinite(corner.z));
}
