// The older single-block model format, built byte by byte here: the header
// checks, every record kind, relative rotation keys, child names, and files
// cut short or lying about their counts.
#include "Scene/MDLReader.h"
#include "Scene/MDLScene.h"
#include "Scene/SceneFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr f32 QUARTER_TURN = 1.5707963f;

// Little-endian values appended to a byte string.
class MDLBuilder {
public:
    MDLBuilder& U8(u8 v) { bytes += char(v); return *this; }
    MDLBuilder& U32(u32 v)
    {
        // Shifting by 0, 8, 16 and 24 puts the low byte first whatever the host's own byte order:
        // 250 (0xFA) becomes FA 00 00 00.
        for (int i = 0; i < 4; ++i)
            bytes += char(v >> (8 * i));
        return *this;
    }
    MDLBuilder& F32(f32 v)
    {
        u32 bits;
        // Copies the bit pattern as it stands; a cast to u32 would convert the number and turn
        // 1.56 into 1.
        std::memcpy(&bits, &v, 4);
        return U32(bits);
    }
    MDLBuilder& F32s(std::initializer_list<f32> values)
    {
        for (f32 v : values)
            F32(v);
        return *this;
    }
    MDLBuilder& Str(const std::string& text)
    {
        // The length takes one byte and no terminator follows the text, so the text must be at
        // most 255 bytes long. A string therefore adds its length plus one to an offset.
        U8(u8(text.size()));
        bytes += text;
        return *this;
    }
    // meshes, materials, track sets, length, cameras, lights, dummies.
    MDLBuilder& Header(u32 meshes, u32 materials, u32 trackSets, u32 length, u32 cameras, u32 lights, u32 dummies)
    {
        bytes += "MDL";
        // The minor version comes first: 1 then 3 is version 3.1. With the three signature bytes
        // the header is 3 + 2 + 7 * 4 = 33 bytes, the figure from which
        // CountsPastTheEndAreRefusedBeforeSizing works out its offsets.
        return U8(1).U8(3).U32(meshes).U32(materials).U32(trackSets).U32(length).U32(cameras).U32(lights).U32(dummies);
    }

    std::string bytes;
};

// One of each record: camera, light, a triangle mesh with two children, a
// dummy, a material and a track set with every key kind.
MDLBuilder FullModel()
{
    // Several tests share these bytes. A changed name or count before the first face also moves
    // the offsets that CountsPastTheEndAreRefusedBeforeSizing writes to, so both must change
    // together.
    MDLBuilder b;
    b.Header(2, 1, 3, 250, 1, 1, 1);
    // Name, position, target, field of view and one more float: 9 + 12 + 12 + 4 + 4 = 41 bytes.
    // The 1.56 is expected back as a field of view of 1.0.
    b.Str("Camera01").F32s({1, 2, 3}).F32s({4, 5, 6}).F32(1.56f).F32(99);
    b.Str("Omni01.dyna").F32s({0, 10, 0}).F32s({1, 0.5f, 0.25f}).F32(2);
    // Mesh 1: three vertices, one face, children "Leaf" and "Dummy01".
    b.Str("Trunk").Str("Bark").U32(3).U32(1);
    for (int i = 0; i < 3; ++i)
        b.F32s({f32(i), 0, 0}).F32s({0, 1, 0});
    b.U32(0).U32(1).U32(2).F32s({0, 0, 1});
    for (int i = 0; i < 3; ++i)
        b.F32s({0.5f, f32(i)}).U32(0xAA123456);
    // The pivot, then the box's low and high corners. The box is kept relative to the pivot: with
    // the pivot at x = 1, the file's 0 to 3 becomes -1 to 2, and the centre 0.5.
    b.F32s({1, 0, 0}).F32s({0, -1, -1}).F32s({3, 1, 1});
    b.U32(2).Str("Leaf").Str("Dummy01");
    // Mesh 2: no geometry.
    b.Str("Leaf").Str("Bark").U32(0).U32(0).F32s({0, 0, 0, 0, 0, 0, 0, 0, 0}).U32(0);
    b.Str("Dummy01").F32(7).F32s({8, 9, 10});
    b.Str("Bark").U32(2).Str("bark.jpg").Str("barkAlpha.png");
    b.F32s({0.1f, 0.2f, 0.3f}).F32s({0.4f, 0.5f, 0.6f}).F32s({0.7f, 0.8f, 0.9f}).U8(55).U32(1234);
    // Track set: 1 position, 1 roll, 1 field-of-view, 2 rotation and 1 scale keys.
    b.Str("Trunk").U32(1).U32(1).U32(1).U32(2).U32(1);
    b.U32(0).F32s({1, 2, 3});
    b.U32(0).F32(0.25f);
    b.U32(0).F32(1.56f);
    // A rotation key holds its frame, an axis, an angle and two further floats. Both keys carry
    // the same quarter turn, so a reader that took them as absolute would give two equal
    // rotations.
    b.U32(0).F32s({0, 0, 1}).F32(QUARTER_TURN).F32s({5, 6});
    b.U32(10).F32s({0, 0, 1}).F32(QUARTER_TURN).F32s({7, 8});
    b.U32(0).F32s({2, 2, 2});
    // The camera's and its target's, one position key each.
    b.Str("Camera01").U32(1).U32(0).U32(0).U32(0).U32(0).U32(0).F32s({1, 2, 3});
    // The five key counts come first, then the single position key's frame 0 and its value.
    // Without this set and the camera's own, the camera would lack the tracks it needs to be
    // selected.
    b.Str("Camera01.Target").U32(1).U32(0).U32(0).U32(0).U32(0).U32(0).F32s({4, 5, 6});
    return b;
}

