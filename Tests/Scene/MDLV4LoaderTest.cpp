// The chunked model loader: the show's own models through the whole load, the
// chunk table's fields on small models, odd layouts that are warned about,
// and damaged files that must end in the corrupt-file error.
#include "Scene/MDLV4Loader.h"

#include "AssetMaker/Models.h"
#include "Scene/MDLScene.h"
#include "Scene/SceneFixture.h"
#include "Support/ModelFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace {

// One chunk's own data.
class Data {
public:
    // The number writers copy the value's bytes just as they lie in memory and return the object,
    // so a chunk's fields can be chained in file order. No padding is added between fields:
    // U8(40).I32(0) is five bytes.
    Data& U8(u8 v) { return Raw(&v, 1); }
    Data& U16(u16 v) { return Raw(&v, 2); }
    Data& U32(u32 v) { return Raw(&v, 4); }
    Data& I32(i32 v) { return Raw(&v, 4); }
    Data& F32(f32 v) { return Raw(&v, 4); }
    Data& Vec(f32 x, f32 y, f32 z) { return F32(x).F32(y).F32(z); }
    // A text is a 32-bit length followed by its characters, with no closing zero: "A" takes five
    // bytes and an empty text four. The damaged cases write the length alone with U32 to promise
    // characters that are not there.
    Data& Text(const std::string& text) { return U32(u32(text.size())).Raw(text.data(), u32(text.size())); }

    std::vector<u8> bytes;

private:
    Data& Raw(const void* p, u32 size)
    {
        bytes.insert(bytes.end(), static_cast<const u8*>(p), static_cast<const u8*>(p) + size);
        return *this;
    }
};

// A chunk tree written by the engine's own writer: Open ... Close nest.
class Tree {
public:
    // Leaves the chunk open, so the next Open makes a child of it. Each Open needs its own Close
    // before Bytes is called; Leaf does both and so makes the next chunk a sibling.
    Tree& Open(u32 id, const Data& data = Data())
    {
        file.BeginChunk(id);
        file.WriteData(data.bytes.data(), u32(data.bytes.size()));
        return *this;
    }
    Tree& Close()
    {
        file.EndChunk();
        return *this;
    }
    Tree& Leaf(u32 id, const Data& data) { return Open(id, data).Close(); }
    // The bytes go into a string because Read and WriteFile take one. Building it from a range
    // keeps the zero bytes, where building it from a C string would stop at the first.
    std::string Bytes() const
    {
        const std::vector<u8> bytes = file.SaveToBytes();
        return std::string(bytes.begin(), bytes.end());
    }

private:
    CChunkFile file{""};
};

// The fields of a mesh chunk in order: name, parent's name, material's name, pivot (1, 2, 3), then
// the box's lowest corner (0, 0, 0) and highest corner (2, 4, 6). Vertices and faces are not part
// of it; they come as child chunks.
Data MeshData(const std::string& name, const std::string& parent = "", const std::string& material = "")
{
    return Data().Text(name).Text(parent).Text(material).Vec(1, 2, 3).Vec(0, 0, 0).Vec(2, 4, 6);
}

// n positions along x.
Data Positions(u32 n)
{
    // The count goes first and the vectors follow without a gap, so Positions(3) is 4 + 3 * 12 =
    // 40 bytes. The damaged cases break this relation between the count and the size of the chunk.
    Data data;
    data.U32(n);
    for (u32 i = 0; i < n; ++i)
        data.Vec(f32(i), 0, 0);
    return data;
}

// n faces (0, 1, 2).
Data Faces(u32 n)
{
    // Indices are 16 bits wide, so a face takes six bytes. The mesh that gets these faces needs at
    // least three vertices, or index 2 points past them.
    Data data;
    data.U32(n);
    for (u32 i = 0; i < n; ++i)
        data.U16(0).U16(1).U16(2);
    return data;
}

// Cuts a box down to its first three vertices, which keep the normals and other values BoxMesh
// gave them. The faces must be replaced in the same step, since the box's own ones may name
// vertices that are gone.
ModelMesh Triangle(const std::string& name, const std::string& material = "M")
{
    ModelMesh mesh = BoxMesh(name, material, Vector3(), Vector3(1, 1, 1));
    mesh.vertices.resize(3);
    mesh.faces = {{0, 1, 2}};
    return mesh;
}

