// The tunnel on the recording device under the fixed-step clock, on the
// asset maker's tunnel model: the frame's targets, clears, fog and draws, the
// pictures in the material's slot, the widening, wave and scroll of the
// tunnel, the grid (also through a lock that keeps nothing), and the errors
// of a model that lacks what the frame draws through.
#include "Effects/Layers/TrouDuVers.h"
#include "Foundation/Log.h"
#include "Scene/MDLScene.h"
#include "Support/EffectDevice.h"
#include "Support/ModelFixture.h"
#include "Support/ShowDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

// Grid rows are N + 1 vertices apart, not N. With 40 cells a side that makes 41 x 41 = 1681
// vertices and 40 x 40 x 6 = 9600 indices, the sizes the first test expects of the buffer.
constexpr u32 N = CTrouDuVers::GRID_CELLS;

class TrouDuVersTest : public EffectLayerTest {
protected:
    void SetUp() override
    {
        EffectLayerTest::SetUp();
        ClearErrorForTest();
        MakeShowModel("tunnel.keldamdl4", dir.Path());
    }
    void TearDown() override
    {
        EffectLayerTest::TearDown();
        ClearErrorForTest();
    }

    // Rising for a second, stable for four, falling for one.
    CLayer* StartTunnel(const Params& more = {})
    {
        // At the 8 frames a second these tests count with, the rise covers frames 0 to 7, the
        // stable part 8 to 39 and the fall 40 to 47.
        Params params = {{"MDLFile", "tunnel.keldamdl4"},
                         {"Texture", "pattern.png"},
                         {"RisingTime", "1"},
                         {"StableTime", "4"},
                         {"FallingTime", "1"}};
        // Appended rather than merged, so a repeated name stands twice in the list and the later
        // one is expected to count: the error test passes a second MDLFile and looks for the
        // errors of that model.
        params.insert(params.end(), more.begin(), more.end());
        return Start("TrouDuVers", params);
    }
    const CMesh* Tunnel() const
    {
        return static_cast<const CTrouDuVers&>(*layer).GetModel()->FindMesh(CTrouDuVers::TUNNEL_MESH);
    }
    static std::string Picture(const CTexture* texture)
    {
        const auto* fake = dynamic_cast<const CFakeTexture*>(texture);
        return fake ? fake->Picture() : "-";
    }

    // The frame's calls that start with one of the prefixes, in order.
    std::vector<std::string> CallsOf(std::initializer_list<const char*> prefixes) const
    {
        std::vector<std::string> found;
        for (const std::string& call : device.calls)
            for (const char* prefix : prefixes)
                if (call.rfind(prefix, 0) == 0) {
                    found.push_back(call);
                    break;
                }
        return found;
    }
    // The last call before the first call at or after position from that starts with prefix.
    std::string LastBefore(const std::string& prefix, const std::string& at, size_t nth = 0) const
    {
        // Walks the calls once and remembers the latest one with the prefix, so the answer is the
        // state in force when the draw was issued. nth counts from 0: with "DrawIndexed(" 0 is the
        // target pass and 1 the screen pass. "none" means the state was not set before that draw,
        // "no ..." that the draw itself is absent, so either fails a comparison with readable
        // text.
        std::string last = "none";
        size_t seen = 0;
        for (const std::string& call : device.calls) {
            if (call.rfind(at, 0) == 0 && seen++ == nth)
                return last;
            if (call.rfind(prefix, 0) == 0)
                last = call;
        }
        return "no " + at;
    }

