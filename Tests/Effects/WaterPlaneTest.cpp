// The water plane on the sample scene's "Water.UserModif" quad, in a model
// layer on the recording device: the grid it builds, one ripple step against
// a field worked out by hand, when steps and drops fall due, its errors, and
// parameters outside its limits.
#include "Effects/Modifiers/WaterPlane.h"
#include "Support/MeshModifierFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

const char* const WATER = "Water.UserModif";

// The quad lies at y 0.5 from (-40, -140) to (40, -60); 8 frames a second, and
// the layer shows frame 0 throughout, so the water stays in view.
const ParamList LAYER = {{"ForceFrame", "0"}};

class WaterPlaneTest : public MeshModifierTest {
protected:
    void SetUp() override
    {
        MeshModifierTest::SetUp();
        AddKind<CWaterPlane>("WaterPlane");
    }

    // A water plane named "Water" with these parameters over the defaults
    // given here; a first frame puts the scene's camera in place.
    CWaterPlane* StartWater(const ParamList& params)
    {
        ParamList all = {{"Object", WATER}, {"PeakFrequency", "1000"}};
        all.insert(all.end(), params.begin(), params.end());
        Start({CreateOperation("WaterPlane", "Water", all)}, LAYER);
        DrawFrame(0);
        EXPECT_TRUE(Scene()->IsMeshVisible(Mesh(WATER)));
        return Hosted<CWaterPlane>("Water");
    }

    static Vector3 Cross(const Vector3& a, const Vector3& b)
    {
        return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    }
    static Vector3 At(const Vertex& v) { return Vector3(v.x, v.y, v.z); }
    static Vector3 Minus(const Vector3& a, const Vector3& b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
};

} // namespace

TEST_F(WaterPlaneTest, TheQuadBecomesAGridOfSixBySixWithTwoFacesACellWoundByInvertNormals)
{
    for (const char* invert : {"No", "Yes"}) {
        SCOPED_TRACE(std::string("InvertNormals ") + invert);
        StartWater({{"SquareSize", "6"}, {"InvertNormals", invert}});
        const CMesh& mesh = *Mesh(WATER);
        ASSERT_EQ(mesh.vertices.size(), 36u);
        for (u32 r = 0; r < 6; ++r) {
            for (u32 c = 0; c < 6; ++c) {
                const Vertex& v = mesh.keptVertices[r * 6 + c];
                EXPECT_FLOAT_EQ(v.x, -40.0f + 16.0f * f32(c));
                EXPECT_FLOAT_EQ(v.y, 0.5f);
                EXPECT_FLOAT_EQ(v.z, -140.0f + 16.0f * f32(r));
                EXPECT_FLOAT_EQ(v.tu, f32(c) / 5.0f);
                EXPECT_FLOAT_EQ(v.tv, f32(r) / 5.0f);
                EXPECT_EQ(v.diffuse, 0x00FFFFFFu);
                EXPECT_EQ(v.ny, 1.0f) << "lit as the quad was";
            }
        }
        EXPECT_EQ(mesh.vertices.size(), mesh.keptVertices.size());

        ASSERT_EQ(mesh.faces.size(), 50u);
        EXPECT_EQ(mesh.faceCount, 50u);
        EXPECT_EQ(mesh.indices.size(), 150u) << "the scene's index list made again";
        const bool inverted = invert[0] == 'Y';
        const auto faceText = [&mesh](size_t i) {
            const Face& f = mesh.faces[i];
            return std::to_string(f.a) + " " + std::to_string(f.b) + " " + std::to_string(f.c);
        };
        EXPECT_EQ(faceText(0), inverted ? "0 6 1" : "0 1 6");
        EXPECT_EQ(faceText(1), inverted ? "1 6 7" : "6 1 7");
        EXPECT_EQ(faceText(2), inverted ? "1 7 2" : "1 2 7");
        EXPECT_EQ(faceText(49), inverted ? "29 34 35" : "34 29 35");
        // Every face turns the same way: up with InvertNormals, down without.
        for (size_t i = 0; i < mesh.faces.size(); ++i) {
            const Face& f = mesh.faces[i];
            const Vector3 a = At(mesh.keptVertices[f.a]), b = At(mesh.keptVertices[f.b]), c = At(mesh.keptVertices[f.c]);
            const f32 turn = Cross(Minus(b, a), Minus(c, b)).y;
            EXPECT_EQ(turn > 0.0f, inverted) << "face " << i;
        }
        // The normal is the first two corners' cross product, unit length.
        const Vector4& n = Hosted<CWaterPlane>("Water")->GetNormal();
        const Vector3 expected = Cross(Vector3(-40, 0.5f, -140), Vector3(40, 0.5f, -140));
        const f32 length = std::sqrt(expected.x * expected.x + expected.y * expected.y + expected.z * expected.z);
        EXPECT_FLOAT_EQ(n.x, expected.x / length);
        EXPECT_FLOAT_EQ(n.y, expected.y / length);
        EXPECT_FLOAT_EQ(n.z, expected.z / length);
    }
}