// Gives the tests two ways into the loader: bytes laid out by hand with Tree, for odd and broken
// files, and a ModelDesc put through WriteModel, for whole and valid ones. Both end in the same
// Read, which fills the fixture's scene, so a test reads the text first and then looks at the
// scene.
class MDLV4LoaderTest : public SceneFixture {
protected:
    // The loader alone, on the file "x.keldamdl4"; the error text or "".
    std::string Read(const std::string& bytes)
    {
        // The name is fixed because the error text contains it and CORRUPT is compared as a whole.
        // A second Read in one test overwrites the file.
        dir.WriteFile("x.keldamdl4", bytes);
        return ErrorText([&] {
            CMDLV4Loader loader(scene.get());
            loader.Load("x.keldamdl4");
        });
    }
    std::string Read(const ModelDesc& model)
    {
        const std::vector<u8> bytes = WriteModel(model);
        return Read(std::string(bytes.begin(), bytes.end()));
    }
    // Compared for equality, not searched for, so a damaged file that fails with some other error
    // does not pass.
    static constexpr const char* CORRUPT = "MDLV4 file [x.keldamdl4] is corrupt";
};

TEST_F(MDLV4LoaderTest, TheSampleSceneLoadsWhole)
{
    MakeShowModel("sample.keldamdl4", dir.Path());
    scene->Load("sample.keldamdl4");
    scene->LoadHalos();
    // The same description the expected counts are taken from, so meshes or materials added to the
    // sample need no new numbers here.
    const ModelDesc desc = MakeModel("sample");

    EXPECT_EQ(scene->name, "sample.keldamdl4");
    EXPECT_EQ(scene->animationLength, 900u);
    EXPECT_EQ(scene->meshes.size(), desc.meshes.size());
    EXPECT_EQ(scene->cameras.size(), 2u);
    EXPECT_EQ(scene->lights.size(), 4u);
    EXPECT_EQ(scene->materials.size(), desc.materials.size());
    // The sum starts from 0u so that it is built as an unsigned number, the type the lambda
    // returns. It must match both the scene's total and the line in the log.
    const u32 faces = std::accumulate(desc.meshes.begin(), desc.meshes.end(), 0u,
                                      [](u32 sum, const ModelMesh& m) { return sum + u32(m.faces.size()); });
    EXPECT_EQ(scene->totalFaces, faces);
    EXPECT_TRUE(Logged("Statistics for [sample.keldamdl4]: "));
    EXPECT_TRUE(Logged("Total Faces     : " + std::to_string(faces)));
    EXPECT_TRUE(Logged("Cameras : 2"));

    // The first camera is current, its target bound through "Camera01.Target".
    ASSERT_EQ(scene->camera, scene->cameras[0].get());
    EXPECT_NE(scene->camera->target->trackSet, nullptr);
    EXPECT_FLOAT_EQ(scene->camera->fov, 0.9f);
    EXPECT_EQ(scene->cameras[1]->trackSet->GetRollKeyCount(), desc.cameras[1].track.rolls.size());

    // Hierarchy, drawing order, dynamic kinds, levels, morphs, lights.
    const CMesh* spinner = scene->FindMesh("Spinner");
    ASSERT_NE(spinner, nullptr);
    ASSERT_EQ(spinner->GetChildCount(), 1u);
    EXPECT_EQ(spinner->GetChild(0), scene->FindMesh("Moon"));
    // A blended mesh has to be drawn after what shows through it, so it is expected at the end of
    // the list.
    EXPECT_EQ(scene->meshes.back()->GetName(), "Glass.Alpha");
    const CMesh* water = scene->FindMesh("Water.UserModif");
    // The ".UserModif" suffix makes the mesh dynamic. Its vertices stay in memory, with a second
    // copy of the same length to restore them from, while the static "Ground" below has given its
    // own up.
    EXPECT_EQ(water->isStatic, 0);
    EXPECT_EQ(water->keptVertices.size(), water->vertices.size());
    EXPECT_EQ(water->material->GetName(), "Water");
    EXPECT_EQ(scene->FindMesh("Ground")->vertices.size(), 0u);   // uploaded and freed
    EXPECT_EQ(scene->lodRoots.size(), 1u);
    // The chain counts the source itself as its first entry, as MeshTest lays it out, so two
    // entries are the source and one destination.
    EXPECT_EQ(scene->FindMesh("Blob.MorphSrc.f0")->morphChain.size(), 2u);
    EXPECT_EQ(scene->dynamicLights.size(), 1u);
    EXPECT_TRUE(device.Called("LightEnable(0,1)"));
    EXPECT_EQ(scene->haloLights.size(), 1u);
    ASSERT_EQ(scene->particleSystem.emitters.size(), 1u);
    EXPECT_EQ(scene->particleSystem.emitters[0]->particles.size(), 150u);
    EXPECT_TRUE(device.Called("Load(mdlflare.png,)"));
    EXPECT_TRUE(device.Called("Load(mdlspark.png,)"));
    // The glass picture and its alpha map share one load, the map as second argument. The two
    // pictures above have no map, so theirs is left empty.
    EXPECT_TRUE(device.Called("Load(mdlglass.jpg,mdlglassalpha.png)"));
}

