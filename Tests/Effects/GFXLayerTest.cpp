/*
 * Checks the picture layer on a recording device: which resources it loads, which states it sets
 * and restores, and where the corners of its picture land. A test starts the layer with script
 * parameters, draws frames at 8 a second, and reads back the calls and vertices of the last frame.
 * The Effect parameter picks the routine that moves the picture: fade, hold, exploding grid or
 * drop. The level comes from the time envelope, Intensity and Scintille. Frames must be drawn in
 * order where a fall is tested, because the layer compares each level with that of the frame
 * before.
 */
#include "Effects/Layers/GFXLayer.h"

#include "Support/EffectDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

class GFXLayerTest : public EffectLayerTest {
protected:
    // Puts a picture name in front of the caller's parameters, so a test names only what it is
    // about.
    CLayer* StartGfx(Params params)
    {
        params.insert(params.begin(), {"Texture", "pic.png"});
        return Start("GFXLayer", params);
    }
};

// False as soon as one position holds a NaN or an infinity, and true for an empty list.
bool Finite(const std::vector<Vertex>& vertices)
{
    return std::all_of(vertices.begin(), vertices.end(),
                       [](const Vertex& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); });
}

} // namespace

TEST_F(GFXLayerTest, RegistersUnderItsScriptNameWithADefaultName)
{
    CLayer* gfx = Make("GFXLayer");
    EXPECT_NE(dynamic_cast<CGFXLayer*>(gfx), nullptr);
    EXPECT_TRUE(std::regex_match(gfx->GetName(), std::regex(R"(Gfx Layer \[[0-9A-F]+\])"))) << gfx->GetName();
    EXPECT_EQ(gfx->GetAutoDelete(), 1);
    // Every parameter a script may give, those nothing reads included.
    for (const char* name : {"Effect", "AlphaType", "AlphaTexture", "Texture", "XOffset", "YOffset", "XOffsetStart",
                             "YOffsetStart", "XOffsetEnd", "YOffsetEnd", "XScaleStart", "YScaleStart", "XScaleEnd",
                             "YScaleEnd", "XScale", "YScale", "Scintille", "Rotate", "Intensity", "QuadCoefRise",
                             "QuadCoefFall", "RenderType", "Bilinear", "StartTime", "LifeTime", "RisingTime",
                             "StableTime", "FallingTime"}) {
        SCOPED_TRACE(name);
        EXPECT_NO_THROW(gfx->SetParameter(name, "1"));
    }
}

TEST_F(GFXLayerTest, InitLoadsThePictureWithItsAlphaMap)
{
    // The folder in front of the alpha map's name is dropped before the load. The vertex buffer
    // object is made for every effect, but only the exploding one fills it.
    StartGfx({{"AlphaTexture", "maps\\pic.alpha.png"}});
    EXPECT_EQ(device.calls, (std::vector<std::string>{"CreateTexture()", "CreateVertexBuffer()",
                                                      "Load(pic.png,pic.alpha.png)"}));
    layer->Release();
    EXPECT_TRUE(device.Called("DeleteTexture(1)"));
    EXPECT_TRUE(device.Called("DeleteVertexBuffer(1)"));
    layer.reset();

    // Forgets the first layer's calls, so the checks below see the second start alone.
    device.ClearCalls();
    StartGfx({});
    EXPECT_TRUE(device.Called("Load(pic.png,)"));
    EXPECT_FALSE(device.Called("VB.")) << "no grid without Effect 2";
}

