// The flies modifier in a model layer on the recording device, around the
// sample scene's spinner: where Init puts the flies over many seeds, the slow
// rates of a stray, a mesh out of view, the sprites' size, counts changed
// after Init, and a swarm made by an UPDATE.
#include "Effects/Modifiers/Flies.h"
#include "Scene/Mesh.h"
#include "Support/ModelLayerFixture.h"
#include "Support/ShowDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr const char* SPINNER = "Spinner";
constexpr const char* PICTURE = "fly.png";

class FliesTest : public ModelLayerTest {
protected:
    void SetUp() override
    {
        ModelLayerTest::SetUp();
        // The kind must be known before Start runs an operation that creates a "Flies" modifier.
        AddKind<CFlies>("Flies");
    }

    // Puts the mesh and picture names first and the caller's parameters after them, while
    // layerParams go to the layer itself. Returns the running swarm, or null when the layer holds
    // none.
    CFlies* StartSwarm(const ParamList& params, const ParamList& layerParams = {})
    {
        ParamList all = {{"ObjetName", SPINNER}, {"Texture", PICTURE}};
        all.insert(all.end(), params.begin(), params.end());
        Start({CreateOperation("Flies", "Swarm", all)}, layerParams);
        return Swarm();
    }
    // Searches by type and not by name, so it also finds a swarm with an empty name. With several
    // swarms it gives the first.
    CFlies* Swarm() const
    {
        for (CModifier* modifier : layer->GetModifiers())
            if (auto* flies = dynamic_cast<CFlies*>(modifier))
                return flies;
        return nullptr;
    }
    // The frame's sprites: the draws after the flies' picture was bound.
    std::vector<std::vector<Vertex>> FlyDraws() const
    {
        std::vector<std::vector<Vertex>> draws;
        bool bound = false;
        // Index into drawnVertices, which has an entry for plain and indexed draws alike. The
        // model's own draws must therefore be counted too: after one DrawIndexed, the first sprite
        // is entry 1.
        size_t draw = 0;
        for (const std::string& call : device.calls) {
            // Any other picture bound to stage 0 ends the run of sprites.
            if (call.rfind("SetTexture(0,", 0) == 0)
                bound = call == std::string("SetTexture(0,") + PICTURE + ")";
            if (call.rfind("Draw(", 0) == 0 && bound)
                draws.push_back(device.drawnVertices[draw]);
            if (call.rfind("Draw(", 0) == 0 || call.rfind("DrawIndexed(", 0) == 0)
                ++draw;
        }
        return draws;
    }
    // A corner's offset from the sprite's middle in the camera's axes.
    Vector3 InCameraAxes(const Vertex& corner, const Vector3& middle) const
    {
        // Only the rotation part of the view matrix is applied, with the vector as a row. Its
        // translation has no place here, because the difference of two points is a direction.
        const auto& v = device.view.m;
        const f32 x = corner.x - middle.x, y = corner.y - middle.y, z = corner.z - middle.z;
        return Vector3(v[0][0] * x + v[1][0] * y + v[2][0] * z, v[0][1] * x + v[1][1] * y + v[2][1] * z,
                       v[0][2] * x + v[1][2] * y + v[2][2] * z);
    }
    // The fly's offset from the mesh at local time t, as its rates stand.
    static Vector3 Offset(const FlyRecord& fly, f32 radius, f32 t)
    {
        // At t = 0 the cosines are 1 and the sine is 0, so the offset is base + (radius, radius,
        // 0).
        return Vector3(std::cos(fly.rates.x * t) * radius + fly.base.x, std::cos(fly.rates.y * t) * radius + fly.base.y,
                       std::sin(fly.rates.z * t) * radius + fly.base.z);
    }
    static f32 Length(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
    // Expects four corners, each weighing a quarter.
    static Vector3 Middle(const std::vector<Vertex>& corners)
    {
        Vector3 sum;
        for (const Vertex& v : corners) {
            sum.x += v.x / 4.0f;
            sum.y += v.y / 4.0f;
            sum.z += v.z / 4.0f;
        }
        return sum;
    }
};

} // namespace