    // Grid vertex of row r and column c as Init lays it out.
    static void ExpectGridVertex(const Vertex& v, u32 r, u32 c)
    {
        // The grid is 55 units a side around the origin and its texture runs backwards: row 0,
        // column 0 lies at (-27.5, -27.5) with coordinates (1, 1), row 40, column 40 at (27.5,
        // 27.5) with (0, 0). Height and colour are left to the callers, since the height changes
        // with time.
        const f32 across = f32(c) / f32(N), up = f32(r) / f32(N);
        EXPECT_FLOAT_EQ(v.x, (across - 0.5f) * 55.0f);
        EXPECT_FLOAT_EQ(v.y, (up - 0.5f) * 55.0f);
        EXPECT_EQ(v.nx, 0.0f);
        EXPECT_EQ(v.ny, 0.0f);
        EXPECT_EQ(v.nz, 1.0f);
        EXPECT_FLOAT_EQ(v.tu, 1.0f - across);
        EXPECT_FLOAT_EQ(v.tv, 1.0f - up);
    }

    CShowDir dir;
};

} // namespace

TEST_F(TrouDuVersTest, AFrameDrawsIntoTheTargetThenOnScreenInFogThenAddsTheTargetBack)
{
    StartTunnel();
    EXPECT_TRUE(device.Called("CreateRenderTarget(512,null,0)"));
    EXPECT_TRUE(device.Called("VB.Create(0,1681,9600)"));
    DrawFrame(16);   // stable

    // Matching is from the first character, so "Draw(" picks up neither "DrawIndexed(" nor
    // "VB.Draw(". State changes are filtered out here and looked up per draw below.
    const std::vector<std::string> skeleton =
        CallsOf({"SetRenderTarget(", "Clear(", "DrawIndexed(", "Draw(", "VB.Draw(", "VB.Lock", "VB.Unlock"});
    ASSERT_EQ(skeleton.size(), 10u) << ::testing::PrintToString(skeleton);
    EXPECT_EQ(skeleton[0], "SetRenderTarget([target 512])");
    EXPECT_EQ(skeleton[1], "Clear(0)");
    EXPECT_EQ(skeleton[2].rfind("DrawIndexed(3,", 0), 0u);
    EXPECT_EQ(skeleton[3], "Clear(1)");
    EXPECT_EQ(skeleton[4], "SetRenderTarget(-)");
    EXPECT_EQ(skeleton[5], skeleton[2]) << "the same tunnel on screen";
    EXPECT_EQ(skeleton[6], "Draw(5,6)") << "the glow fan";
    EXPECT_EQ(skeleton[7], "VB.Lock()");
    EXPECT_EQ(skeleton[8], "VB.Unlock()");
    EXPECT_EQ(skeleton[9], "VB.Draw(3)") << "the grid";

    // The script's picture in the target, the tunnel's own on screen, the target added back.
    EXPECT_EQ(LastBefore("SetTexture(0,", "DrawIndexed(", 0), "SetTexture(0,pattern.png)");
    EXPECT_EQ(LastBefore("SetTexture(0,", "DrawIndexed(", 1), "SetTexture(0,mdltunnel.jpg)");
    EXPECT_EQ(LastBefore("SetTexture(0,", "Draw(5,6)"), "SetTexture(0,[target 512])");
    EXPECT_EQ(LastBefore("SetTexture(0,", "VB.Draw(3)"), "SetTexture(0,[target 512])");

    // Black linear fog from 20 to 60 on both tunnel passes, off for the glow.
    EXPECT_EQ(LastBefore("SetFog(", "DrawIndexed("), "SetFog(0,20,60,1)");
    EXPECT_EQ(LastBefore("SetFogColor(", "DrawIndexed("), "SetFogColor(0,0,0)");
    for (size_t pass : {0u, 1u})
        EXPECT_EQ(LastBefore("SetFogEnable(", "DrawIndexed(", pass), "SetFogEnable(1)");
    EXPECT_EQ(LastBefore("SetFogEnable(", "Draw(5,6)"), "SetFogEnable(0)");

    // Both additions lit white and added.
    for (const char* draw : {"Draw(5,6)", "VB.Draw(3)"}) {
        SCOPED_TRACE(draw);
        EXPECT_EQ(LastBefore("SetLighting(", draw), "SetLighting(1)");
        EXPECT_EQ(LastBefore("SetSrcBlend(", draw), "SetSrcBlend(1)");
        EXPECT_EQ(LastBefore("SetDestBlend(", draw), "SetDestBlend(1)");
        EXPECT_EQ(LastBefore("SetCullMode(", draw), "SetCullMode(0)");
    }
    EXPECT_EQ(LastBefore("SetMaterial(", "Draw(5,6)"), "SetMaterial(1,1,1,1,1,1,1,1,1,0,0,0)");
    EXPECT_EQ(LastBefore("SetOrtho(", "Draw(5,6)"), "SetOrtho(1,1,1,-1)");
    EXPECT_EQ(LastBefore("SetCameraPosition(", "VB.Draw(3)"), "SetCameraPosition(0,0,20)");
    // The frame's last two calls switch lighting and blending off again, so the additive state
    // does not carry over to what is drawn next.
    const std::vector<std::string> tail(device.calls.end() - 2, device.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"SetLighting(0)", "SetAlphaBlendEnable(0)"}));
}

