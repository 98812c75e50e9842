/*
 * Checks meshes without a real graphics device: a recording one keeps the calls, and the tests
 * compare those and the arrays the mesh is left with. A mesh is filled first, then its name is
 * parsed, then it is prepared. Parsing turns the name's suffixes into flags, morph frames and the
 * choice between static and dynamic, and preparing acts on that choice: a static mesh goes into a
 * vertex buffer, a dynamic one is indexed in memory. Dynamic meshes also keep a copy of their
 * loaded vertices, which morphing and restoring read. Normals, environment coordinates and boxes
 * are checked on small meshes with results worked out by hand.
 */
#include "Scene/Mesh.h"

#include "Foundation/Log.h"
#include "Scene/TrackSet.h"
#include "Support/EffectDevice.h"
#include "Support/ShowDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// The default colour has four different bytes, so a test can see which of them a step has changed
// or kept.
Vertex At(f32 x, f32 y, f32 z, u32 diffuse = 0x11223344)
{
    Vertex v;
    v.x = x, v.y = y, v.z = z;
    v.diffuse = diffuse;
    return v;
}

// A unit quad of two triangles in the z = 0 plane.
std::unique_ptr<CMesh> MakeQuad(CRenderDevice* device, const std::string& name)
{
    auto mesh = std::make_unique<CMesh>(device);
    mesh->SetName(name);
    mesh->vertices = {At(0, 0, 0), At(1, 0, 0), At(1, 1, 0), At(0, 1, 0)};
    mesh->faces = {Face{0, 1, 2}, Face{0, 2, 3}};
    mesh->faceCount = 2;
    // Must come last: it reads the name and, for a dynamic mesh, copies the vertices, so both have
    // to be set. It raises an error for an incomplete morph name, and MakeQuad passes that on.
    mesh->ParseNameFlags();
    return mesh;
}

// The calls recorded between the last BeginStateBlock and its EndStateBlock.
std::vector<std::string> StateBlockCalls(const CRecordingRenderDevice& device)
{
    // Each BeginStateBlock empties the list, so of several blocks the last one remains. The two
    // marker calls are left out of the result.
    std::vector<std::string> block;
    bool inside = false;
    for (const std::string& call : device.calls) {
        if (call == "BeginStateBlock()") {
            block.clear();
            inside = true;
        } else if (call == "EndStateBlock()") {
            inside = false;
        } else if (inside) {
            block.push_back(call);
        }
    }
    return block;
}

class MeshTest : public ::testing::Test {
protected:
    // Meshes are locals of the test bodies and hold a pointer to this device. As a member of the
    // fixture it outlives them, so they can still give back their buffers and state blocks when
    // they are destroyed.
    CEffectDevice device;
};

TEST_F(MeshTest, NameSuffixesGiveFlagsAndStaticness)
{
    struct Case { const char* name; u32 flags; bool isStatic; };
    // The expected flags are sums. "Box.UserModif.Hide" is 0x80 for visible, 0x400 for
    // ".UserModif" and 4 for ".Hide", together 0x484; "Glass.AlphaMap" has the 0x81 of ".Alpha"
    // plus 0x100 of its own.
    const Case cases[] = {
        {"Plain", 0x80, true},
        {"Glass.Alpha", 0x81, true},
        {"Glass.AlphaMap", 0x181, true},              // ".Alpha" matches inside ".AlphaMap"
        {"Sea.envmap", 0x90, false},                  // the suffix in lower case matches
        {"Sea.ENVMAP", 0x80, true},                   // capitals alone do not
        {"Box.UserModif.Hide", 0x484, false},
        {"Floor.Floor.NoCull", 0x4280, true},
        {"Wire.Wire.NoFog.NoMipMap", 0x10C8, true},
        {"Lamp.NoDynaLight", 0x10080, true},
        {"Beam.Ray", 0x2000080, true},
        {"Rock.RootLod.d500", 0x200080, true},
        {"Rock.Lod.d1000", 0x400080, true},
        {"Probe.UserRead", 0x800080, true},
        {"Cloth.Normals", 0xA0, false},
        {"explose.MorphSrc.f0", 0x400A0, false},
        {"explose.MorphSrc.f0.Loop", 0x1400A0, false},
        {"explose.MorphDest.f35.c1", 0x80000, false},   // never drawn: not visible
    };
    for (const Case& c : cases) {
        const auto mesh = MakeQuad(&device, c.name);
        EXPECT_EQ(mesh->flags, c.flags) << c.name;
        EXPECT_EQ(mesh->isStatic, c.isStatic ? 1 : 0) << c.name;
        // Every dynamic mesh keeps the vertices as loaded.
        EXPECT_EQ(mesh->keptVertices.size(), c.isStatic ? 0u : 4u) << c.name;
    }
}

