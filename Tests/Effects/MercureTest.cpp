// The mercury pass in a model layer on the recording device: the grid it
// builds, its waves and the texture shift of their normals, and the target
// that every frame binds and unbinds, also when the window closes within it.
#include "Effects/Modifiers/Mercure.h"
#include "Support/MeshModifierFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

const char* const TARGET = "SetRenderTarget([target 512])";
const char* const BACK_BUFFER = "SetRenderTarget(-)";

class MercureTest : public MeshModifierTest {
protected:
    void SetUp() override
    {
        MeshModifierTest::SetUp();
        AddKind<CMercure>("Mercure");
    }

    // A mercury pass named "Liquid"; its grid is the last buffer made.
    CMercure* StartMercure(const ParamList& params, const LayerOperations& after = {})
    {
        LayerOperations nested = {CreateOperation("Mercure", "Liquid", params)};
        nested.insert(nested.end(), after.begin(), after.end());
        Start(nested);
        grid = device.Buffer();
        return Hosted<CMercure>("Liquid");
    }
    // The grid of a pass with these parameters as the draw of this frame found it.
    std::vector<Vertex> DrawnGrid(const ParamList& params, i32 frame)
    {
        StartMercure(params);
        DrawFrame(frame);
        return grid->vertices;
    }
    // The last SetRenderTarget of the frame, "" without one.
    std::string LastTarget() const { return LastCall("SetRenderTarget"); }

    CFakeVertexBuffer* grid = nullptr;
};

} // namespace

TEST_F(MercureTest, TheGridHasGridSizePlusOneVerticesASideAndTwoTrianglesACell)
{
    struct Case {
        const char* gridSize;
        i32         held;
        u32         vertices;
        u32         indices;
    };
    const Case cases[] = {
        {"2", 4, 25, 96},
        {"40", 40, 1681, 9600},
        {"300", 255, 65536, 390150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("GridSize ") + c.gridSize);
        device.ClearCalls();
        CMercure* mercure = StartMercure({{"GridSize", c.gridSize}});
        EXPECT_EQ(mercure->GetGridSize(), c.held);
        EXPECT_TRUE(device.Called("VB.Create(0," + std::to_string(c.vertices) + "," + std::to_string(c.indices) + ")"));
        EXPECT_TRUE(device.Called("CreateRenderTarget(512,null,0)"));
        ASSERT_EQ(grid->Indices().size(), c.indices);
        u32 largest = 0;
        for (const u16 index : grid->Indices())
            largest = std::max<u32>(largest, index);
        EXPECT_EQ(largest, c.vertices - 1) << "no index wrapped";
    }
    // Side 4 by hand: vertex b x 5 + a at (a / 4 - 0.5, b / 4 - 0.5), mapped upside down.
    StartMercure({{"GridSize", "2"}});
    const std::vector<u16>& indices = grid->Indices();
    EXPECT_EQ(std::vector<u16>(indices.begin(), indices.begin() + 6), (std::vector<u16>{0, 1, 5, 5, 1, 6}));
    EXPECT_EQ(std::vector<u16>(indices.end() - 6, indices.end()), (std::vector<u16>{18, 19, 23, 23, 19, 24}));
    const Vertex& v = grid->vertices[7];          // a 2, b 1
    EXPECT_FLOAT_EQ(v.x, 0.0f);
    EXPECT_FLOAT_EQ(v.y, -0.25f);
    EXPECT_FLOAT_EQ(v.tu2, 0.5f);
    EXPECT_FLOAT_EQ(v.tv2, 0.75f);
    EXPECT_EQ(v.nz, 1.0f);
    EXPECT_EQ(v.diffuse, 0x00FFFFFFu);
}

TEST_F(MercureTest, AFrameSendsTheModelIntoTheTargetAndLaysItBackOverTheScreen)
{
    StartMercure({{"Variant", "1"}});
    const size_t depth = device.transformStack.size();
    DrawFrame(4);
    ASSERT_FALSE(device.calls.empty());
    EXPECT_EQ(device.CallsFrom(TARGET).at(1), "Clear(0)");
    const std::vector<std::string> expected = {BACK_BUFFER, "SetLighting(0)", "SetAlphaBlendEnable(0)", "SetZEnable(0)",
                                               "SetCullMode(0)", "SetOrtho(1,1,20,-20)", "SetTexture(0,[target 512])",
                                               "VB.Lock()", "VB.Unlock()", "VB.Draw(3)",
                                               "SetProjection()", "SetView()", "SetWorld()"};
    EXPECT_EQ(device.CallsFrom(BACK_BUFFER), expected);
    EXPECT_TRUE(device.CallsFrom(TARGET).size() > expected.size() + 2) << "the model between the two";
    EXPECT_EQ(device.transformStack.size(), depth) << "the transforms popped";
}