TEST_F(GFXLayerTest, StableFadeFrameSetsTheCameraStatesAndDrawsOneQuad)
{
    StartGfx({{"RisingTime", "1"}, {"StableTime", "2"}, {"FallingTime", "1"}});
    // The exact order of a stable frame: camera, stage and blend states, the quad, then everything
    // put back. Frame 12 is 1.5 s, inside the stable part from 1 s to 3 s. Unlike the flash, this
    // layer also resets the stage's alpha operation.
    const std::vector<std::string> expected = {
        "SetCameraPosition(0,0,7)", "SetCameraTarget(0,0,0)", "SetFov(1.47655)", "SetNearPlane(0.01)",
        "SetFarPlane(30)", "SetRoll(0)", "ApplyCamera()", "SetView()",
        "SetColorOp(0,1)", "SetColorArg1(0,0)", "SetColorArg2(0,2)", "SetFogEnable(0)",
        "SetLighting(0)", "SetAlphaBlendEnable(1)", "SetZEnable(0)", "SetAlphaOp(0,2)", "SetAlphaArg1(0,1)",
        "SetAlphaArg2(0,2)", "SetSrcBlend(4)", "SetDestBlend(5)",
        "SetWorld()", "SetTexture(0,pic.png)", "SetOrtho(1,1,1,-1)", "Draw(4,4)",
        "SetAlphaOp(0,0)", "SetLighting(0)", "SetAlphaBlendEnable(0)",
        "SetProjection()", "SetView()", "SetWorld()"};
    EXPECT_EQ(DrawFrame(12), expected);
    // Each saved transform must be restored, or the next layer would draw with this one's
    // matrices.
    EXPECT_TRUE(device.transformStack.empty());
    const std::vector<Vertex> quad = LastDraw();
    ASSERT_EQ(quad.size(), 4u);
    EXPECT_EQ(quad[0].diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(quad[3].x, -0.5f);
    EXPECT_EQ(quad[3].y, 0.5f);
}

TEST_F(GFXLayerTest, ScaleAndOffsetActTwiceAndUpdateChangesOnlyTheFrameFactor)
{
    StartGfx({{"XScale", "1.42"}, {"XOffset", "0.2"}, {"StableTime", "4"}});
    DrawFrame(8);
    // Scale and offset are applied once to the corners made at Init and once more in each frame:
    // 0.5 x 1.42 + 0.2 = 0.91, then 0.91 x 1.42 + 0.2 = 1.4922.
    EXPECT_FLOAT_EQ(LastDraw()[0].x, (0.5f * 1.42f + 0.2f) * 1.42f + 0.2f);

    layer->SetParameter("XScale", "2");
    DrawFrame(9);
    // The corners from Init keep the old 1.42, and only the factor of the frame is new: 0.91 x 2 +
    // 0.2 = 2.02.
    EXPECT_FLOAT_EQ(LastDraw()[0].x, (0.5f * 1.42f + 0.2f) * 2.0f + 0.2f);
}

TEST_F(GFXLayerTest, RisingFadesInFromTheStartValues)
{
    StartGfx({{"RisingTime", "2"}, {"StableTime", "1"}, {"FallingTime", "1"}, {"XOffsetStart", "0.4"},
              {"XScaleStart", "1"}});
    DrawFrame(8);   // I = 0.5
    const std::vector<Vertex> quad = LastDraw();
    // 0.5 x 255 = 127.5 is cut down to 127.
    EXPECT_EQ(AlphaOf(quad[0]), 127u);
    // Half of each start value is still added: the scale is 1 + 0.5 = 1.5 and the offset 0.4 x 0.5
    // = 0.2, which puts the right edge at 0.95 and the left one at -0.55.
    EXPECT_FLOAT_EQ(quad[0].x, 1.5f * 0.5f + 0.2f);
    EXPECT_FLOAT_EQ(quad[2].x, 1.5f * -0.5f + 0.2f);
}

TEST_F(GFXLayerTest, FallingFadesOutToTheEndValues)
{
    StartGfx({{"StableTime", "1"}, {"FallingTime", "2"}, {"XOffsetEnd", "0.4"}, {"YScaleEnd", "1"}});
    // A stable frame has to come first. The fall is recognised by a level lower than the last one,
    // and without this frame there would be nothing higher to fall from.
    DrawFrame(4);
    DrawFrame(16);   // I = 0.5, lower than the frame before
    const std::vector<Vertex> quad = LastDraw();
    EXPECT_EQ(AlphaOf(quad[0]), 127u);
    // End values are subtracted as the level drops. At half level the offset is -0.2 and the
    // height factor 1 - 0.5 = 0.5.
    EXPECT_FLOAT_EQ(quad[0].x, 0.5f - 0.2f);
    EXPECT_FLOAT_EQ(quad[1].y, 0.5f * 0.5f);
}

TEST_F(GFXLayerTest, ScintilleFlickersTheLevelByUpToItsAmount)
{
    StartGfx({{"StableTime", "100"}, {"Scintille", "10"}});
    u32 lowest = 255;
    for (i32 frame = 1; frame < 400; ++frame) {
        DrawFrame(frame);
        const u32 alpha = AlphaOf(LastDraw()[0]);
        // Scintille 10 takes at most 10 off the full 255.
        ASSERT_GE(alpha, 245u);
        ASSERT_LE(alpha, 255u);
        lowest = std::min(lowest, alpha);
    }
    // Shows that the flicker really happens; a constant 255 would pass the range checks.
    EXPECT_LT(lowest, 250u);
}

TEST_F(GFXLayerTest, AlphaTypeOneLightsTheQuadWithTheLevelAsMaterial)
{
    StartGfx({{"StableTime", "4"}, {"AlphaType", "1"}, {"Intensity", "0.5"}});
    DrawFrame(8);
    EXPECT_TRUE(device.Called("SetMaterial(0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0,0,0)"));
    EXPECT_TRUE(device.Called("SetLighting(1)"));
    EXPECT_TRUE(device.Called("SetSrcBlend(1)"));
    EXPECT_TRUE(device.Called("SetDestBlend(1)"));
    // The vertex alpha is 0 here, since the level has moved from the vertices into the material.
    for (const Vertex& corner : LastDraw())
        EXPECT_EQ(corner.diffuse, 0x00FFFFFFu);
}

TEST_F(GFXLayerTest, OtherAlphaTypeSetsNoBlendState)
{
    StartGfx({{"StableTime", "4"}, {"AlphaType", "2"}});
    DrawFrame(8);
    // An unlisted AlphaType leaves blending alone, yet the level is still written into the
    // vertices.
    EXPECT_FALSE(device.Called("SetSrcBlend"));
    EXPECT_FALSE(device.Called("SetAlphaBlendEnable(1)"));
    EXPECT_EQ(AlphaOf(LastDraw()[0]), 255u);
}

TEST_F(GFXLayerTest, BilinearNoPointFiltersOnlyWhileTheLayerDraws)
{
    StartGfx({{"StableTime", "4"}, {"Bilinear", "No"}});
    const std::vector<std::string> calls = DrawFrame(8);
    // Gives the position of a call in the frame. A call that did not happen gives calls.size(),
    // later than all others, so the last comparison below fails if the filter is never put back.
    const auto at = [&](const std::string& call) { return std::find(calls.begin(), calls.end(), call) - calls.begin(); };
    EXPECT_LT(at("SetTextureFilter(0,0)"), at("Draw(4,4)"));
    EXPECT_GT(at("SetTextureFilter(0,1)"), at("Draw(4,4)"));
    EXPECT_LT(at("SetTextureFilter(0,1)"), at("SetProjection()"));

    layer->SetParameter("Bilinear", "Yes");
    DrawFrame(9);
    EXPECT_FALSE(device.Called("SetTextureFilter"));
}

TEST_F(GFXLayerTest, RotateTurnsTheWorldAndDrawsThroughTheCamera)
{
    StartGfx({{"StableTime", "4"}, {"Rotate", "0.5"}});
    DrawFrame(8);
    EXPECT_FALSE(device.Called("SetOrtho"));
    ASSERT_FALSE(device.worlds.empty());
    // The first world matrix set is the rotation. The angle is in radians, and the matrix is laid
    // out for row vectors, with the sine in the first row.
    const Matrix4& world = device.worlds.front();
    EXPECT_FLOAT_EQ(world.m[0][0], std::cos(0.5f));
    EXPECT_FLOAT_EQ(world.m[0][1], std::sin(0.5f));
    EXPECT_FLOAT_EQ(world.m[1][0], -std::sin(0.5f));
    EXPECT_FLOAT_EQ(world.m[1][1], std::cos(0.5f));
}

TEST_F(GFXLayerTest, HoldStaysOpaqueWhileItEasesOutToTheEndOffset)
{
    StartGfx({{"Effect", "1"}, {"StableTime", "1"}, {"FallingTime", "4"}, {"XOffsetEnd", "1.0"}});
    DrawFrame(4);
    EXPECT_FLOAT_EQ(LastDraw()[0].x, 0.5f);

    DrawFrame(9);    // 0.125 s into the fall, inside its first tenth
    // The fall runs from 1 s to 5 s, so at 1.125 s the level is 3.875 / 4 = 0.96875. During the
    // first tenth, 0.4 s, a quarter sine wave eases the movement in: its weight is about 0.471,
    // and the edge has moved only from 0.5 to about 0.485.
    const f32 intensity = (5.0f - 1.125f) / 4.0f;
    const f32 weight = std::sin(0.125f / 0.4f * 1.5707963705f);
    EXPECT_EQ(AlphaOf(LastDraw()[0]), 255u);
    EXPECT_NEAR(LastDraw()[0].x, 0.5f + (intensity - 1.0f) * weight, 1e-6f);

    DrawFrame(40);   // the end of the fall
    EXPECT_EQ(AlphaOf(LastDraw()[0]), 255u);
    // The whole end offset is subtracted at level 0: 0.5 - 1.0 = -0.5.
    EXPECT_FLOAT_EQ(LastDraw()[0].x, -0.5f);
}

TEST_F(GFXLayerTest, HoldFadesInLikeTheFade)
{
    StartGfx({{"Effect", "1"}, {"RisingTime", "2"}, {"StableTime", "1"}, {"Intensity", "0.5"}});
    DrawFrame(8);
    EXPECT_EQ(AlphaOf(LastDraw()[0]), 63u);   // 0.5 x 0.5 x 255
}

TEST_F(GFXLayerTest, ExplodeBuildsItsGridAtInit)
{
    StartGfx({{"Effect", "2"}, {"AlphaType", "1"}});
    // 31 x 31 cells of two triangles give 31 x 31 x 6 = 5766 vertices and as many indices.
    EXPECT_TRUE(device.Called("VB.Create(0,5766,5766)"));
    EXPECT_EQ(device.Count("VB.Lock()"), 1u);
    CFakeVertexBuffer* buffer = device.Buffer();
    ASSERT_NE(buffer, nullptr);
    // Each index names its own vertex. No corner is shared, which lets every triangle fly off by
    // itself.
    for (u32 i = 0; i < CGFXLayer::GRID_VERTICES; ++i)
        ASSERT_EQ(buffer->Indices()[i], i);

    const std::vector<Vertex>& grid = buffer->vertices;
    // The step between cells is 2 / 30 in space and 1 / 31 in the picture.
    const f32 s = 0.06666667f, uv = 0.032258064f;
    EXPECT_EQ(grid[0].x, -1.0f);
    EXPECT_EQ(grid[0].tu, 1.0f);
    EXPECT_EQ(grid[0].tv, 1.0f);
    EXPECT_EQ(grid[0].nz, 1.0f);
    EXPECT_EQ(grid[0].diffuse, 0x00FFFFFFu);
    EXPECT_FLOAT_EQ(grid[1].x, -1.0f + s);
    EXPECT_FLOAT_EQ(grid[1].y, -1.0f + s);
    EXPECT_FLOAT_EQ(grid[1].tu, 1.0f - uv);
    EXPECT_EQ(grid[4].diffuse, 0u);
    EXPECT_FLOAT_EQ(grid[4].x, -1.0f + s);
    EXPECT_FLOAT_EQ(grid[4].y, -1.0f);
    // The last cell of the first row, and the first of the last row.
    EXPECT_NEAR(grid[30 * 6].x, 1.0f, 1e-5f);
    EXPECT_NEAR(grid[30 * 6].tu, 1.0f / 31.0f, 1e-5f);
    EXPECT_NEAR(grid[30 * 31 * 6].y, 1.0f, 1e-5f);
    EXPECT_NEAR(grid[30 * 31 * 6].tv, 1.0f / 31.0f, 1e-5f);
}

TEST_F(GFXLayerTest, ExplodeLiftsAndTurnsEachTriangleAfterTheStableEnd)
{
    StartGfx({{"Effect", "2"}, {"AlphaType", "1"}, {"StableTime", "1"}, {"FallingTime", "3"}, {"XScale", "0.5"},
              {"YOffset", "0.25"}});
    // A copy of the flat grid, because the burst rewrites the vertices in the same buffer.
    const std::vector<Vertex> flat = device.Buffer()->vertices;

    DrawFrame(4);
    EXPECT_FALSE(device.Called("VB.Lock()")) << "the flat grid is drawn as it stands";
    EXPECT_TRUE(device.Called("SetCullMode(0)"));
    EXPECT_TRUE(device.Called("VB.Draw(3)"));
    EXPECT_TRUE(device.Called("SetMaterial(1,1,1,1,1,1,1,1,1,0,0,0)"));
    ASSERT_EQ(device.worlds.size(), 3u);   // the rotation, the grid's, the one restored
    // The grid is drawn three times as large as its scale asks: 0.5 x 3 across and 1 x 3 up. The
    // offset sits in the matrix and not in the vertices.
    EXPECT_FLOAT_EQ(device.worlds[1].m[0][0], 1.5f);
    EXPECT_FLOAT_EQ(device.worlds[1].m[1][1], 3.0f);
    EXPECT_FLOAT_EQ(device.worlds[1].m[3][1], 0.25f);

    DrawFrame(16);   // one second after the stable end
    EXPECT_EQ(device.Count("VB.Lock()"), 1u);
    const std::vector<Vertex>& burst = device.Buffer()->vertices;
    // Triangle 0 turns by sin(0) = 0: only lifted.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(burst[i].x, flat[i].x);
        EXPECT_FLOAT_EQ(burst[i].y, flat[i].y);
        EXPECT_FLOAT_EQ(burst[i].z, 0.01f);
    }
    // Triangle 1 turns by sin(3): its centre moves by the lift along its turned z axis.
    const f32 a = std::sin(3.0f), sa = std::sin(a), ca = std::cos(a);
    const f32 axis[3] = {sa * ca - ca * sa * sa, -ca * ca * sa - sa * sa, ca * ca};
    for (int c = 0; c < 3; ++c) {
        auto coordinate = [c](const Vertex& v) { return c == 0 ? v.x : c == 1 ? v.y : v.z; };
        // The mean of the three corners is the point they turn around, so the turn leaves it in
        // place and the difference shows the lift alone.
        const f32 before = (coordinate(flat[3]) + coordinate(flat[4]) + coordinate(flat[5])) / 3.0f;
        const f32 after = (coordinate(burst[3]) + coordinate(burst[4]) + coordinate(burst[5])) / 3.0f;
        EXPECT_NEAR(after - before, 0.01f * axis[c], 1e-5f) << "axis " << c;
    }
}