TEST_F(MDLV4LoaderTest, TheShowsOtherModelsLoad)
{
    struct Case { const char* file; size_t meshes; const char* first; };
    const Case cases[] = {
        {"cube.keldamdl4", 1, "Cube"},
        {"rocks.keldamdl4", 3, "Rock1.UserModif"},
        {"tunnel.keldamdl4", 1, "Cylinder01.UserModif"},
    };
    // Each model goes into a scene of its own on the shared device. Loaded into one scene, the
    // mesh counts would add up and a name could be found in an earlier model.
    for (const Case& c : cases) {
        MakeShowModel(c.file, dir.Path());
        CMDLScene model(&device);
        model.Load(c.file);
        EXPECT_EQ(model.meshes.size(), c.meshes) << c.file;
        EXPECT_NE(model.FindMesh(c.first), nullptr) << c.file;
    }
}

TEST_F(MDLV4LoaderTest, ModelChunkAloneIsAnEmptyScene)
{
    // The model chunk's own data is a single word, the animation length. With no child chunks the
    // load still succeeds, and the loader itself sets the scene's name.
    ASSERT_EQ(Read(Tree().Leaf(MDLV4_MODEL, Data().U32(700)).Bytes()), "");
    EXPECT_EQ(scene->animationLength, 700u);
    EXPECT_TRUE(scene->meshes.empty());
    EXPECT_EQ(scene->name, "x.keldamdl4");
}

TEST_F(MDLV4LoaderTest, EmptyFileIsAnEmptyScene)
{
    // No chunk at all is no error, and the animation length stays 0. A model chunk that is present
    // but lacks its length is a different matter: it counts as corrupt.
    EXPECT_EQ(Read(""), "");
    EXPECT_EQ(scene->animationLength, 0u);
}