TEST_F(MercureTest, TheWavesFollowTheirVariantAndTheNormalsShiftTheMapping)
{
    const std::vector<Vertex> pattern = DrawnGrid({{"GridSize", "8"}}, 0);
    ASSERT_EQ(pattern.size(), 81u);
    // At local 0 every vertex of the wave-count pattern has no phase of its own.
    for (const Vertex& v : pattern) {
        const f32 d = std::sqrt(v.x * v.x + v.y * v.y);
        EXPECT_NEAR(v.z, std::fabs(std::cos(d) * std::cos(16.0f * v.y) * std::sin(16.0f * v.x)) / 700.0f, 1e-7f);
    }
    const std::vector<Vertex> rings = DrawnGrid({{"GridSize", "8"}, {"Variant", "1"}}, 4);
    for (const Vertex& v : rings) {
        const f32 e = 1.0f - std::sqrt(v.x * v.x + v.y * v.y);
        EXPECT_NEAR(v.z, std::sin((e + 0.5f) * 10.0f) * std::sin(e * 0.004f), 1e-7f);
    }
    for (const std::vector<Vertex>* grid : {&pattern, &rings}) {
        bool bent = false;
        for (const Vertex& v : *grid) {
            EXPECT_NEAR(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz, 1.0f, 1e-5f);
            EXPECT_FLOAT_EQ(v.tu, v.tu2 + 0.5f * v.nx);
            EXPECT_FLOAT_EQ(v.tv, v.tv2 + 0.5f * v.ny);
            bent = bent || v.nx != 0.0f;
        }
        EXPECT_TRUE(bent);
    }
    // Variant 2 is Variant 1; Effect changes nothing.
    const auto same = [](const std::vector<Vertex>& a, const std::vector<Vertex>& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const Vertex& p, const Vertex& q) {
                   return p.z == q.z && p.tu == q.tu && p.tv == q.tv;
               });
    };
    EXPECT_TRUE(same(DrawnGrid({{"GridSize", "8"}, {"Variant", "2"}, {"Effect", "7"}}, 4), rings));
    EXPECT_FALSE(same(DrawnGrid({{"GridSize", "8"}}, 4), rings));
    // No attenuation at all leaves the surface flat rather than undefined.
    const std::vector<Vertex> flat = DrawnGrid({{"GridSize", "8"}, {"Attenuation", "0"}}, 4);
    EXPECT_TRUE(AllFinite(flat));
}

TEST_F(MercureTest, TheTargetIsUnboundInEveryFrameThatBoundItAlsoWhenTheWindowClosesWithinIt)
{
    // The recorder after it moves the clock half a second on in its BeforeDraw,
    // past the end of the window of frames 6, 7 and 8.
    StartMercure({{"LifeTime", "1"}}, {CreateOperation("Recorder", "Slow", {{"StepsClock", "4"}})});
    for (const i32 frame : {2, 6, 7, 8}) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        DrawFrame(frame);
        EXPECT_EQ(device.Count(TARGET), 1u);
        EXPECT_EQ(LastTarget(), BACK_BUFFER);
        EXPECT_TRUE(device.Called("VB.Draw(3)"));
    }
    DrawFrame(12);
    EXPECT_EQ(device.Count("SetRenderTarget("), 0u) << "after the window the model goes straight to the screen";
}

TEST_F(MercureTest, ReleaseInTheMiddleOfARedirectPutsTheBackBufferBackBeforeTheTargetGoes)
{
    CMercure* mercure = StartMercure({});
    DrawFrame(1);
    device.ClearCalls();
    mercure->BeforeDraw();
    const LayerOperations remove = {DeleteOperation("Liquid")};
    layer->ProcessChildOperations(&remove);
    const std::vector<std::string> after = device.CallsFrom(BACK_BUFFER);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(std::count(after.begin(), after.end(), "DeleteTexture(1)"), 1);
    EXPECT_EQ(std::count(after.begin(), after.end(), "DeleteVertexBuffer(1)"), 1);
}