TEST_F(MeshTest, ParseNameFlagsStartsOver)
{
    const auto mesh = MakeQuad(&device, "Glass.Alpha");
    // Sets two flags that do not come from the name. Parsing again must drop them along with the
    // old ".Alpha" bit, which leaves the 0x80 of a plain mesh.
    mesh->flags |= MESH_MOVED_LAST | MESH_HIDDEN;
    mesh->SetName("Glass");
    mesh->ParseNameFlags();
    EXPECT_EQ(mesh->flags, 0x80u);
}

TEST_F(MeshTest, NoLightWhitensColoursAndKeepsAlpha)
{
    // This suffix sets no flag; it works by rewriting the colours while the name is parsed.
    // 0x11223344 keeps its top byte and becomes 0x11FFFFFF.
    const auto mesh = MakeQuad(&device, "Sky.NoLight");
    EXPECT_EQ(mesh->flags, 0x80u);
    EXPECT_EQ(mesh->isStatic, 1);
    for (const Vertex& v : mesh->vertices)
        EXPECT_EQ(v.diffuse, 0x11FFFFFFu);
}

TEST_F(MeshTest, MorphNamesGiveFramesAndOrder)
{
    // ".f35" is the start frame, ".e60" the end frame and ".c2" the place in the chain. The end
    // frame may be missing, the other two may not for a destination.
    const auto destination = MakeQuad(&device, "explose.MorphDest.f35.e60.c2");
    EXPECT_EQ(destination->startFrame, 35);
    EXPECT_EQ(destination->morphEndFrame, 60u);
    EXPECT_EQ(destination->morphOrder, 2);
    const auto source = MakeQuad(&device, "boom.MorphSrc.f12");
    EXPECT_EQ(source->startFrame, 12);
    // ".e" without a number is no error; the end frame stays.
    EXPECT_EQ(MakeQuad(&device, "a.MorphDest.f1.ex.c0")->morphEndFrame, 0u);
}

TEST_F(MeshTest, MorphNamesWithoutFramesFail)
{
    // The last two names do have a start frame but lack a usable ".c" number. They end in the same
    // error text as a missing frame.
    for (const char* name : {"a.MorphSrc", "a.MorphSrc.fx", "a.MorphDest.c0", "a.MorphDest.f3", "a.MorphDest.f3.cx"}) {
        const std::string text = ErrorText([&] { MakeQuad(&device, name); });
        EXPECT_EQ(text, std::string("Error : Could not find start frame for Morph object [") + name + "].") << name;
    }
}