TEST_F(FliesTest, BasesSpreadAroundZoneMinAndRatesStayWithinOne)
{
    struct Case {
        const char* zoneMin;
        const char* zoneMax;
        f32         low, high;          // 2 ZoneMin - ZoneMax .. ZoneMax
    };
    Start({});
    for (const Case& c : {Case{"0", "1", -1.0f, 1.0f}, Case{"10", "50", -30.0f, 50.0f}}) {
        SCOPED_TRACE(std::string("ZoneMin ") + c.zoneMin + ", ZoneMax " + c.zoneMax);
        // The extremes start at the opposite ends of the range, so the first base read replaces
        // them.
        f32 lowest = c.high, highest = c.low;
        for (u32 seed = 1; seed <= 100; ++seed) {
            // Seeded before the swarm is made, so each seed gives the same flies on every run.
            SRand(seed);
            // This swarm belongs to no layer, so the test itself calls Init after the parameters
            // are set, and Release at the end.
            CFlies flies(&device, Scene());
            for (const auto& [name, value] : ParamList{{"ObjetName", SPINNER}, {"Texture", PICTURE}, {"NBFlies", "20"},
                                                       {"ZoneMin", c.zoneMin}, {"ZoneMax", c.zoneMax}})
                flies.SetParameter(name, value);
            flies.Init();
            ASSERT_EQ(flies.Flies().size(), 20u);
            for (const FlyRecord& fly : flies.Flies()) {
                for (const f32 b : {fly.base.x, fly.base.y, fly.base.z}) {
                    EXPECT_GE(b, c.low);
                    EXPECT_LE(b, c.high);
                    lowest = std::min(lowest, b);
                    highest = std::max(highest, b);
                }
                for (const f32 r : {fly.rates.x, fly.rates.y, fly.rates.z})
                    EXPECT_LE(std::fabs(r), 1.0f);
            }
            flies.Release();
        }
        // The whole range is used, on both sides of ZoneMin.
        const f32 spread = c.high - c.low;
        // For ZoneMin 10 and ZoneMax 50 the range is 2 x 10 - 50 = -30 to 50, a spread of 80. Some
        // base must lie below -22 and some above 42.
        EXPECT_LT(lowest, c.low + 0.1f * spread);
        EXPECT_GT(highest, c.high - 0.1f * spread);
    }
}

TEST_F(FliesTest, AStrayGetsSlowRatesFromTheNextFrameAndTheOthersKeepTheirs)
{
    CFlies* swarm = StartSwarm({{"NBFlies", "60"}, {"ZoneMin", "10"}, {"ZoneMax", "50"}});
    // Equal to ZoneMax: the same number is the radius of the orbits and the distance at which a
    // fly counts as a stray.
    const f32 radius = 50.0f;
    size_t strays = 0, others = 0;
    for (const i32 frame : {8, 16}) {
        // Copied before the draw, because drawing a frame may replace the rates in the swarm. At
        // frame 16 the copy already holds the slow rates given at frame 8, so their use in drawing
        // is checked as well.
        const std::vector<FlyRecord> before = swarm->Flies();
        DrawFrame(frame);
        const std::vector<std::vector<Vertex>> draws = FlyDraws();
        ASSERT_EQ(draws.size(), before.size());
        const f32 t = f32(frame) / FPS;
        // The scene is keyed at 30 frames a second and the show runs at FPS, so the time in
        // seconds is converted before the mesh is asked for its place.
        const Vector3 centre = Scene()->FindMesh(SPINNER)->GetPosition(30.0f * t);
        for (size_t i = 0; i < before.size(); ++i) {
            SCOPED_TRACE("fly " + std::to_string(i) + " at frame " + std::to_string(frame));
            const Vector3 p = Offset(before[i], radius, t);
            // Drawn where the rates it came with put it.
            const Vector3 drawn = Middle(draws[i]);
            EXPECT_NEAR(drawn.x, centre.x + p.x, 1e-3f);
            EXPECT_NEAR(drawn.y, centre.y + p.y, 1e-3f);
            EXPECT_NEAR(drawn.z, centre.z + p.z, 1e-3f);
            const FlyRecord& after = swarm->Flies()[i];
            // The distance is taken from the mesh and includes the base. A fly whose base is far
            // out can therefore stray whatever its rates are.
            if (Length(p) >= radius) {
                ++strays;
                for (const f32 r : {after.rates.x, after.rates.y, after.rates.z})
                    EXPECT_LE(std::fabs(r), 0.05f);
            } else {
                ++others;
                // Compared exactly, since a fly inside the radius keeps its rates untouched.
                EXPECT_EQ(after.rates.x, before[i].rates.x);
                EXPECT_EQ(after.rates.y, before[i].rates.y);
                EXPECT_EQ(after.rates.z, before[i].rates.z);
            }
        }
    }
    // Both branches must have been taken, or the checks inside the loop would prove nothing about
    // one of them.
    EXPECT_GT(strays, 0u);
    EXPECT_GT(others, 0u);
}

TEST_F(FliesTest, WhileTheMeshIsCulledNothingIsDrawnAndNoRateChanges)
{
    // Nothing lies between the planes.
    CFlies* swarm = StartSwarm({{"NBFlies", "10"}}, {{"FarPlane", "1.5"}});
    const std::vector<FlyRecord> before = swarm->Flies();
    for (const i32 frame : {8, 16, 24}) {
        DrawFrame(frame);
        EXPECT_TRUE(FlyDraws().empty());
        EXPECT_FALSE(device.Called("SetTexture(0,fly.png)"));
    }
    // The test for strays belongs to the drawing, so a culled mesh leaves even far flies with the
    // rates Init gave them.
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(swarm->Flies()[i].rates.x, before[i].rates.x);
        EXPECT_EQ(swarm->Flies()[i].rates.y, before[i].rates.y);
        EXPECT_EQ(swarm->Flies()[i].rates.z, before[i].rates.z);
    }
}