TEST_F(MDLV4LoaderTest, MeshFieldsAndItsData)
{
    ModelDesc model;
    ModelMesh mesh = Triangle("Box.UserModif");
    mesh.pivot = Vector3(1, 2, 3);
    // Vertex 1 gets values of its own, so that a loader that mixed up the vertices or left a field
    // at its default would be noticed.
    mesh.vertices[1].tu = 0.25f;
    mesh.vertices[1].diffuse = 0x01ABCDEF;
    model.meshes.push_back(mesh);
    ASSERT_EQ(Read(model), "");
    const CMesh& box = *scene->meshes[0];
    EXPECT_EQ(box.GetName(), "Box.UserModif");
    EXPECT_EQ(box.GetMaterialName(), "M");
    // 0x80 is the flag a plain visible mesh has and 0x400 comes from ".UserModif". Parsing the
    // name also takes the copy checked below as keptVertices, so it must wait until the vertices
    // are read; earlier the copy would be empty.
    EXPECT_EQ(box.flags, 0x480u);   // name flags after all the data
    EXPECT_EQ(box.pivot.z, 3.0f);
    // The file's box is the vertices' moved by the pivot; the mesh keeps it less the pivot.
    f32 highest = mesh.vertices[0].y;
    // Finds the top of the three vertices. With the pivot's y of 2 the file holds highest + 2, and
    // taking the pivot off again gives highest.
    for (const Vertex& v : mesh.vertices)
        highest = std::max(highest, v.y);
    EXPECT_EQ(box.boxMax.y, highest);
    EXPECT_EQ(box.vertices[1].x, mesh.vertices[1].x);
    EXPECT_EQ(box.vertices[1].nx, mesh.vertices[1].nx);
    EXPECT_EQ(box.vertices[1].tu, 0.25f);
    // The file has one pair of texture coordinates per vertex. The loader puts it into both sets,
    // so tu2 equals tu although the test sets tu alone.
    EXPECT_EQ(box.vertices[1].tu2, 0.25f);
    // The top byte of a colour from the file is replaced by 0x7F and the other three are kept:
    // 0x01ABCDEF becomes 0x7FABCDEF.
    EXPECT_EQ(box.vertices[1].diffuse, 0x7FABCDEFu);
    EXPECT_EQ(box.keptVertices.size(), 3u);
    EXPECT_EQ(box.faces[0].c, 2u);
    // The node list holds plain pointers to objects that scene->meshes owns, and a lone mesh gives
    // exactly one entry.
    EXPECT_EQ(scene->nodes, std::vector<CSceneNode*>{scene->meshes[0].get()});
}

TEST_F(MDLV4LoaderTest, BoxIsStoredLessThePivot)
{
    // Worked from MeshData: lowest x is 0 - 1 = -1, highest y is 4 - 2 = 2, highest z is 6 - 3 =
    // 3. Along z the box runs from -3 to 3, so its centre is 0, and corner 6 takes the lowest y, 0
    // - 2 = -2.
    ASSERT_EQ(Read(Tree().Open(MDLV4_MODEL, Data().U32(1)).Leaf(MDLV4_MESH, MeshData("Box")).Close().Bytes()), "");
    const CMesh& box = *scene->meshes[0];
    EXPECT_EQ(box.boxMin.x, -1.0f);
    EXPECT_EQ(box.boxMax.y, 2.0f);
    EXPECT_EQ(box.boxMax.z, 3.0f);
    EXPECT_EQ(box.centre.z, 0.0f);
    EXPECT_EQ(box.corners[6].y, -2.0f);
}

TEST_F(MDLV4LoaderTest, WithoutColoursTheDiffuseIsZero)
{
    ModelDesc model;
    model.meshes.push_back(Triangle("Plain"));
    model.meshes.back().colours = false;
    ASSERT_EQ(Read(model), "");
    // Zero and not 0x7F000000: the top byte is set on colours read from a chunk, not on vertices
    // that got none.
    EXPECT_EQ(scene->meshes[0]->vertices[0].diffuse, 0u);
}

TEST_F(MDLV4LoaderTest, FacesAndVerticesAreCounted)
{
    ModelDesc model;
    // Repeats one face 100 and 50 times over three vertices each, so the totals are 100 + 50 = 150
    // faces and 3 + 3 = 6 vertices. The second mesh must report its own 50, not the running total.
    for (u32 faces : {100u, 50u}) {
        ModelMesh mesh = Triangle("M" + std::to_string(faces));
        mesh.faces.assign(faces, {0, 1, 2});
        model.meshes.push_back(mesh);
    }
    ASSERT_EQ(Read(model), "");
    EXPECT_EQ(scene->totalFaces, 150u);
    EXPECT_EQ(scene->totalVertices, 6u);
    EXPECT_EQ(scene->meshes[1]->faceCount, 50u);
}