TEST_F(GFXLayerTest, ExplodeChosenByUpdateAfterInitBuildsItsGridOnFirstUse)
{
    StartGfx({{"StableTime", "1"}, {"FallingTime", "2"}});
    EXPECT_FALSE(device.Called("VB."));
    layer->SetParameter("Effect", "2");
    DrawFrame(4);
    EXPECT_TRUE(device.Called("VB.Create(0,5766,5766)"));
    EXPECT_TRUE(device.Called("VB.Draw(3)"));
    DrawFrame(16);
    EXPECT_TRUE(device.Called("VB.Lock()"));
    // The grid is built once; later frames only lock and rewrite it.
    EXPECT_FALSE(device.Called("VB.Create"));
}

TEST_F(GFXLayerTest, EffectOutsideTheTableKeepsTheRoutineAndFourDrawsNothing)
{
    StartGfx({{"Effect", "2"}, {"StableTime", "4"}});
    // Values without a routine change nothing, so the exploding one chosen at the start goes on
    // drawing.
    for (const char* value : {"7", "-1", "5"}) {
        layer->SetParameter("Effect", value);
        DrawFrame(8);
        EXPECT_TRUE(device.Called("VB.Draw(3)")) << value;
    }
    // 4 is accepted and replaces the routine with one that draws no geometry. The frame around it
    // still binds the picture and restores its transforms, and a later valid value brings drawing
    // back.
    layer->SetParameter("Effect", "4");
    DrawFrame(9);
    EXPECT_FALSE(device.Called("Draw"));
    EXPECT_FALSE(device.Called("VB.Draw"));
    EXPECT_TRUE(device.Called("SetTexture(0,pic.png)"));
    EXPECT_TRUE(device.transformStack.empty());
    layer->SetParameter("Effect", "0");
    DrawFrame(10);
    EXPECT_TRUE(device.Called("Draw(4,4)"));
}