TEST_F(WaterPlaneTest, OneStepMovesTheFieldAsWorkedOutByHandAndDensityIsTruncated)
{
    // Density 2.5 damps as 2: each step keeps half of the wave.
    CWaterPlane* water = StartWater({{"SquareSize", "6"}, {"Density", "2.5"}, {"UpdateFrequency", "0.5"}});
    const i32 before = water->GetCurrentBuffer();
    std::vector<f32>& src = water->Heights(before);
    std::vector<f32>& dst = water->Heights(1 - before);
    src[14] = 4.0f;       // row 2, column 2
    dst[21] = 1.0f;       // row 3, column 3: beside it, one step back
    dst[28] = 2.0f;       // row 4, column 4: out of its reach
    dst[0] = 5.0f;        // a border cell: never stepped
    const std::vector<f32> field = src;
    DrawFrame(5);         // 0.625 s: due

    ASSERT_EQ(water->GetCurrentBuffer(), 1 - before);
    std::vector<f32> expected(36, 0.0f);
    for (const i32 k : {7, 8, 9, 13, 15, 19, 20})
        expected[k] = (4.0f * 0.25f - 0.0f) * 0.5f;
    expected[21] = (4.0f * 0.25f - 1.0f) * 0.5f;
    expected[28] = (0.0f - 2.0f) * 0.5f;
    expected[0] = 5.0f;
    EXPECT_EQ(water->Heights(water->GetCurrentBuffer()), expected);
    EXPECT_EQ(water->Heights(before), field) << "the step before is kept to blend from";

    // In the frame of the step the blend is all on the step before.
    const CMesh& mesh = *Mesh(WATER);
    const Vector4& n = water->GetNormal();
    EXPECT_FLOAT_EQ(mesh.vertices[14].y, mesh.keptVertices[14].y + 4.0f * n.y);
    EXPECT_FLOAT_EQ(mesh.vertices[14].z, mesh.keptVertices[14].z + 4.0f * n.z);
    EXPECT_EQ(mesh.vertices[13].y, mesh.keptVertices[13].y);
    // Half-way to the next step, half of each.
    DrawFrame(7);         // 0.875 s: 0.25 of 0.5 past the step
    EXPECT_FLOAT_EQ(mesh.vertices[14].y, mesh.keptVertices[14].y + (0.5f * 4.0f + 0.5f * 0.0f) * n.y);
    EXPECT_FLOAT_EQ(mesh.vertices[8].y, mesh.keptVertices[8].y + (0.5f * 0.0f + 0.5f * 0.5f) * n.y);
}

TEST_F(WaterPlaneTest, AStepFallsDueOnlyStrictlyPastTheIntervalAndWithoutOneEveryFrame)
{
    struct Case {
        const char*         interval;
        std::vector<i32>    stepFrames;     // of frames 1 to 10, at 8 a second
    };
    const Case cases[] = {
        {"0.5", {5, 10}},                   // 0.5 s after the last step is not yet past it
        {"0.25", {3, 6, 9}},
        {"0", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"-1", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("UpdateFrequency ") + c.interval);
        CWaterPlane* water = StartWater({{"SquareSize", "8"}, {"UpdateFrequency", c.interval}});
        std::vector<i32> steps;
        for (i32 frame = 1; frame <= 10; ++frame) {
            const i32 before = water->GetCurrentBuffer();
            DrawFrame(frame);
            if (water->GetCurrentBuffer() != before)
                steps.push_back(frame);
        }
        EXPECT_EQ(steps, c.stepFrames);
    }
}