TEST_F(MeshTest, PrepareUploadsStaticMeshAndFreesItsCopies)
{
    const auto mesh = MakeQuad(&device, "Wall");
    device.ClearCalls();
    mesh->Prepare();
    CFakeVertexBuffer* buffer = device.Buffer();
    ASSERT_NE(buffer, nullptr);
    // Four vertices and six indices, three for each of the two faces.
    EXPECT_TRUE(device.Called("VB.Create(1,4,6)"));
    EXPECT_EQ(buffer->Indices(), (std::vector<u16>{0, 1, 2, 0, 2, 3}));
    ASSERT_EQ(buffer->vertices.size(), 4u);
    EXPECT_EQ(buffer->vertices[2].x, 1.0f);
    EXPECT_EQ(buffer->vertices[2].y, 1.0f);
    EXPECT_TRUE(mesh->vertices.empty());
    EXPECT_TRUE(mesh->faces.empty());
    EXPECT_TRUE(mesh->indices.empty());
    // The count outlives the face list, so the number of faces is still known once the memory
    // copies are gone.
    EXPECT_EQ(mesh->faceCount, 2u);
    EXPECT_NE(mesh->stateBlock, 0u);
}

TEST_F(MeshTest, UserReadKeepsTheCopies)
{
    // The mesh is static and gets its buffer as usual; the suffix just stops Prepare from freeing
    // the lists afterwards.
    const auto mesh = MakeQuad(&device, "Wall.UserRead");
    mesh->Prepare();
    EXPECT_TRUE(device.Called("VB.Create(1,4,6)"));
    EXPECT_EQ(mesh->vertices.size(), 4u);
    EXPECT_EQ(mesh->faces.size(), 2u);
}