TEST_F(GFXLayerTest, DropDriftsThenFallsIntoTheEndOffset)
{
    StartGfx({{"Effect", "3"}, {"YOffset", "0.5"}, {"YOffsetEnd", "-2.0"}, {"RisingTime", "1"}, {"StableTime", "2"},
              {"FallingTime", "1"}});
    DrawFrame(16);    // stable, half of the life
    EXPECT_FALSE(device.Called("SetMaterial"));
    EXPECT_EQ(AlphaOf(LastDraw()[0]), 255u);
    // The path to cover is YOffsetEnd - YOffset = -2.5. After 2 s of a 4 s life the drift has
    // covered 2 x 1.15 / 4 = 0.575 of it, so corner 0 goes from 0 to -1.4375 and corner 1 from 1
    // to -0.4375.
    EXPECT_FLOAT_EQ(LastDraw()[0].y, -2.5f * (2.0f * 1.15f / 4.0f));
    EXPECT_FLOAT_EQ(LastDraw()[1].y, 1.0f - 2.5f * (2.0f * 1.15f / 4.0f));

    DrawFrame(24);    // the first falling frame is not lower than the last: the drift goes on
    // The drift reaches -2.15625 at 3 s, and the fall proper starts from this place, so the
    // picture does not jump.
    const f32 start = -2.5f * (3.0f * 1.15f / 4.0f);
    EXPECT_FLOAT_EQ(LastDraw()[0].y, start);

    DrawFrame(28);    // halfway down, still opaque
    EXPECT_EQ(AlphaOf(LastDraw()[0]), 255u);
    // The curve 1.92 p - 0.92 p² gives 0.73 at p = 0.5, hence about -2.407. It reaches exactly 1
    // at p = 1, which lands the corner on -2.5.
    EXPECT_NEAR(LastDraw()[0].y, start + (-2.5f - start) * (1.92f * 0.5f - 0.92f * 0.25f), 1e-5f);

    DrawFrame(32);    // the end of the fall
    EXPECT_FLOAT_EQ(LastDraw()[0].y, -2.5f);
    EXPECT_EQ(AlphaOf(LastDraw()[0]), 255u);
}