TEST_F(MDLV4LoaderTest, CameraFieldOfViewIsDividedAndRollIsNot)
{
    ModelDesc model;
    ModelCamera camera;
    camera.name = "Cam";
    camera.position = Vector3(1, 2, 3);
    camera.target = Vector3(4, 5, 6);
    camera.fov = 1.0f;   // written as 1.56
    camera.track.name = "Cam";
    // The field of view is stored scaled in the keys as well as in the camera chunk, so both must
    // come back as 1. The roll key next to it has to pass through as it is, at 0.5.
    camera.track.fovs = {ModelKey{0, {1.0f}}};
    camera.track.rolls = {ModelKey{0, {0.5f}}};
    camera.targetTrack.name = "Cam.cible";
    model.cameras.push_back(camera);
    ASSERT_EQ(Read(model), "");
    const CCamera& cam = *scene->cameras[0];
    EXPECT_EQ(cam.fov, 1.0f);
    EXPECT_EQ(cam.pivot.y, 2.0f);
    EXPECT_EQ(cam.target->pivot.z, 6.0f);
    // The camera chunk gives the target a position but no name. "Cam.cible" is the name of its
    // track set, which this bare load does not copy to the target.
    EXPECT_EQ(cam.target->GetName(), "");
    // The target is listed as a node and the camera is not; the camera is reached through
    // scene->cameras.
    EXPECT_EQ(scene->nodes, std::vector<CSceneNode*>{cam.target});
    // The camera's own track set comes first and its target's second, which the indices below rely
    // on.
    ASSERT_EQ(scene->trackSets.size(), 2u);
    EXPECT_EQ(scene->trackSets[0]->GetFov(0), 1.0f);
    EXPECT_EQ(scene->trackSets[0]->GetRoll(0), 0.5f);
    EXPECT_EQ(scene->trackSets[1]->GetName(), "Cam.cible");
}

TEST_F(MDLV4LoaderTest, LightSizeComesBeforeItsColour)
{
    // After name and position comes the size, 4, and then the three colour parts. Read the other
    // way round, the size would be 0.125 and the last colour part 0.25, so the checks below tell
    // the two orders apart.
    const Data light = Data().Text("Feux01.Halo").Vec(1, 2, 3).F32(4).Vec(0.5f, 0.25f, 0.125f);
    ASSERT_EQ(Read(Tree().Open(MDLV4_MODEL, Data().U32(1)).Leaf(MDLV4_LIGHT, light).Close().Bytes()), "");
    const CLight& l = *scene->lights[0];
    EXPECT_EQ(l.size, 4.0f);
    EXPECT_EQ(l.color[2], 0.125f);
    EXPECT_EQ(l.pivot.x, 1.0f);
    // The halo mark has no field in the chunk; it follows from the ".Halo" in the name.
    EXPECT_EQ(l.halo, 1);
}

TEST_F(MDLV4LoaderTest, MaterialTextureCounts)
{
    // The count is passed apart from the list of names, so that a case can state a count that does
    // not match. Before it come the ambient, diffuse and specular colours and one byte of
    // transparency.
    const auto material = [](const std::string& name, i32 count, std::vector<std::string> textures) {
        Data data = Data().Text(name).Vec(0.1f, 0.2f, 0.3f).Vec(0.4f, 0.5f, 0.6f).Vec(0.7f, 0.8f, 0.9f).U8(40).I32(count);
        for (const std::string& texture : textures)
            data.Text(texture);
        return data;
    };
    Tree tree;
    tree.Open(MDLV4_MODEL, Data().U32(1));
    tree.Leaf(MDLV4_MATERIAL, material("Two", 2, {"gfx\\a.jpg", "b.jpg"}));
    tree.Leaf(MDLV4_MATERIAL, material("None", 0, {}));
    // The count is signed, and a negative one means no textures. Taken as unsigned, -1 would ask
    // for 4294967295 names and run past the chunk.
    tree.Leaf(MDLV4_MATERIAL, material("Negative", -1, {}));
    ASSERT_EQ(Read(tree.Close().Bytes()), "");
    ASSERT_EQ(scene->materials.size(), 3u);
    const CMaterial& two = *scene->materials[0];
    // The name is kept as the file has it, folder and backslash included.
    EXPECT_EQ(two.textureNames, (std::vector<std::string>{"gfx\\a.jpg", "b.jpg"}));
    EXPECT_EQ(two.ambient[1], 0.2f);
    EXPECT_EQ(two.diffuse[2], 0.6f);
    EXPECT_EQ(two.specular[0], 0.7f);
    EXPECT_EQ(two.transparency, 40);
    EXPECT_EQ(scene->materials[1]->GetTextureCount(), 0u);
    EXPECT_EQ(scene->materials[2]->GetTextureCount(), 0u);
}