TEST_F(WaterPlaneTest, AfterARestartOfItsClockItStepsAgainFromThere)
{
    CWaterPlane* water = StartWater({{"SquareSize", "8"}, {"UpdateFrequency", "0.5"}, {"PeakFrequency", "1"},
                                     {"PeakSize", "10"}});
    for (i32 frame = 1; frame <= 40; ++frame)
        DrawFrame(frame);
    Update({}, {UpdateOperation("Water", {}, MoveTarget::None, true)}, 41);
    std::vector<i32> steps;
    for (i32 frame = 41; frame <= 56; ++frame) {
        const i32 before = water->GetCurrentBuffer();
        DrawFrame(frame);
        if (water->GetCurrentBuffer() != before)
            steps.push_back(frame);
        // Blended between its two steps, never beyond them.
        const CMesh& mesh = *Mesh(WATER);
        for (size_t i = 0; i < mesh.vertices.size(); ++i)
            EXPECT_LE(std::fabs(mesh.vertices[i].y - mesh.keptVertices[i].y), 10.0f) << "frame " << frame;
    }
    EXPECT_EQ(steps, (std::vector<i32>{46, 51, 56})) << "0.5 s after the restart, and on";
}

TEST_F(WaterPlaneTest, DropsFallOnlyInsideTheBorderAtTheirOwnInterval)
{
    // Side 8: rows and columns 4 to 6 take drops. The field is flattened
    // before each frame, so the step before holds the drop alone.
    CWaterPlane* water = StartWater({{"SquareSize", "8"}, {"UpdateFrequency", "0.1"}, {"PeakFrequency", "0.1"},
                                     {"PeakSize", "10"}});
    std::set<i32> rows, columns;
    for (i32 frame = 1; frame <= 120; ++frame) {
        water->Heights(0).assign(64, 0.0f);
        water->Heights(1).assign(64, 0.0f);
        DrawFrame(frame);
        const std::vector<f32>& dropped = water->Heights(1 - water->GetCurrentBuffer());
        const auto peak = std::max_element(dropped.begin(), dropped.end());
        ASSERT_EQ(*peak, 10.0f) << "frame " << frame;
        const i32 k = i32(peak - dropped.begin()), row = k / 8, column = k % 8;
        rows.insert(row);
        columns.insert(column);
        EXPECT_EQ(std::count(dropped.begin(), dropped.end(), 5.0f), 4);
        for (const i32 neighbour : {k - 1, k + 1, k - 8, k + 8})
            EXPECT_EQ(dropped[neighbour], 5.0f);
    }
    EXPECT_EQ(rows, (std::set<i32>{4, 5, 6}));
    EXPECT_EQ(columns, (std::set<i32>{4, 5, 6}));

    // With a longer interval the first drop waits until it has passed.
    water = StartWater({{"SquareSize", "8"}, {"UpdateFrequency", "0.1"}, {"PeakFrequency", "1"}});
    for (i32 frame = 1; frame <= 9; ++frame) {
        DrawFrame(frame);
        const std::vector<f32>& a = water->Heights(0);
        const std::vector<f32>& b = water->Heights(1);
        const bool flat = std::all_of(a.begin(), a.end(), [](f32 h) { return h == 0.0f; }) &&
                          std::all_of(b.begin(), b.end(), [](f32 h) { return h == 0.0f; });
        EXPECT_EQ(flat, frame < 9) << "frame " << frame;
    }
}