TEST_F(GFXLayerTest, ZeroTimesDrawFiniteGeometryInEveryRoutine)
{
    // Times of zero would divide by zero wherever a routine works out its progress, so each one is
    // run with no duration at all and with a stable part only.
    for (const char* effect : {"0", "1", "2", "3"}) {
        for (const char* stable : {"0", "1"}) {
            SCOPED_TRACE(std::string("Effect ") + effect + ", StableTime " + stable);
            // The layer of the previous round is released before another one takes its place.
            if (layer)
                layer->Release();
            StartGfx({{"Effect", effect}, {"StableTime", stable}});
            for (i32 frame : {0, 8}) {
                DrawFrame(frame);
                for (const auto& drawn : device.drawnVertices)
                    EXPECT_TRUE(Finite(drawn));
                // The exploding grid is drawn from the vertex buffer, so its corners have to be
                // looked at there.
                if (CFakeVertexBuffer* buffer = device.Buffer()) {
                    EXPECT_TRUE(Finite(buffer->vertices));
                }
            }
        }
    }
}

TEST_F(GFXLayerTest, NumbersOutOfRangeGiveADefinedAlpha)
{
    const struct {
        const char* intensity;
        const char* scintille;
        u32 alpha;
    } cases[] = {
        {"nan", "0", 0}, {"1e30", "0", 255}, {"-1e30", "0", 0}, {"1", "1e38", 0}, {"2", "0", 254},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.intensity) + " " + c.scintille);
        if (layer)
            layer->Release();
        StartGfx({{"StableTime", "4"}, {"Intensity", c.intensity}, {"Scintille", c.scintille}});
        SRand(2);    // a flicker draw that is not 0
        DrawFrame(8);
        EXPECT_EQ(AlphaOf(LastDraw()[0]), c.alpha);
    }
}