TEST_F(MDLV4LoaderTest, UnknownChunksAreSkippedButTheirChildrenRead)
{
    Tree tree;
    tree.Open(MDLV4_MODEL, Data().U32(5));
    // The unknown chunk has four bytes of data as well as a child. The loader must step over
    // exactly those bytes, or it would take them for the header of the mesh chunk.
    tree.Open(0x777777, Data().U32(0xDEADBEEF));
    tree.Open(MDLV4_MESH, MeshData("Hidden"));
    tree.Leaf(MDLV4_POSITIONS, Positions(3));
    // Face normals are passed over too: the 9s must not turn up in the vertex normals, which stay
    // at 0.
    tree.Leaf(MDLV4_FACE_NORMALS, Data().U32(1).Vec(9, 9, 9));
    tree.Close().Close().Close();
    ASSERT_EQ(Read(tree.Bytes()), "");
    ASSERT_EQ(scene->meshes.size(), 1u);
    EXPECT_EQ(scene->meshes[0]->GetName(), "Hidden");
    EXPECT_EQ(scene->meshes[0]->vertices.size(), 3u);
    EXPECT_EQ(scene->meshes[0]->vertices[0].nx, 0.0f);
}

TEST_F(MDLV4LoaderTest, ParentsAreEarlierMeshes)
{
    Tree tree;
    tree.Open(MDLV4_MODEL, Data().U32(5));
    tree.Leaf(MDLV4_MESH, MeshData("Arm", "Body"));    // Body comes later: no parent
    tree.Leaf(MDLV4_MESH, MeshData("Body"));
    tree.Leaf(MDLV4_MESH, MeshData("Hand", "Arm"));
    tree.Leaf(MDLV4_MESH, MeshData("Self", "Self"));
    tree.Leaf(MDLV4_MESH, MeshData("Arm", "Arm"));     // the earlier Arm, not itself
    ASSERT_EQ(Read(tree.Close().Bytes()), "");
    // Chunks are numbered in file order. A parent is looked up among the meshes read before it, so
    // "Self" finds nobody and cannot become its own child, which would make the hierarchy endless.
    // m[0] ends with two children, "Hand" and the second "Arm".
    const auto& m = scene->meshes;
    EXPECT_EQ(m[0]->parent, nullptr);
    EXPECT_EQ(m[2]->parent, m[0].get());
    EXPECT_EQ(m[3]->parent, nullptr);
    EXPECT_EQ(m[3]->GetChildCount(), 0u);
    EXPECT_EQ(m[4]->parent, m[0].get());
    EXPECT_EQ(m[0]->GetChildCount(), 2u);
}

TEST_F(MDLV4LoaderTest, OddLayoutsAreWarnedAndClipped)
{
    Tree tree;
    tree.Open(MDLV4_MODEL, Data().U32(5));
    tree.Leaf(MDLV4_NORMALS, Data().U32(1).Vec(1, 0, 0));            // before any mesh
    tree.Leaf(MDLV4_POSITION_KEYS, Data().U32(1).U32(0).Vec(1, 2, 3));   // before any track set
    tree.Open(MDLV4_MESH, MeshData("A"));
    // At this point the mesh has no vertices, so the one entry is dropped. It is not kept for
    // later: tu is still 0 after the positions have come.
    tree.Leaf(MDLV4_UVS, Data().U32(1).F32(0.5f).F32(0.5f));         // before the positions
    tree.Leaf(MDLV4_POSITIONS, Positions(3));
    // One normal more than there are vertices. The first three are used and the fourth is left out
    // instead of being written past the end.
    tree.Leaf(MDLV4_NORMALS, Data().U32(4).Vec(0, 1, 0).Vec(0, 1, 0).Vec(0, 1, 0).Vec(0, 1, 0));
    tree.Leaf(MDLV4_COLOURS, Data().U32(1).U32(0xFF00FF00));
    tree.Close().Close();
    ASSERT_EQ(Read(tree.Bytes()), "");
    const CMesh& a = *scene->meshes[0];
    EXPECT_EQ(a.vertices.size(), 3u);
    EXPECT_EQ(a.vertices[0].tu, 0.0f);
    EXPECT_EQ(a.vertices[2].ny, 1.0f);
    EXPECT_EQ(a.vertices[0].diffuse, 0x7F00FF00u);
    // The single colour went to vertex 0; the vertices beyond the end of the list keep 0.
    EXPECT_EQ(a.vertices[1].diffuse, 0u);
    // Keys without a track set do not create one.
    EXPECT_TRUE(scene->trackSets.empty());
    EXPECT_TRUE(Logged("Warning : Normals chunk outside any meshe, skipping."));
    EXPECT_TRUE(Logged("Warning : Position keys chunk outside any track set, skipping."));
    EXPECT_TRUE(Logged("Warning : Texture coordinates chunk of meshe [A] holds 1 entries for 0 vertices, clipped."));
    EXPECT_TRUE(Logged("Warning : Normals chunk of meshe [A] holds 4 entries for 3 vertices, clipped."));
    EXPECT_TRUE(Logged("Warning : Vertex colours chunk of meshe [A] holds 1 entries for 3 vertices, clipped."));
}

