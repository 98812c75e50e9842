// The show's model files as written by the asset maker, read back field by
// field through the chunk reader: the exporter's layout, every count and name
// consistent, the pictures they name made beside them, and what the scene and
// the effects look for in each.
#include "Scene/ChunkFile.h"
#include "Scene/MDLV4Loader.h"
#include "Support/ModelFixture.h"
#include "Support/ShowDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>

namespace {

// Frames and values are checked while reading but not stored. A key kind the file lacks has no
// entry here, so the tests ask with count().
struct ReadTrack {
    std::string name;
    std::map<u32, u32> keyCounts;        // by key chunk id
};

struct ReadMesh {
    std::string name, parent, material;
    Vector3 pivot, low, high;
    // In file order and including track sets, unlike counts, which leaves them out because a track
    // set has no leading count.
    std::vector<u32> childIds;
    std::vector<Vector3> positions, normals;
    std::vector<std::array<u16, 3>> faces;
    std::vector<u32> counts;             // n of every data chunk
    std::vector<ReadTrack> tracks;
};

struct ReadCamera {
    std::string name;
    f32 fov = 0;
    std::vector<ReadTrack> tracks;
};

struct ReadMaterial {
    std::string name;
    u8 transparency = 0;
    std::vector<std::string> textures;
};

struct ReadModel {
    u32 length = 0;
    std::vector<u32> kinds;              // the model chunk's children, in order
    std::vector<ReadMesh> meshes;
    std::vector<ReadCamera> cameras;
    std::vector<std::string> lights;
    std::vector<ReadMaterial> materials;