TEST_F(TrouDuVersTest, EachFrameEndsWithTheTunnelsOwnTextureInSlotZeroAndItsAlphaSetAndItsVerticesRestored)
{
    StartTunnel();
    const CMesh* tunnel = Tunnel();
    ASSERT_NE(tunnel, nullptr);
    ASSERT_NE(tunnel->material, nullptr);
    EXPECT_EQ(tunnel->flags & MESH_ALPHA, 0u);
    // A frame swaps pictures in slot 0 and bends the model's own vertices, so whatever it left
    // behind would be the starting point of the next one. The frames cover the rise (0 and 3), the
    // stable part (16) and the fall (44, at 5.5 s).
    for (i32 frame : {0, 3, 16, 44}) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        DrawFrame(frame);
        EXPECT_EQ(Picture(*tunnel->material->GetTexture(0)), "mdltunnel.jpg");
        EXPECT_NE(tunnel->flags & MESH_ALPHA, 0u);
        ASSERT_EQ(tunnel->vertices.size(), tunnel->keptVertices.size());
        for (size_t v = 0; v < tunnel->vertices.size(); ++v) {
            EXPECT_EQ(tunnel->vertices[v].x, tunnel->keptVertices[v].x);
            EXPECT_EQ(tunnel->vertices[v].y, tunnel->keptVertices[v].y);
            EXPECT_EQ(tunnel->vertices[v].tv, tunnel->keptVertices[v].tv);
        }
    }
}

// At the first frame of the rise the eye is on the axis up to its tremble,
// nothing scrolls and the tunnel only widens with depth.
TEST_F(TrouDuVersTest, AtZeroIntensityTheTunnelWidensWithDepthWithoutWaveOrScroll)
{
    StartTunnel();
    DrawFrame(0);
    f32 x = 9.0f, y = 9.0f, z = 0.0f;
    ASSERT_EQ(std::sscanf(LastBefore("SetCameraPosition(", "DrawIndexed(").c_str(), "SetCameraPosition(%f,%f,%f)", &x,
                          &y, &z),
              3);
    EXPECT_LE(std::fabs(x), 0.025f);
    EXPECT_LE(std::fabs(y), 0.025f);
    EXPECT_EQ(z, 1.0f);

    const CMesh* tunnel = Tunnel();
    const std::vector<Vertex>& target = device.drawnVertices[0];
    const std::vector<Vertex>& screen = device.drawnVertices[1];
    ASSERT_EQ(target.size(), tunnel->keptVertices.size());
    u32 atTen = 0;
    for (size_t v = 0; v < target.size(); ++v) {
        const Vertex& loaded = tunnel->keptVertices[v];
        // Each vertex is scaled by 1 + 0.02 z, with y flattened by a further 0.9. At depth 10 that
        // is 1.2 for x and 0.9 x 1.2 = 1.08 for y, the literal numbers checked below.
        const f32 k = 1.0f + 0.02f * loaded.z;
        EXPECT_NEAR(target[v].x, k * loaded.x, 1e-5f);
        EXPECT_NEAR(target[v].y, 0.9f * k * loaded.y, 1e-5f);
        EXPECT_EQ(target[v].z, loaded.z);
        EXPECT_EQ(target[v].tv, loaded.tv);
        EXPECT_EQ(screen[v].tv, loaded.tv);
        if (loaded.z == 10.0f) {
            ++atTen;
            EXPECT_NEAR(target[v].x, 1.2f * loaded.x, 1e-5f);
            EXPECT_NEAR(target[v].y, 1.08f * loaded.y, 1e-5f);
        }
    }
    // Without a vertex at depth 10 the literal checks above would not run at all and the test
    // would pass unproven.
    EXPECT_GT(atTen, 0u);
}