class MDLFormatTest : public SceneFixture {
protected:
    // The file as "x.mdl", parsed alone (no post-load steps).
    std::string Parse(const std::string& bytes)
    {
        dir.WriteFile("x.mdl", bytes);
        // LoadMDL() reads the records but leaves names unlinked, so tests can look at childNames
        // and GetMaterialName() as read. An empty result stands for a load without error.
        return ErrorText([&] { scene->LoadMDL("x.mdl"); });
    }
};

// The signature is compared with its case and before the version: 33 bytes starting with "mdl" are
// refused as no MDL file. "MDL" followed by a single version byte passes the signature and then
// counts as truncated.
TEST_F(MDLFormatTest, HeaderChecks)
{
    struct Case { std::string bytes; const char* error; };
    const Case cases[] = {
        {"", "File [x.mdl] is not a valid MDL file."},
        {"MD", "File [x.mdl] is not a valid MDL file."},
        {"mdl" + std::string(30, '\0'), "File [x.mdl] is not a valid MDL file."},
        {"MDL\x01\x02" + std::string(28, '\0'), "Wrong MDL Version for file [x.mdl]\n (is 2.1, should be 3.1)"},
        {"MDL\x03\x01" + std::string(28, '\0'), "Wrong MDL Version for file [x.mdl]\n (is 1.3, should be 3.1)"},
        {"MDL\x01", "File [x.mdl] is truncated."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parse(c.bytes), c.error) << c.bytes.size();
    EXPECT_EQ(ErrorText([&] { scene->LoadMDL("missing.mdl"); }), "Unable to open MDL file [missing.mdl]");
}

TEST_F(MDLFormatTest, EmptyModelKeepsItsLength)
{
    MDLBuilder b;
    b.Header(0, 0, 0, 300, 0, 0, 0);
    dir.WriteFile("old.mdl", b.bytes);
    // The file lies in the test folder itself, so the folder part of the path has to be dropped
    // for the load to succeed and for the name to be plain "old.mdl".
    scene->Load("gfx\\old.mdl");
    EXPECT_EQ(scene->animationLength, 300u);
    EXPECT_EQ(scene->name, "old.mdl");
    EXPECT_TRUE(scene->meshes.empty());
    EXPECT_EQ(scene->camera, nullptr);
    EXPECT_TRUE(Logged("Cameras : 0"));
}

// Checks the parsed fields against FullModel(). Values that differ from the file are the ones the
// reader converts: field of view, vertex alpha and the box.
TEST_F(MDLFormatTest, EveryRecordKind)
{
    ASSERT_EQ(Parse(FullModel().bytes), "");
    EXPECT_EQ(scene->animationLength, 250u);
    EXPECT_EQ(scene->totalVertices, 3u);
    EXPECT_EQ(scene->totalFaces, 1u);

    // Nodes: the camera target, the light, the meshes, the dummy.
    ASSERT_EQ(scene->nodes.size(), 5u);
    EXPECT_EQ(scene->nodes[0], scene->cameraTargets[0].get());
    EXPECT_EQ(scene->nodes[1], scene->lights[0].get());
    EXPECT_EQ(scene->nodes[2], scene->meshes[0].get());
    EXPECT_EQ(scene->nodes[4], scene->dummies[0].get());

    const CCamera& camera = *scene->cameras[0];
    EXPECT_EQ(camera.GetName(), "Camera01");
    EXPECT_EQ(camera.pivot.z, 3.0f);
    EXPECT_EQ(camera.target->pivot.x, 4.0f);
    // The target is a node without a name, so it can't get its track set by its own name; the
    // camera's name has to serve.
    EXPECT_EQ(camera.target->GetName(), "");
    EXPECT_EQ(camera.fov, 1.0f);

    const CLight& light = *scene->lights[0];
    EXPECT_EQ(light.pivot.y, 10.0f);
    EXPECT_EQ(light.color[1], 0.5f);
    EXPECT_EQ(light.size, 2.0f);   // after the colour in this format
    EXPECT_EQ(light.dyna, 1);

    const CMesh& trunk = *scene->meshes[0];
    EXPECT_EQ(trunk.GetMaterialName(), "Bark");
    ASSERT_EQ(trunk.vertices.size(), 3u);
    EXPECT_EQ(trunk.vertices[2].x, 2.0f);
    EXPECT_EQ(trunk.vertices[2].ny, 1.0f);
    EXPECT_EQ(trunk.vertices[2].tv, 2.0f);
    // The file has one coordinate pair per vertex, so the second set is filled with the same
    // values.
    EXPECT_EQ(trunk.vertices[2].tv2, 2.0f);
    // The file's alpha of 0xAA gives way to 0x7F while the colour 0x123456 stays. The material's
    // transparency may replace it later, in CheckMaterials().
    EXPECT_EQ(trunk.vertices[2].diffuse, 0x7F123456u);
    EXPECT_EQ(trunk.faces[0].c, 2u);
    EXPECT_EQ(trunk.boxMax.x, 2.0f);
    EXPECT_EQ(trunk.boxMin.x, -1.0f);
    EXPECT_EQ(trunk.centre.x, 0.5f);
    EXPECT_EQ(trunk.childNames, (std::vector<std::string>{"Leaf", "Dummy01"}));
    EXPECT_EQ(trunk.flags, MESH_VISIBLE);

    EXPECT_EQ(scene->dummies[0]->value, 7.0f);
    EXPECT_EQ(scene->dummies[0]->pivot.z, 10.0f);

    const CMaterial& bark = *scene->materials[0];
    EXPECT_EQ(bark.textureNames, (std::vector<std::string>{"bark.jpg", "barkAlpha.png"}));
    EXPECT_EQ(bark.ambient[2], 0.3f);
    EXPECT_EQ(bark.diffuse[0], 0.4f);
    EXPECT_EQ(bark.specular[1], 0.8f);
    EXPECT_EQ(bark.transparency, 55);
    EXPECT_EQ(bark.value, 1234u);

    const CTrackSet& tracks = *scene->trackSets[0];
    EXPECT_EQ(tracks.GetPosition(0).v[1], 2.0f);
    EXPECT_EQ(tracks.GetRoll(0), 0.25f);
    EXPECT_EQ(tracks.GetFov(0), 1.0f);
    EXPECT_EQ(tracks.GetScale(0).v[2], 2.0f);
}

TEST_F(MDLFormatTest, RotationKeysComposeIntoAbsoluteTurns)
{
    ASSERT_EQ(Parse(FullModel().bytes), "");
    // A quarter turn about the file's z axis is a turn of -90 degrees about y
    // (axes exchanged and negated); the second key adds another.
    const std::vector<AnimKey>& keys = scene->trackSets[0]->GetKeys(TRACK_ROTATION);
    ASSERT_EQ(keys.size(), 2u);
    // Sine and cosine of 45 degrees, half the quarter turn. The quaternion is stored as x, y, z,
    // w: -90 degrees about y is (0, -h, 0, h), and twice that, -180 degrees, is (0, -1, 0, 0).
    const f32 h = std::sqrt(0.5f);
    const f32 expected[2][4] = {{0, -h, 0, h}, {0, -1, 0, 0}};
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(keys[k].v[i], expected[k][i], 1e-6) << k << "," << i;
    EXPECT_EQ(keys[1].frame, 10u);
    EXPECT_EQ(keys[1].v[6], 7.0f);
    EXPECT_EQ(keys[1].v[7], 8.0f);
}

// With angle 0 the sine is 0 and the cosine 1, so the axis drops out and w alone is left.
TEST_F(MDLFormatTest, ZeroAngleKeyIsTheIdentity)
{
    MDLBuilder b;
    b.Header(0, 0, 1, 10, 0, 0, 0);
    b.Str("Spin").U32(0).U32(0).U32(0).U32(1).U32(0);
    b.U32(0).F32s({1, 0, 0}).F32(0).F32s({0, 0});
    ASSERT_EQ(Parse(b.bytes), "");
    const AnimKey& key = scene->trackSets[0]->GetKeys(TRACK_ROTATION)[0];
    EXPECT_EQ(key.v[3], 1.0f);
    EXPECT_EQ(std::fabs(key.v[0]) + std::fabs(key.v[1]) + std::fabs(key.v[2]), 0.0f);
}

TEST_F(MDLFormatTest, ChildNamesLinkedAfterLoading)
{
    dir.WriteFile("tree.mdl", FullModel().bytes);
    scene->Load("tree.mdl");
    const CMesh* trunk = scene->FindMesh("Trunk");
    ASSERT_NE(trunk, nullptr);
    ASSERT_EQ(trunk->GetChildCount(), 2u);
    EXPECT_EQ(trunk->GetChild(0), scene->FindMesh("Leaf"));
    // The second child is a dummy: child names are looked up among the nodes, not just the meshes,
    // and keep the order of the file.
    EXPECT_EQ(trunk->GetChild(1), scene->dummies[0].get());
    EXPECT_EQ(scene->FindNode("Dummy01")->parent, trunk);
    EXPECT_EQ(trunk->trackSet, scene->trackSets[0].get());
    EXPECT_EQ(trunk->material, scene->materials[0].get());
    EXPECT_EQ(trunk->faceCount, 1u);
    EXPECT_EQ(scene->camera, scene->cameras[0].get());
}

// A mesh naming itself and a mesh naming an unknown child both load with a warning, while a wrong
// count or index makes the whole load fail.
TEST_F(MDLFormatTest, BadChildNamesAreSkipped)
{
    MDLBuilder b;
    b.Header(1, 0, 0, 10, 0, 0, 0);
    b.Str("Self").Str("").U32(0).U32(0).F32s({0, 0, 0, 0, 0, 0, 0, 0, 0});
    b.U32(2).Str("Self").Str("Ghost");
    dir.WriteFile("self.mdl", b.bytes);
    scene->Load("self.mdl");
    EXPECT_EQ(scene->meshes[0]->GetChildCount(), 0u);
    EXPECT_TRUE(Logged("Warning : Child [Self] of [Self] would make a loop, skipping."));
    EXPECT_TRUE(Logged("Warning : Child [Ghost] of [Self] not found, skipping."));
}

TEST_F(MDLFormatTest, EveryCutOfTheFileIsTruncated)
{
    const std::string bytes = FullModel().bytes;
    // The 28 bytes taken off are the seven counts, so the first cut keeps the signature and both
    // version bytes; shorter inputs are in HeaderChecks. The full size is left out because it
    // loads.
    for (size_t size = MDL_HEADER_SIZE - 28; size < bytes.size(); ++size) {
        // A fresh scene for each cut, so that records read before the last failure can't affect
        // this one.
        SceneFixture::TearDown();
        SceneFixture::SetUp();
        EXPECT_EQ(Parse(bytes.substr(0, size)), "File [x.mdl] is truncated.") << size;
    }
}

TEST_F(MDLFormatTest, CountsPastTheEndAreRefusedBeforeSizing)
{
    struct Case { const char* what; size_t offset; u32 value; const char* error; };
    // Offsets into FullModel(): the header's counts, the first mesh's counts
    // and its first face, the first material's texture count.
    const size_t trunk = 33 + 41 + 40;
    // The mesh starts at 33 + 41 + 40 = 114. "Trunk" and "Bark" take 6 and 5 bytes with their
    // lengths, which puts the vertex count at 125 and the face count at 129.
    const size_t trunkCounts = trunk + 6 + 5;
    // Past the two counts and three vertices of 24 bytes (position and normal): 125 + 8 + 72 =
    // 205. The face's third index is 8 bytes further.
    const size_t firstFace = trunkCounts + 8 + 3 * 24;
    const Case cases[] = {
        {"meshes", 5, 0xFFFFFFFF, "File [x.mdl] is truncated."},
        {"materials", 9, 0x40000000, "File [x.mdl] is truncated."},
        {"track sets", 13, 1000, "File [x.mdl] is truncated."},
        {"cameras", 21, 0x7FFFFFFF, "File [x.mdl] is truncated."},
        {"lights", 25, 100, "File [x.mdl] is truncated."},
        {"dummies", 29, 0xFFFFFFFF, "File [x.mdl] is truncated."},
        {"vertices", trunkCounts, 0xFFFFFFFF, "File [x.mdl] is truncated."},
        {"faces", trunkCounts + 4, 0x10000000, "File [x.mdl] is truncated."},
        {"face index", firstFace + 8, 3,
         "Face 0 of meshe [Trunk] in file [x.mdl] uses a vertex past its 3 vertices."},
    };
    // The vertex count 0xFFFFFFFF is also above MESH_MAX_VERTICES, yet the truncation error is
    // expected, so the check against the file's end comes first. Index 3 is the lowest wrong one
    // for three vertices.
    for (const Case& c : cases) {
        SceneFixture::TearDown();
        SceneFixture::SetUp();
        std::string bytes = FullModel().bytes;
        std::memcpy(bytes.data() + c.offset, &c.value, 4);
        EXPECT_EQ(Parse(bytes), c.error) << c.what;
    }
}

TEST_F(MDLFormatTest, StringPastTheEndIsTruncated)
{
    MDLBuilder b;
    b.Header(0, 0, 0, 10, 0, 1, 0);
    // The length byte promises 200 characters but four follow. U8() returns the builder itself, so
    // the raw text lands in the same string.
    b.U8(200).bytes += "Omni";
    EXPECT_EQ(Parse(b.bytes), "File [x.mdl] is truncated.");
}

TEST_F(MDLFormatTest, TooManyVerticesForSixteenBitIndices)
{
    MDLBuilder b;
    b.Header(1, 0, 0, 10, 0, 0, 0);
    b.Str("Huge").Str("").U32(MESH_MAX_VERTICES + 1).U32(0);
    // Zeros for the rest of the mesh, so that the vertex limit is what stops the load: 24 + 12
    // bytes per vertex, then 36 for pivot and box and 4 for the child count. A shorter file would
    // be reported as truncated.
    b.bytes += std::string(size_t(MESH_MAX_VERTICES + 1) * 36 + 40, '\0');
    EXPECT_EQ(Parse(b.bytes), "Meshe [Huge] of file [x.mdl] has 65537 vertices, more than 65536.");
}

TEST_F(MDLFormatTest, ModelInAPackLoadsThroughTheFileLayer)
{
    dir.WriteFile("packed.mdl", FullModel().bytes);
    MovePack("packed.mdl");
    scene->Load("packed.mdl");
    EXPECT_EQ(scene->meshes.size(), 2u);
    EXPECT_EQ(scene->name, "packed.mdl");
}

}  // namespace