    // Returns the first mesh of that name, or null when there is none. The pointer goes into the
    // meshes vector, so it is valid only while this model lives and the vector is not changed.
    const ReadMesh* Mesh(const std::string& name) const
    {
        for (const ReadMesh& mesh : meshes)
            if (mesh.name == name)
                return &mesh;
        return nullptr;
    }
    const ReadMaterial* Material(const std::string& name) const
    {
        for (const ReadMaterial& material : materials)
            if (material.name == name)
                return &material;
        return nullptr;
    }
};

// Copies sizeof(T) raw bytes from the open chunk and moves the reader on by that much. T must
// therefore have exactly the width stored in the file.
template <class T>
T Value(CChunkFile& f)
{
    T value{};
    f.Read(&value, sizeof(T));
    return value;
}

Vector3 Vec(CChunkFile& f)
{
    // The order of these reads matters. Declarators in one declaration run left to right, so x
    // comes before y, and z is read last. Three reads passed as arguments to one call would have
    // no fixed order.
    const f32 x = Value<f32>(f), y = Value<f32>(f);
    return Vector3(x, y, Value<f32>(f));
}

std::string Text(CChunkFile& f)
{
    std::string text;
    f.ReadString(text);
    return text;
}

// Expects the track set chunk to be open already and leaves closing it to the caller. The key
// chunks inside it are opened and closed here.
ReadTrack ReadTrackSet(CChunkFile& f)
{
    ReadTrack track{Text(f), {}};
    EXPECT_EQ(f.GetBytesLeft(), 0u);
    for (u32 i = 0; i < f.GetChildCount(); ++i) {
        const u32 id = f.ReadChunk(i);
        const u32 n = Value<u32>(f);
        // The number of floats after each frame number: six for rotation, one for fov and roll,
        // three for the rest. A rotation key is thus one u32 and six f32, 28 bytes.
        const u32 values = id == MDLV4_ROTATION_KEYS ? 6 : id == MDLV4_FOV_KEYS || id == MDLV4_ROLL_KEYS ? 1 : 3;
        u32 last = 0;
        for (u32 k = 0; k < n; ++k) {
            const u32 frame = Value<u32>(f);
            // Frames must rise strictly, so two keys on one frame fail. The first key is exempt
            // because last starts at 0 and a track may begin at frame 0.
            EXPECT_TRUE(k == 0 || frame > last) << track.name << " key " << k;
            last = frame;
            for (u32 v = 0; v < values; ++v)
                Value<f32>(f);
        }
        // This catches a wrong value count above: reading one float too few for each key would
        // leave bytes over.
        EXPECT_EQ(f.GetBytesLeft(), 0u) << track.name;
        track.keyCounts[id] = n;
        f.CloseChunk();
    }
    return track;
}

// Reads the mesh's own fields first, then its child chunks. Bytes left must be 0 between the two
// although children follow, so that count covers only the chunk's own data.
ReadMesh ReadMeshChunk(CChunkFile& f)
{
    ReadMesh mesh;
    mesh.name = Text(f);
    mesh.parent = Text(f);
    mesh.material = Text(f);
    mesh.pivot = Vec(f);
    mesh.low = Vec(f);
    mesh.high = Vec(f);
    EXPECT_EQ(f.GetBytesLeft(), 0u);
    for (u32 i = 0; i < f.GetChildCount(); ++i) {
        const u32 id = f.ReadChunk(i);
        mesh.childIds.push_back(id);
        // A track set starts with its name, not a count, so it has to be taken out before n is
        // read. The continue skips the shared CloseChunk below, hence the one here.
        if (id == MDLV4_TRACKSET) {
            mesh.tracks.push_back(ReadTrackSet(f));
            f.CloseChunk();
            continue;
        }
        const u32 n = Value<u32>(f);
        mesh.counts.push_back(n);
        for (u32 k = 0; k < n; ++k) {
            switch (id) {
            case MDLV4_POSITIONS: mesh.positions.push_back(Vec(f)); break;
            case MDLV4_NORMALS: mesh.normals.push_back(Vec(f)); break;
            case MDLV4_UVS: Value<f32>(f), Value<f32>(f); break;
            case MDLV4_FACES: {
                const u16 a = Value<u16>(f), b = Value<u16>(f);
                mesh.faces.push_back({a, b, Value<u16>(f)});
                break;
            }
            case MDLV4_FACE_NORMALS: Vec(f); break;
            // Chunks without a case are read as one u32 for each entry, which is how the colours
            // are passed over. An unexpected chunk with another entry size shows up in the
            // bytes-left check after the loop.
            default: Value<u32>(f); break;
            }
        }
        EXPECT_EQ(f.GetBytesLeft(), 0u) << mesh.name << " chunk " << id;
        f.CloseChunk();
    }
    return mesh;
}

// The readers return values, and GoogleTest's ASSERT macros work only in functions returning void.
// A mismatch is therefore recorded with EXPECT and reading goes on.
ReadModel ReadShowModel(const std::string& file)
{
    ReadModel model;
    CChunkFile f(file.c_str());
    EXPECT_TRUE(f.IsOpen());
    // The model chunk stays open for the rest of the function, so the child count and the indices
    // in the loop below refer to its children.
    EXPECT_EQ(f.ReadChunk(0), u32(MDLV4_MODEL));
    model.length = Value<u32>(f);
    EXPECT_EQ(f.GetBytesLeft(), 0u);
    for (u32 i = 0; i < f.GetChildCount(); ++i) {
        const u32 id = f.ReadChunk(i);
        model.kinds.push_back(id);
        if (id == MDLV4_MESH) {
            model.meshes.push_back(ReadMeshChunk(f));
        } else if (id == MDLV4_CAMERA) {
            ReadCamera camera;
            camera.name = Text(f);
            Vec(f);
            camera.fov = Value<f32>(f);
            Vec(f);
            EXPECT_EQ(f.GetBytesLeft(), 0u) << camera.name;
            // A camera may hold nothing but track sets. How many there are and what they are named
            // is left to the layout test.
            for (u32 k = 0; k < f.GetChildCount(); ++k) {
                EXPECT_EQ(f.ReadChunk(k), u32(MDLV4_TRACKSET));
                camera.tracks.push_back(ReadTrackSet(f));
                f.CloseChunk();
            }
            model.cameras.push_back(camera);
        } else if (id == MDLV4_LIGHT) {
            model.lights.push_back(Text(f));
            Vec(f);
            for (int k = 0; k < 4; ++k)
                Value<f32>(f);   // size, red, green, blue
        } else if (id == MDLV4_MATERIAL) {
            ReadMaterial material;
            material.name = Text(f);
            for (int k = 0; k < 9; ++k)
                Value<f32>(f);
            material.transparency = Value<u8>(f);
            // The count is signed. Zero or a negative number reads no names and leaves the texture
            // list empty.
            const i32 count = Value<i32>(f);
            for (i32 k = 0; k < count; ++k)
                material.textures.push_back(Text(f));
            model.materials.push_back(material);
        }
        // Meshes and cameras made this check before going down into their children. A chunk of any
        // other kind that holds data also fails here, since no branch above reads it.
        if (id != MDLV4_MESH && id != MDLV4_CAMERA) {
            EXPECT_EQ(f.GetBytesLeft(), 0u) << "chunk " << id;   // own data read whole; no children
        }
        f.CloseChunk();
    }
    return model;
}

f32 Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 Sub(const Vector3& a, const Vector3& b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
Vector3 Cross(const Vector3& a, const Vector3& b)
{
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

class ShowModels : public ::testing::TestWithParam<const char*> {
protected:
    // The file is written under dir.Path() but opened by its bare name, so both must lead to the
    // same place while dir lives.
    ReadModel Make(const std::string& file)
    {
        MakeShowModel(file, dir.Path());
        return ReadShowModel(file);
    }

    CShowDir dir;
};

}  // namespace

TEST_P(ShowModels, FollowTheExportersLayout)
{
    const ReadModel model = Make(GetParam());
    EXPECT_GT(model.length, 0u);
    // Meshes, cameras, lights, materials: kinds in that order.
    const auto rank = [](u32 id) { return id == MDLV4_MESH ? 0 : id == MDLV4_CAMERA ? 1 : id == MDLV4_LIGHT ? 2 : 3; };
    // Equal ranks may repeat: mesh, mesh, camera, material gives 0, 0, 1, 3 and passes. Any id
    // that is not a mesh, camera or light ranks with the materials.
    EXPECT_TRUE(std::is_sorted(model.kinds.begin(), model.kinds.end(),
                               [&](u32 a, u32 b) { return rank(a) < rank(b); }));
    // Without a mesh the loop below would check nothing and the test would pass empty.
    ASSERT_FALSE(model.meshes.empty());
    for (const ReadMesh& mesh : model.meshes) {
        SCOPED_TRACE(mesh.name);
        std::vector<u32> data = {MDLV4_POSITIONS, MDLV4_NORMALS, MDLV4_UVS, MDLV4_FACES, MDLV4_FACE_NORMALS,
                                 MDLV4_COLOURS};
        if (!mesh.tracks.empty())
            data.push_back(MDLV4_TRACKSET);
        // Compares order as well as content: the six data chunks once each, then at most one track
        // set at the end.
        EXPECT_EQ(mesh.childIds, data);
        const u32 n = u32(mesh.positions.size());
        EXPECT_GT(n, 0u);
        // Face corners are u16, so the highest index is 65535 and 65536 vertices are the most a
        // mesh can address.
        EXPECT_LE(n, 65536u);
        // The counts follow the chunk order above. A mesh of 4 vertices and 2 faces must give 4,
        // 4, 4, 2, 2, 4.
        EXPECT_EQ(mesh.counts, (std::vector<u32>{n, n, n, u32(mesh.faces.size()), u32(mesh.faces.size()), n}));
        for (const auto& face : mesh.faces)
            EXPECT_TRUE(face[0] < n && face[1] < n && face[2] < n);
        for (const ReadTrack& track : mesh.tracks)
            EXPECT_EQ(track.name, mesh.name);
        EXPECT_NE(model.Material(mesh.material), nullptr) << mesh.material;
        // The file's box is the vertices' box moved by the pivot.
        for (const Vector3& p : mesh.positions) {
            // Only containment is tested, without tolerance. A box larger than the vertices need
            // passes, but one too small by a rounding step fails.
            EXPECT_TRUE(p.x + mesh.pivot.x >= mesh.low.x && p.x + mesh.pivot.x <= mesh.high.x);
            EXPECT_TRUE(p.y + mesh.pivot.y >= mesh.low.y && p.y + mesh.pivot.y <= mesh.high.y);
            EXPECT_TRUE(p.z + mesh.pivot.z >= mesh.low.z && p.z + mesh.pivot.z <= mesh.high.z);
        }
        // Culling drops clockwise faces: seen from where the normals point, a
        // face's corners turn so that their cross product points away.
        for (const auto& face : mesh.faces) {
            // For corners (0,0,0), (1,0,0), (0,1,0) the cross product is (0,0,1), so the normal
            // must have a negative z to pass. Only the first corner's normal is consulted.
            const Vector3 a = mesh.positions[face[0]];
            const Vector3 turn = Cross(Sub(mesh.positions[face[1]], a), Sub(mesh.positions[face[2]], a));
            const Vector3 seen = mesh.normals[face[0]];
            // A face without area has a zero cross product and no direction to compare, so it is
            // refused before the sign is tested.
            ASSERT_GT(Dot(turn, turn), 0.0f);
            ASSERT_LT(Dot(turn, seen), 0.0f);
        }
    }
    for (const ReadCamera& camera : model.cameras) {
        SCOPED_TRACE(camera.name);
        // Must stop the test on failure, because the lines below index tracks 0 and 1.
        ASSERT_EQ(camera.tracks.size(), 2u);
        EXPECT_EQ(camera.tracks[0].name, camera.name);
        EXPECT_EQ(camera.tracks[1].name, camera.name + ".Target");
        // count() tells whether the chunk is there. It does not look at how many keys the chunk
        // holds.
        EXPECT_GT(camera.tracks[0].keyCounts.count(MDLV4_POSITION_KEYS), 0u);
        EXPECT_GT(camera.tracks[0].keyCounts.count(MDLV4_FOV_KEYS), 0u);
        EXPECT_GT(camera.tracks[1].keyCounts.count(MDLV4_POSITION_KEYS), 0u);
    }
    for (const ReadMaterial& material : model.materials) {
        SCOPED_TRACE(material.name);
        // The counterpart of the mesh check above: no material may be left that no mesh uses.
        EXPECT_TRUE(std::any_of(model.meshes.begin(), model.meshes.end(),
                                [&](const ReadMesh& m) { return m.material == material.name; }));
        for (const std::string& texture : material.textures)
            EXPECT_TRUE(std::filesystem::exists(dir.Path() / texture)) << texture;
    }
    for (const std::string& light : model.lights) {
        const size_t at = light.find(".m\"");
        if (at != std::string::npos) {
            // In Feux01.Halo.m"mdlflare.png" the marker is at 11, so the picture starts at 14. The
            // closing quote is searched from there, past the opening one, and found at 26, which
            // gives 26 - 11 - 3 = 12 characters.
            EXPECT_TRUE(std::filesystem::exists(dir.Path() / light.substr(at + 3, light.find('"', at + 3) - at - 3)));
        }
    }
}

TEST_P(ShowModels, AreTheSameBytesEachTime)
{
    const Recipe* recipe = nullptr;
    // The pointer is used after the loop, so the recipes must outlive this call to ShowRecipes().
    for (const Recipe& r : ShowRecipes())
        if (r.file == GetParam())
            recipe = &r;
    ASSERT_NE(recipe, nullptr);
    const ModelDesc model = MakeModel(recipe->params.at("scene"));
    // The scene is built a second time, not just written twice, so anything varying in MakeModel
    // shows up as well as in WriteModel.
    EXPECT_EQ(WriteModel(model), WriteModel(MakeModel(recipe->params.at("scene"))));
}

// The suffix is cut at the first dot, giving names such as cube, because GoogleTest allows no dots
// in test names. Files added here must differ before that dot.
INSTANTIATE_TEST_SUITE_P(Show, ShowModels,
                         ::testing::Values("cube.keldamdl4", "sample.keldamdl4", "rocks.keldamdl4", "tunnel.keldamdl4"),
                         [](const auto& info) { return std::string(info.param).substr(0, std::string(info.param).find('.')); });

TEST(ShowModelsContent, TheSampleHoldsEveryKindOfNode)
{
    CShowDir dir;
    MakeShowModel("sample.keldamdl4", dir.Path());
    const ReadModel model = ReadShowModel("sample.keldamdl4");
    EXPECT_EQ(model.length, 900u);
    for (const char* name : {"Ground", "Spinner", "Moon", "Glass.Alpha", "Orb.EnvMap", "Water.UserModif",
                             "Target.UserModif", "Rock.RootLod.d500", "Rock.Lod.d1000", "Blob.MorphSrc.f0",
                             "Blob.MorphDest.f450.c0"})
        EXPECT_NE(model.Mesh(name), nullptr) << name;
    // The parent is read through this pointer next, so a missing mesh has to end the test here.
    ASSERT_NE(model.Mesh("Moon"), nullptr);
    EXPECT_EQ(model.Mesh("Moon")->parent, "Spinner");
    EXPECT_FALSE(model.Mesh("Spinner")->tracks.empty());
    EXPECT_EQ(model.Mesh("Water.UserModif")->positions.size(), 4u);
    EXPECT_EQ(model.Mesh("Blob.MorphSrc.f0")->positions.size(), model.Mesh("Blob.MorphDest.f450.c0")->positions.size());
    EXPECT_GE(model.Material(model.Mesh("Orb.EnvMap")->material)->textures.size(), 2u);
    const ReadMaterial* glass = model.Material(model.Mesh("Glass.Alpha")->material);
    // The order counts too: the colour picture is in slot 0 and the alpha picture in slot 1.
    EXPECT_EQ(glass->textures, (std::vector<std::string>{"mdlglass.jpg", "mdlglassalpha.png"}));
    EXPECT_GT(glass->transparency, 0u);
    ASSERT_EQ(model.cameras.size(), 2u);
    EXPECT_EQ(model.cameras[0].name, "Camera01");
    EXPECT_EQ(model.cameras[1].name, "Camera02");
    EXPECT_GT(model.cameras[1].tracks[0].keyCounts.count(MDLV4_ROLL_KEYS), 0u);
    // Whole names in file order. The quotes belong to the names, and the layout test cuts picture
    // names out from between them.
    EXPECT_EQ(model.lights, (std::vector<std::string>{"Omni01.dyna", "Feux01.Halo.m\"mdlflare.png\"",
                                                      "Jet.particlegensrc.c\"150\".m\"mdlspark.png\"",
                                                      "Jet.Dest.particlegendest"}));
}

TEST(ShowModelsContent, TheTunnelRunsAlongZWithAPictureInSlotZero)
{
    CShowDir dir;
    MakeShowModel("tunnel.keldamdl4", dir.Path());
    const ReadModel model = ReadShowModel("tunnel.keldamdl4");
    const ReadMesh* tube = model.Mesh("Cylinder01.UserModif");
    ASSERT_NE(tube, nullptr);
    EXPECT_EQ(tube->low.z, 0.0f);
    EXPECT_GT(tube->high.z, 60.0f);       // past the far plane the tunnel layer uses
    for (const Vector3& n : tube->normals)
        EXPECT_EQ(n.z, 0.0f);             // the wall faces the axis
    const ReadMaterial* material = model.Material(tube->material);
    ASSERT_NE(material, nullptr);
    ASSERT_FALSE(material->textures.empty());
    // Slot 0 must not hold an alpha picture, judged by the file name alone and with case
    // respected.
    EXPECT_EQ(material->textures[0].find("alpha"), std::string::npos);

    MakeShowModel("rocks.keldamdl4", dir.Path());
    const ReadModel rocks = ReadShowModel("rocks.keldamdl4");
    for (const char* name : {"Rock1.UserModif", "Rock2.UserModif", "Rock3.UserModif"})
        EXPECT_NE(rocks.Mesh(name), nullptr) << name;
}

TEST(ShowModelsContent, AModelRecipeNamesAKnownModelAndFile)
{
    CTempDir dir;
    // Each call breaks one thing: first an unknown scene, then a known scene with a file name that
    // does not end as a model's, and last a valid model whose picture has no recipe.
    EXPECT_THROW(MakeAssets(ParseRecipes("a.keldamdl4 model scene=castle"), dir.Path().string(), ""), std::runtime_error);
    EXPECT_THROW(MakeAssets(ParseRecipes("a.png model scene=cube"), dir.Path().string(), ""), std::runtime_error);
    EXPECT_THROW(MakeModelWithPictures(ParseRecipes("a.keldamdl4 model scene=cube"), "a.keldamdl4",
                                       dir.Path().string()), std::runtime_error);   // no recipe for its picture
}