TEST_F(MeshTest, PrepareIndexesDynamicMeshInMemory)
{
    const auto mesh = MakeQuad(&device, "Water.UserModif");
    device.ClearCalls();
    mesh->Prepare();
    EXPECT_FALSE(device.Called("VB.Create"));
    // The faces are written out as a flat index list, the same one a static mesh puts into its
    // buffer. It has to stay in memory because there is no buffer here.
    EXPECT_EQ(mesh->indices, (std::vector<u16>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(mesh->vertices.size(), 4u);
}

TEST_F(MeshTest, EmptyStaticMeshMakesNoBuffer)
{
    // No vertices and no faces: Prepare must not ask for a buffer of size zero, but the state
    // block is built all the same.
    CMesh mesh(&device);
    mesh.SetName("Nothing");
    mesh.ParseNameFlags();
    mesh.Prepare();
    EXPECT_FALSE(device.Called("VB.Create"));
    EXPECT_NE(mesh.stateBlock, 0u);
}

TEST_F(MeshTest, PrepareAgainMakesTheBufferAgain)
{
    const auto mesh = MakeQuad(&device, "Wall");
    mesh->Prepare();
    CFakeVertexBuffer* first = device.Buffer();
    // An effect rebuilds the lists of a single triangle and prepares again.
    mesh->vertices = {At(5, 0, 0), At(6, 0, 0), At(6, 1, 0)};
    mesh->faces = {Face{0, 1, 2}};
    // The count is a field of its own and does not follow the list. Left at 2 it would no longer
    // match the single face, for which three vertices and three indices are expected.
    mesh->faceCount = 1;
    device.ClearCalls();
    mesh->Prepare();
    CFakeVertexBuffer* second = device.Buffer();
    EXPECT_NE(second, first);
    EXPECT_TRUE(device.Called("DeleteVertexBuffer(1)"));
    EXPECT_TRUE(device.Called("VB.Create(1,3,3)"));
    ASSERT_EQ(second->vertices.size(), 3u);
    EXPECT_EQ(second->vertices[0].x, 5.0f);
    EXPECT_EQ(second->Indices(), (std::vector<u16>{0, 1, 2}));
    // Emptied meanwhile: the old geometry is not drawn again.
    device.ClearCalls();
    // The Prepare before this one freed the lists, so now there is nothing to upload. The triangle
    // from last time must be gone from the buffer as well.
    mesh->Prepare();
    EXPECT_FALSE(device.Called("VB.Create"));
    EXPECT_EQ(device.Buffer()->vertices.size(), 0u);
}

TEST_F(MeshTest, StateBlocksFollowTheFlags)
{
    struct Case { const char* name; std::vector<std::string> calls; };
    // The lists are exact, order included, because a later call overrides an earlier one.
    // "Leaf.AlphaMap" also matches ".Alpha", so it first gets that suffix's calls and then its
    // own: SetDestBlend(1) is followed by SetDestBlend(5), and 5 holds.
    const Case cases[] = {
        {"Plain", {"SetMipFilter(0,1)"}},
        {"Plain.NoMipMap", {"SetMipFilter(0,0)"}},
        {"Glass.Alpha",
         {"SetSrcBlend(4)", "SetDestBlend(1)", "SetCullMode(0)", "SetAlphaBlendEnable(1)", "SetZWriteEnable(0)",
          "SetMipFilter(0,1)"}},
        {"Leaf.AlphaMap",
         {"SetSrcBlend(4)", "SetDestBlend(1)", "SetCullMode(0)", "SetAlphaBlendEnable(1)", "SetZWriteEnable(0)",
          "SetCullMode(0)", "SetAlphaBlendEnable(1)", "SetSrcBlend(4)", "SetDestBlend(5)", "SetAlphaOp(0,1)",
          "SetAlphaArg1(0,1)", "SetZWriteEnable(0)", "SetMipFilter(0,1)"}},
        {"Beam.Ray",
         {"SetCullMode(1)", "SetAlphaBlendEnable(1)", "SetSrcBlend(4)", "SetDestBlend(1)", "SetAlphaOp(0,1)",
          "SetAlphaArg1(0,0)", "SetZWriteEnable(0)", "SetMipFilter(0,1)"}},
        {"Ground.Floor",
         {"SetAlphaBlendEnable(1)", "SetSrcBlend(3)", "SetDestBlend(2)", "SetMipFilter(0,1)"}},
        {"Chrome.EnvMap",
         {"SetSrcBlend(2)", "SetDestBlend(8)", "SetColorOp(0,1)", "SetColorArg1(0,3)", "SetColorArg2(0,2)",
          "SetAlphaOp(0,2)", "SetAlphaArg1(0,0)", "SetColorOp(1,2)", "SetColorArg1(1,1)", "SetColorArg2(1,2)",
          "SetAlphaOp(1,1)", "SetAlphaArg1(1,2)", "SetAlphaArg2(1,1)", "SetMipFilter(0,1)"}},
        {"Card.NoCull.NoDynaLight", {"SetCullMode(0)", "SetLighting(0)", "SetMipFilter(0,1)"}},
    };
    for (const Case& c : cases) {
        const auto mesh = MakeQuad(&device, c.name);
        device.ClearCalls();
        mesh->BuildStateBlock();
        EXPECT_EQ(StateBlockCalls(device), c.calls) << c.name;
    }
}

TEST_F(MeshTest, BuildingAgainReplacesTheStateBlock)
{
    const auto mesh = MakeQuad(&device, "Glass.Alpha");
    mesh->BuildStateBlock();
    const u32 first = mesh->stateBlock;
    ASSERT_NE(first, 0u);
    // Changes the flag directly, without parsing the name, to show that the block is built from
    // the flags as they are at that moment.
    mesh->flags &= ~MESH_ALPHA;
    device.ClearCalls();
    mesh->BuildStateBlock();
    // The old block is given back before anything else is recorded; otherwise each rebuild would
    // leave one behind on the device.
    EXPECT_EQ(device.calls.front(), "DeleteStateBlock(" + std::to_string(first) + ")");
    EXPECT_NE(mesh->stateBlock, first);
    EXPECT_EQ(StateBlockCalls(device), std::vector<std::string>{"SetMipFilter(0,1)"});
}

TEST_F(MeshTest, RecomputedNormalsAreUnitAndSkipFlatTriangles)
{
    CMesh mesh(&device);
    mesh.vertices = {At(0, 0, 0), At(1, 0, 0), At(1, 1, 0), At(2, 2, 2), At(4, 4, 4), At(9, 9, 9)};
    // A value no correct result contains, so a normal that was not reset shows up, including that
    // of the unused vertex.
    for (Vertex& v : mesh.vertices)
        v.nx = 7;
    // (b - a) x (c - b) points along +z; the second triangle has no area; vertex 5 is unused.
    mesh.indices = {0, 1, 2, 3, 4, 4};
    mesh.RecomputeNormals();
    for (int i : {0, 1, 2}) {
        EXPECT_FLOAT_EQ(mesh.vertices[i].nz, 1.0f) << i;
        EXPECT_FLOAT_EQ(mesh.vertices[i].nx, 0.0f) << i;
    }
    // A triangle without area has a cross product of length zero. Dividing by that would give NaN,
    // so these normals have to stay at zero.
    for (int i : {3, 4, 5}) {
        EXPECT_EQ(mesh.vertices[i].nx, 0.0f) << i;
        EXPECT_EQ(mesh.vertices[i].ny, 0.0f) << i;
        EXPECT_EQ(mesh.vertices[i].nz, 0.0f) << i;
    }
}

TEST_F(MeshTest, SharedVertexNormalIsTheMeanDirection)
{
    CMesh mesh(&device);
    // Two faces meeting at a right angle along the x axis: +z and +y normals.
    mesh.vertices = {At(0, 0, 0), At(1, 0, 0), At(1, 1, 0), At(1, 0, -1)};
    // The second face has edges (1, 0, 0) and (0, 0, -1), whose cross product is (0, 1, 0).
    // Vertices 0 and 1 belong to both faces: (0, 1, 1) brought to unit length has sqrt(0.5) in y
    // and z. Vertices 2 and 3 keep the normal of their one face.
    mesh.indices = {0, 1, 2, 0, 1, 3};
    mesh.RecomputeNormals();
    for (int i : {0, 1}) {
        EXPECT_FLOAT_EQ(mesh.vertices[i].ny, std::sqrt(0.5f)) << i;
        EXPECT_FLOAT_EQ(mesh.vertices[i].nz, std::sqrt(0.5f)) << i;
    }
    EXPECT_FLOAT_EQ(mesh.vertices[2].nz, 1.0f);
    EXPECT_FLOAT_EQ(mesh.vertices[3].ny, 1.0f);
}

TEST_F(MeshTest, EnvironmentCoordinatesFromNormalsAndColumns)
{
    CMesh mesh(&device);
    mesh.vertices.resize(2);
    mesh.vertices[0].nx = 1;
    mesh.vertices[1].ny = 1;
    Matrix4 m = Matrix4::Identity();
    // The normal is multiplied with the first two columns, and the results move from -1..1 to
    // 0..1, the second one flipped. Normal (0, 1, 0) gives 0.5 and 1, so tu2 is 0.5 + 0.25 = 0.75
    // and tv2 is 0.5 - 0.5 = 0.
    m.m[1][0] = 0.5f;
    mesh.ComputeEnvMapUVs(m);
    EXPECT_FLOAT_EQ(mesh.vertices[0].tu2, 1.0f);
    EXPECT_FLOAT_EQ(mesh.vertices[0].tv2, 0.5f);
    EXPECT_FLOAT_EQ(mesh.vertices[1].tu2, 0.75f);
    EXPECT_FLOAT_EQ(mesh.vertices[1].tv2, 0.0f);
}

TEST_F(MeshTest, MorphBlendsThroughTheChain)
{
    // Source at x = 0, destinations at x = 10 (from frame 30) and x = 20 (from 35).
    auto source = MakeQuad(&device, "explose.MorphSrc.f0");
    auto first = MakeQuad(&device, "explose.MorphDest.f30.c0");
    auto second = MakeQuad(&device, "explose.MorphDest.f35.c1");
    // The blend reads the kept vertices, so the destinations are moved there and not in their
    // working lists.
    for (Vertex& v : first->keptVertices)
        v.x += 10;
    for (Vertex& v : second->keptVertices)
        v.x += 20;
    source->morphChain = {source.get(), first.get(), second.get()};
    // Each entry's window is the time in which it blends into the next one. The last entry has
    // nothing to blend into, so it gets a start frame alone.
    source->morphStartFrame = 0, source->morphEndFrame = 29;
    first->morphStartFrame = 30, first->morphEndFrame = 34;
    second->morphStartFrame = 35;

    struct Case { f32 frame; f32 x; };
    const Case cases[] = {
        {14.5f, 5.0f},          // halfway between the source and c0
        {29.5f, 5.0f},          // between the windows: unchanged
        {32.0f, 15.0f},         // halfway from c0 to c1
        {40.0f, 15.0f},         // after the last start frame: kept
        {0.0f, 15.0f},          // the windows are open: unchanged
    };
    for (const Case& c : cases) {
        // One mesh goes through the frames in this order, so "unchanged" means the result of the
        // case before. At 14.5 the blend is 14.5 / 29 = 0.5, from 0 to 10 gives 5; at 32 it is (32
        // - 30) / (34 - 30) = 0.5, from 10 to 20 gives 15.
        source->UpdateMorph(c.frame);
        EXPECT_FLOAT_EQ(source->vertices[0].x, c.x) << c.frame;
        // Only positions move.
        EXPECT_EQ(source->vertices[0].diffuse, 0x11223344u) << c.frame;
    }
}

TEST_F(MeshTest, RestoreVerticesCopiesTheKeptOnes)
{
    const auto mesh = MakeQuad(&device, "Water.UserModif");
    for (Vertex& v : mesh->vertices)
        v.y = 42;
    // Makes the working list shorter than the kept one. Restoring fills the three vertices that
    // are there and does not bring the fourth back.
    mesh->vertices.pop_back();
    mesh->RestoreVertices();
    ASSERT_EQ(mesh->vertices.size(), 3u);
    EXPECT_EQ(mesh->vertices[2].y, 1.0f);
}

TEST_F(MeshTest, PositionIsThePivotWithoutKeys)
{
    CMesh mesh(&device);
    mesh.pivot = Vector3(1, 2, 3);
    CTrackSet tracks;
    mesh.trackSet = &tracks;
    EXPECT_EQ(mesh.GetPosition(10).y, 2.0f);
    // Room for the key is made before it is set. From then on the key replaces the pivot and is
    // not added to it: y is 8, not 2 + 8.
    tracks.SetPositionKeyCount(1);
    tracks.SetPositionKey(0, 0, 7, 8, 9);
    EXPECT_EQ(mesh.GetPosition(10).y, 8.0f);
}

TEST(MeshBoxTest, FileBoxIsMadeRelativeToThePivot)
{
    CRecordingRenderDevice device;
    CMesh mesh(&device);
    mesh.pivot = Vector3(10, 0, 0);
    // With the pivot at x = 10 the box runs from 9 - 10 = -1 to 13 - 10 = 3, and its centre is (-1
    // + 3) / 2 = 1. The corners have a fixed order: 0 has the highest x, 1 the lowest z, 2 the
    // lowest y, 6 the lowest x and 7 the highest z.
    SetBoxFromFile(mesh, Vector3(9, -1, -2), Vector3(13, 1, 2));
    EXPECT_EQ(mesh.boxMax.x, 3.0f);
    EXPECT_EQ(mesh.boxMin.x, -1.0f);
    EXPECT_EQ(mesh.centre.x, 1.0f);
    EXPECT_EQ(mesh.corners[0].x, 3.0f);
    EXPECT_EQ(mesh.corners[1].z, -2.0f);
    EXPECT_EQ(mesh.corners[2].y, -1.0f);
    EXPECT_EQ(mesh.corners[6].x, -1.0f);
    EXPECT_EQ(mesh.corners[7].z, 2.0f);
}

}  // namespace