TEST_F(FliesTest, TheScaleCountsTwiceSoXScale2GivesAHalfWidthOf4)
{
    StartSwarm({{"XScale", "2"}, {"YScale", "0.5"}});
    DrawFrame(8);
    const std::vector<std::vector<Vertex>> draws = FlyDraws();
    // No NBFlies is given, and one fly is the default.
    ASSERT_EQ(draws.size(), 1u);
    const Vector3 middle = Middle(draws[0]);
    // Before scaling the half size is 1: 1 x 2 x 2 = 4 across and 1 x 0.5 x 0.5 = 0.25 up. The
    // depth is 0 in the camera's axes because the sprite faces the camera.
    const Vector3 expected[4] = {{4, -0.25f, 0}, {4, 0.25f, 0}, {-4, -0.25f, 0}, {-4, 0.25f, 0}};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("corner " + std::to_string(k));
        const Vector3 offset = InCameraAxes(draws[0][k], middle);
        EXPECT_NEAR(offset.x, expected[k].x, 1e-3f);
        EXPECT_NEAR(offset.y, expected[k].y, 1e-3f);
        EXPECT_NEAR(offset.z, expected[k].z, 1e-3f);
        EXPECT_EQ(draws[0][k].diffuse, 0xFFFFFFFFu);
    }
    // The picture is mirrored left to right.
    EXPECT_FLOAT_EQ(draws[0][0].tu, 0.002f);
    EXPECT_FLOAT_EQ(draws[0][2].tu, 0.998f);
}

TEST_F(FliesTest, ACountChangedAfterInitDrawsAtMostTheFliesInitMade)
{
    struct Case {
        const char* count;
        size_t      drawn;
    };
    StartSwarm({{"NBFlies", "3"}});
    // The number drawn is the smaller of NBFlies and the flies made, and none for a negative
    // count. The last case brings back all three, so lowering the count destroys no fly.
    for (const Case& c : {Case{"10", 3}, Case{"2", 2}, Case{"-1", 0}, Case{"3", 3}}) {
        SCOPED_TRACE(std::string("NBFlies ") + c.count);
        Update({}, {UpdateOperation("Swarm", {{"NBFlies", c.count}})}, 8);
        DrawFrame(8);
        EXPECT_EQ(FlyDraws().size(), c.drawn);
    }
    // A negative count at Init makes none.
    EXPECT_EQ(StartSwarm({{"NBFlies", "-4"}})->Flies().size(), 0u);
    DrawFrame(8);
    EXPECT_TRUE(FlyDraws().empty());
}

TEST_F(FliesTest, ASwarmMadeByAnUpdateStartsItsClockAtOnceAndKeepsAnEmptyName)
{
    Start({});
    Update({}, {CreateOperation("Flies", "", {{"ObjetName", SPINNER}, {"Texture", PICTURE}, {"NBFlies", "4"}})}, 20);
    CFlies* swarm = Swarm();
    ASSERT_NE(swarm, nullptr);
    EXPECT_EQ(swarm->GetName(), "");
    const std::vector<FlyRecord> flies = swarm->Flies();
    // At its local time 0 every orbit stands at its start, around the mesh's place at frame 0.
    DrawFrame(20);
    const std::vector<std::vector<Vertex>> draws = FlyDraws();
    ASSERT_EQ(draws.size(), flies.size());
    // The mesh is placed by the swarm's local time, not by the show's. At frame 20 the swarm is
    // just born, so its time is 0 although the layer's is 2.5 s.
    const Vector3 centre = Scene()->FindMesh(SPINNER)->GetPosition(0.0f);
    for (size_t i = 0; i < flies.size(); ++i) {
        const Vector3 drawn = Middle(draws[i]);
        // The default radius is 1, which gives the start offset (1, 1, 0) before the base is
        // added.
        EXPECT_NEAR(drawn.x, centre.x + 1.0f + flies[i].base.x, 1e-3f);
        EXPECT_NEAR(drawn.y, centre.y + 1.0f + flies[i].base.y, 1e-3f);
        EXPECT_NEAR(drawn.z, centre.z + flies[i].base.z, 1e-3f);
    }
}

TEST_F(FliesTest, AMeshNotFoundStopsTheShowWithItsName)
{
    // The mesh is looked up while the layer starts, so the error comes before any frame is drawn.
    const std::string error =
        ErrorText([this] { Start({CreateOperation("Flies", "Swarm", {{"ObjetName", "Nowhere"}, {"Texture", PICTURE}})}); });
    EXPECT_EQ(error, "Cannot find objet [Nowhere]");
}