TEST_F(MDLV4LoaderTest, FacesMayComeBeforeThePositions)
{
    Tree tree;
    // When the faces are read the mesh has no vertices yet, so their indices cannot be checked on
    // the spot. The check has to wait for the whole mesh; it still must happen, as index 3 among
    // three vertices is corrupt in the next test.
    tree.Open(MDLV4_MODEL, Data().U32(5)).Open(MDLV4_MESH, MeshData("A"));
    tree.Leaf(MDLV4_FACES, Faces(1)).Leaf(MDLV4_POSITIONS, Positions(3));
    ASSERT_EQ(Read(tree.Close().Close().Bytes()), "");
    EXPECT_EQ(scene->meshes[0]->faceCount, 1u);
}

TEST_F(MDLV4LoaderTest, DamagedFilesAreCorrupt)
{
    const auto faces = [](const Data& data) {
        Tree tree;
        tree.Open(MDLV4_MODEL, Data().U32(5)).Open(MDLV4_MESH, MeshData("A")).Leaf(MDLV4_POSITIONS, Positions(3));
        return tree.Leaf(MDLV4_FACES, data).Close().Close().Bytes();
    };
    // Puts a key chunk inside a named track set, since keys outside one are skipped with a
    // warning. That way the bad count is met where keys are really stored.
    const auto under = [](u32 id, const Data& data) {
        Tree tree;
        tree.Open(MDLV4_MODEL, Data().U32(5)).Open(MDLV4_MESH, MeshData("A")).Leaf(MDLV4_POSITIONS, Positions(3));
        tree.Open(MDLV4_TRACKSET, Data().Text("A")).Leaf(id, data).Close();
        return tree.Close().Close().Bytes();
    };
    // Puts the chunk straight under the model. Normals or colours here belong to no mesh and would
    // be skipped if well formed, but a count larger than the chunk must still be found.
    const auto top = [](u32 id, const Data& data) {
        return Tree().Open(MDLV4_MODEL, Data().U32(5)).Leaf(id, data).Close().Bytes();
    };
    // One vertex over the limit in a chunk that is otherwise whole, so nothing but the limit can
    // reject it.
    Data huge = Positions(MESH_MAX_VERTICES + 1);
    struct Case { const char* what; std::string bytes; };
    // The counts must be compared without 32-bit overflow: 0x40000000 normals of 12 bytes are 3 *
    // 2^32 bytes, which is 0 in a u32 and would seem to fit. The small cases miss by little: two
    // positions need 24 bytes and the chunk has 12.
    const Case cases[] = {
        {"model chunk without its length", Tree().Leaf(MDLV4_MODEL, Data()).Bytes()},
        {"face index past the vertices", faces(Data().U32(1).U16(0).U16(1).U16(3))},
        {"face count past the chunk", faces(Data().U32(1000).U16(0).U16(1).U16(2))},
        {"face count of 2^32 - 1", faces(Data().U32(0xFFFFFFFF))},
        {"positions past the chunk", top(MDLV4_POSITIONS, Data().U32(2).Vec(0, 0, 0))},
        {"more vertices than 16-bit indices reach",
         Tree().Open(MDLV4_MODEL, Data().U32(5)).Open(MDLV4_MESH, MeshData("A")).Leaf(MDLV4_POSITIONS, huge)
             .Close().Close().Bytes()},
        {"normals past the chunk", top(MDLV4_NORMALS, Data().U32(0x40000000))},
        {"colours past the chunk", top(MDLV4_COLOURS, Data().U32(7).U32(0))},
        {"mesh cut short", top(MDLV4_MESH, Data().Text("A").Text("").Text("M").Vec(0, 0, 0))},
        {"mesh name past the chunk", top(MDLV4_MESH, Data().U32(0xFFFFFFF0).Text("A"))},
        {"camera cut short", top(MDLV4_CAMERA, Data().Text("Cam").Vec(0, 0, 0).F32(1))},
        {"light cut short", top(MDLV4_LIGHT, Data().Text("L").Vec(0, 0, 0).F32(1).F32(1))},
        {"texture count past the chunk",
         top(MDLV4_MATERIAL, Data().Text("M").Vec(0, 0, 0).Vec(0, 0, 0).Vec(0, 0, 0).U8(0).I32(0x7FFFFFFF))},
        {"texture name past the chunk",
         top(MDLV4_MATERIAL, Data().Text("M").Vec(0, 0, 0).Vec(0, 0, 0).Vec(0, 0, 0).U8(0).I32(1).U32(50))},
        {"track set name cut short", top(MDLV4_TRACKSET, Data().U8(1))},
        {"position keys past the chunk", under(MDLV4_POSITION_KEYS, Data().U32(2).U32(0).Vec(0, 0, 0))},
        {"rotation keys past the chunk", under(MDLV4_ROTATION_KEYS, Data().U32(0x10000000))},
        {"scale keys past the chunk", under(MDLV4_SCALE_KEYS, Data().U32(1).U32(0))},
        {"fov keys past the chunk", under(MDLV4_FOV_KEYS, Data().U32(1).U32(0))},
        {"roll keys past the chunk", under(MDLV4_ROLL_KEYS, Data().U32(3).U32(0).F32(0))},
    };
    for (const Case& c : cases) {
        // A failed load may leave the scene half filled, so each case starts with a fresh one. The
        // framework has called SetUp before the body and calls TearDown after it, hence this
        // order, which keeps the calls in pairs.
        SceneFixture::TearDown();
        SceneFixture::SetUp();
        EXPECT_EQ(Read(c.bytes), CORRUPT) << c.what;
    }
}