TEST_F(TrouDuVersTest, WhileStableTheGridIsFlatAndThePictureScrollsFasterOnScreenThanInTheTarget)
{
    StartTunnel();
    DrawFrame(16);   // two seconds: I is 1
    // At 2 s the target pass has scrolled 3.2, which wraps to 0.2, and the screen pass adds 1.4,
    // which wraps to 0.4. The second shift comes on top of the first, so tv on screen is 0.6 below
    // the loaded value.
    const f32 targetScroll = std::fmod(1.6f * 2.0f, 1.0f), screenScroll = std::fmod(0.7f * 2.0f, 1.0f);
    const CMesh* tunnel = Tunnel();
    const std::vector<Vertex>& target = device.drawnVertices[0];
    const std::vector<Vertex>& screen = device.drawnVertices[1];
    bool waved = false;
    for (size_t v = 0; v < target.size(); ++v) {
        const Vertex& loaded = tunnel->keptVertices[v];
        EXPECT_NEAR(target[v].tv, loaded.tv - targetScroll, 1e-5f);
        EXPECT_NEAR(screen[v].tv, loaded.tv - targetScroll - screenScroll, 1e-5f);
        EXPECT_EQ(target[v].tu, loaded.tu);
        EXPECT_EQ(screen[v].x, target[v].x) << "one shape for both passes";
        const f32 k = 1.0f + 0.02f * loaded.z;
        waved = waved || std::fabs(target[v].x - k * loaded.x) > 0.01f;
    }
    EXPECT_TRUE(waved) << "the deep end snakes";

    const CFakeVertexBuffer* grid = device.Buffer();
    ASSERT_NE(grid, nullptr);
    // The height carries the factor 1 - I, which is 0 at full intensity, so the grid is exactly
    // flat and needs no tolerance.
    for (const Vertex& v : grid->vertices) {
        EXPECT_EQ(v.z, 0.0f);
        EXPECT_EQ(v.diffuse, 0x77FFFFFFu);
    }
}

TEST_F(TrouDuVersTest, WhileRisingTheGridBulgesMostAtItsCentreAndNotAtItsRim)
{
    StartTunnel();
    DrawFrame(1);   // an eighth of a second: I is 1/8
    const CFakeVertexBuffer* grid = device.Buffer();
    const f32 I = 0.125f, t = 0.125f;
    const f32 centre = 25.0f * (1.0f - I) * std::sin((I + 1.0f) * 1.5707964f) * std::sin(10.0f * t);
    // Row 20, column 20: index 41 x 20 + 20 = 840, the middle of the 1681 vertices.
    EXPECT_NEAR(grid->vertices[(N + 1) * (N / 2) + N / 2].z, centre, 1e-3f);
    // Guards the sample time: near a zero of the sine a flat grid would satisfy the line above.
    EXPECT_GT(std::fabs(centre), 10.0f);
    for (u32 i = 0; i <= N; ++i) {
        EXPECT_NEAR(grid->vertices[i].z, 0.0f, 1e-5f) << "bottom row";
        EXPECT_NEAR(grid->vertices[(N + 1) * i].z, 0.0f, 1e-5f) << "left column";
    }
}