TEST_F(WaterPlaneTest, AlreadyMovingStartsWithRandomHeightsInsideTheBorder)
{
    CWaterPlane* water = StartWater({{"SquareSize", "30"}, {"PeakSize", "40"}, {"Density", "200"},
                                     {"AlreadyMoving", "Yes"}});
    // The first frame drew before any step: the field as Init made it.
    const std::vector<f32> start = water->Heights(water->GetCurrentBuffer());
    bool moving = false;
    for (i32 row = 0; row < 30; ++row) {
        for (i32 column = 0; column < 30; ++column) {
            const f32 h = start[size_t(row) * 30 + column];
            const bool border = row == 0 || column == 0 || row == 29 || column == 29;
            if (border)
                EXPECT_EQ(h, 0.0f);
            EXPECT_GE(h, -10.0f);
            EXPECT_LT(h, 10.0f);
            moving = moving || h != 0.0f;
        }
    }
    EXPECT_TRUE(moving);
    const CMesh& mesh = *Mesh(WATER);
    DrawFrame(1);
    EXPECT_FALSE(std::equal(mesh.vertices.begin(), mesh.vertices.end(), mesh.keptVertices.begin(),
                            [](const Vertex& a, const Vertex& b) { return a.y == b.y; }))
        << "the surface moves from its first frame";
}

TEST_F(WaterPlaneTest, AMeshThatIsNoFourCornerUserModifQuadIsRefused)
{
    struct Case {
        const char* object;
        const char* error;
    };
    const Case cases[] = {
        {"Lake", "Could not find meshe [Lake]"},
        {"Ground", "Cannot use mesh [Ground], must have the flag .UserModif"},
        {"Target.UserModif", "Cannot use mesh [Target.UserModif], must have exactly 4 vertices, (Currently has 24)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        EXPECT_EQ(ErrorText([&] { Start({CreateOperation("WaterPlane", "Water", {{"Object", c.object}})}); }),
                  c.error);
    }
}

TEST_F(WaterPlaneTest, ParametersOutsideTheLimitsAreHeldAndNeverGiveNaN)
{
    struct Case {
        ParamList   params;
        i32         side;
        const char* logged;         // "" for none
    };
    const Case cases[] = {
        {{{"SquareSize", "2"}}, 6, "SquareSize 2 held to 6"},
        {{{"SquareSize", "-5"}}, 6, "SquareSize -5 held to 6"},
        {{{"SquareSize", "300"}}, 256, "SquareSize 300 held to 256"},
        {{{"Density", "0"}}, 32, "Density 0.00 held to 1"},
        {{{"Density", "-3"}}, 32, "Density -3.00 held to 1"},
        {{{"Density", "nan"}}, 32, "held to 1"},
        {{{"UpdateFrequency", "0"}}, 32, ""},
        {{{"UpdateFrequency", "-1"}, {"PeakFrequency", "0"}}, 32, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params[0].first + " " + c.params[0].second);
        LoggedModifierLines().clear();
        ParamList params = {{"PeakFrequency", "0.3"}};
        params.insert(params.end(), c.params.begin(), c.params.end());
        CWaterPlane* water = StartWater(params);
        EXPECT_EQ(water->GetSquareSize(), c.side);
        EXPECT_EQ(Mesh(WATER)->vertices.size(), size_t(c.side) * c.side);
        if (*c.logged)
            EXPECT_TRUE(Logged(c.logged));
        for (i32 frame = 1; frame <= 24; ++frame)
            DrawFrame(frame);
        EXPECT_TRUE(AllFinite(Mesh(WATER)->vertices));
        for (const i32 buffer : {0, 1})
            for (const f32 h : water->Heights(buffer))
                ASSERT_TRUE(std::isfinite(h));
    }
}

TEST_F(WaterPlaneTest, ReleaseHidesTheMeshAndTheModelKeepsTheGrid)
{
    StartWater({{"SquareSize", "6"}});
    DrawFrame(2);
    const LayerOperations remove = {DeleteOperation("Water")};
    layer->ProcessChildOperations(&remove);
    const CMesh& mesh = *Mesh(WATER);
    EXPECT_NE(mesh.flags & MESH_HIDDEN, 0u);
    EXPECT_EQ(mesh.vertices.size(), 36u);
}