// Every word of a whole model overwritten in turn: each load ends in a scene
// or in an Error, never in a fault the sanitizers catch.
TEST_F(MDLV4LoaderTest, EveryWordDamagedLoadsOrFails)
{
    const std::vector<u8> original = WriteModel(MakeModel("cube"));
    // Stops where four whole bytes no longer fit, so the copy below stays inside the file. Names
    // have varying lengths, so a step of four also lands across two fields.
    for (size_t at = 0; at + 4 <= original.size(); at += 4) {
        // The first value is the largest count, or -1 when read as signed. The second is 65537 as
        // a count and the pair 1, 1 as 16-bit indices, small enough to get past some checks that
        // stop the first.
        for (u32 value : {0xFFFFFFFFu, 0x00010001u}) {
            SceneFixture::TearDown();
            SceneFixture::SetUp();
            // A new copy each time, so that the file has a single damaged word and earlier damage
            // does not add up.
            std::string bytes(original.begin(), original.end());
            std::memcpy(bytes.data() + at, &value, 4);
            dir.WriteFile("x.keldamdl4", bytes);
            // The text is dropped because success and error are both right here. The whole scene
            // load is run, not the loader alone, so the steps after reading meet the damaged
            // values too.
            ErrorText([&] { scene->Load("x.keldamdl4"); });
        }
    }
}

TEST_F(MDLV4LoaderTest, ModelInAPackLoadsThroughTheFileLayer)
{
    MakeShowModel("cube.keldamdl4", dir.Path());
    MovePack("cube.keldamdl4");
    // The name is the same as for a loose file; the caller does not say that the model is in a
    // pack.
    scene->Load("cube.keldamdl4");
    EXPECT_NE(scene->FindMesh("Cube"), nullptr);
    EXPECT_EQ(scene->camera, scene->cameras[0].get());
}

}  // namespace