// A lock that keeps nothing of the last frame still leaves the whole grid right.
TEST_F(TrouDuVersTest, TheGridIsWrittenWholeThroughALockThatKeepsNothing)
{
    // Set before the layer starts, so it also holds for the first lock. Since nothing survives a
    // lock, positions, normals and texture coordinates have to be written each frame and not just
    // the height.
    device.discardingLocks = true;
    StartTunnel();
    for (i32 frame : {2, 16}) {
        DrawFrame(frame);
        const CFakeVertexBuffer* grid = device.Buffer();
        ASSERT_NE(grid, nullptr);
        ASSERT_EQ(grid->vertices.size(), size_t(CTrouDuVers::GRID_VERTICES));
        // The steps 8 and 5 both divide 40, so the sample reaches the first and last row and
        // column while checking 54 vertices instead of 1681.
        for (u32 r = 0; r <= N; r += 8)
            for (u32 c = 0; c <= N; c += 5) {
                SCOPED_TRACE("row " + std::to_string(r) + ", column " + std::to_string(c));
                const Vertex& v = grid->vertices[(N + 1) * r + c];
                ExpectGridVertex(v, r, c);
                EXPECT_EQ(v.diffuse, 0x77FFFFFFu);
                EXPECT_TRUE(std::isfinite(v.z));
            }
    }
    const std::vector<u16>& indices = device.Buffer()->Indices();
    ASSERT_EQ(indices.size(), size_t(CTrouDuVers::GRID_INDICES));
    const std::vector<u16> first(indices.begin(), indices.begin() + 6), last(indices.end() - 6, indices.end());
    EXPECT_EQ(first, (std::vector<u16>{0, 1, 41, 41, 1, 42}));
    // The first corner of the last cell: 41 x 39 + 39 = 1638, so k + 42 is 1680, the last vertex.
    // The sums are cast because they are computed as int, which a braced u16 list would reject as
    // narrowing.
    const u16 k = u16((N + 1) * (N - 1) + N - 1);
    EXPECT_EQ(last, (std::vector<u16>{k, u16(k + 1), u16(k + 41), u16(k + 41), u16(k + 1), u16(k + 42)}));
}

TEST_F(TrouDuVersTest, AModelWithoutTheTunnelItsMaterialOrItsTextureStopsWithAnErrorNamingIt)
{
    MakeShowModel("rocks.keldamdl4", dir.Path());
    const auto write = [this](const std::string& file, const ModelDesc& model) {
        const std::vector<u8> bytes = WriteModel(model);
        dir.WriteFile(file, std::string(bytes.begin(), bytes.end()));
    };
    // Three ways to break a good tunnel model, each failing one link later than the one before:
    // the mesh's name, the mesh's material, the material's slot 0.
    ModelDesc renamed = MakeModel("tunnel");
    renamed.meshes[0].name = "Cylinder01";
    write("renamed.keldamdl4", renamed);
    ModelDesc unbound = MakeModel("tunnel");
    unbound.meshes[0].material = "Nothing";
    write("unbound.keldamdl4", unbound);
    ModelDesc bare = MakeModel("tunnel");
    bare.materials[0].textures.clear();
    write("bare.keldamdl4", bare);

    const std::pair<const char*, const char*> cases[] = {
        {"rocks.keldamdl4", "Cannot find meshe [Cylinder01.UserModif]"},
        {"renamed.keldamdl4", "Cannot find meshe [Cylinder01.UserModif]"},
        {"unbound.keldamdl4", "Meshe [Cylinder01.UserModif] has no material"},
        {"bare.keldamdl4", "Material [Tunnel] of meshe [Cylinder01.UserModif] has no texture in slot 0"},
    };
    for (const auto& [file, error] : cases) {
        SCOPED_TRACE(file);
        EXPECT_EQ(ErrorText([&] { StartTunnel({{"MDLFile", file}}); }), error);
        layer.reset();
        ClearErrorForTest();
    }
}
