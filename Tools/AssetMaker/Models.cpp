/*
 * Builds small 3D scenes in memory and serialises them as nested chunks. MakeModel picks a scene
 * by name, and the scene functions assemble it from box, quad, sphere and tube shapes, whose
 * vertices and triangles all pass through AddVertex and AddFace. WriteModel then walks the
 * description and writes each part; Chunk leaves its chunk open, so children go in before the
 * matching EndChunk. MakeModelWithPictures runs the model's recipe and then the recipe of each
 * picture that the materials and light names mention.
 */
#include "AssetMaker/Models.h"
#include "AssetMaker/Image.h"
#include "AssetMaker/Pictures.h"
#include "Scene/ChunkFile.h"
#include "Scene/MDLV4Loader.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace {

constexpr f32 PI = 3.14159265f;
// 65536 vertices are numbered 0 to 65535, so the highest index just fits a u16.
constexpr size_t MAX_VERTICES = 65536;   // the engine's indices are 16-bit

// One chunk's own data, built whole and then written with one WriteData.
class CChunkData {
public:
    // Each appender returns the object itself, so a chunk's fields can be chained in the order
    // they take in the file.
    CChunkData& U8(u8 value)
    {
        bytes.push_back(value);
        return *this;
    }
    CChunkData& U16(u16 value) { return Raw(&value, 2); }
    CChunkData& U32(u32 value) { return Raw(&value, 4); }
    CChunkData& F32(f32 value) { return Raw(&value, 4); }
    CChunkData& Vec(const Vector3& v) { return F32(v.x).F32(v.y).F32(v.z); }
    CChunkData& Rgb(const f32 c[3]) { return F32(c[0]).F32(c[1]).F32(c[2]); }
    CChunkData& Text(const std::string& text)
    {
        // The length goes first and no terminator follows: "Rock" takes 4 bytes of length and 4 of
        // text.
        U32(u32(text.size()));
        return Raw(text.data(), u32(text.size()));
    }
    void        WriteTo(CChunkFile& file) const { file.WriteData(bytes.data(), u32(bytes.size())); }

private:
    // Little-endian values, as on the machines the engine runs on.
    CChunkData& Raw(const void* data, u32 size)
    {
        const u8* p = static_cast<const u8*>(data);
        bytes.insert(bytes.end(), p, p + size);
        return *this;
    }

    std::vector<u8> bytes;
};

// Leaves the chunk open on purpose, so that child chunks can follow its own data. Each call needs
// an EndChunk from the caller, after the last child.
void Chunk(CChunkFile& file, u32 id, const CChunkData& data)
{
    file.BeginChunk(id);
    data.WriteTo(file);
}

Vector3 Add(const Vector3& a, const Vector3& b) { return Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }
Vector3 Sub(const Vector3& a, const Vector3& b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
Vector3 Scale(const Vector3& a, f32 s) { return Vector3(a.x * s, a.y * s, a.z * s); }
f32     Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 Cross(const Vector3& a, const Vector3& b)
{
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
Vector3 Position(const Vertex& v) { return Vector3(v.x, v.y, v.z); }
Vector3 Normal(const Vertex& v) { return Vector3(v.nx, v.ny, v.nz); }

// Appends a vertex and returns its index for use in AddFace. Both texture coordinate sets get the
// same values.
u16 AddVertex(ModelMesh& mesh, const Vector3& p, const Vector3& n, f32 u, f32 v, u32 colour)
{
    // Tested before the push: the 65536th vertex still gets index 65535, and the next one throws
    // instead of wrapping to 0.
    if (mesh.vertices.size() >= MAX_VERTICES)
        throw std::runtime_error("mesh [" + mesh.name + "] has too many vertices");
    Vertex vertex;
    vertex.x = p.x, vertex.y = p.y, vertex.z = p.z;
    vertex.nx = n.x, vertex.ny = n.y, vertex.nz = n.z;
    vertex.diffuse = colour;
    vertex.tu = vertex.tu2 = u;
    vertex.tv = vertex.tv2 = v;
    mesh.vertices.push_back(vertex);
    return u16(mesh.vertices.size() - 1);
}

// Culling removes clockwise triangles, and the engine's space is left-handed:
// a face seen from the side its normals point to must turn the other way, so
// its corners' cross product points away from the viewer.
void AddFace(ModelMesh& mesh, u16 a, u16 b, u16 c)
{
    const Vertex& va = mesh.vertices[a];
    const Vertex& vb = mesh.vertices[b];
    const Vertex& vc = mesh.vertices[c];
    // Only the direction matters here, so the three normals are summed without being normalised.
    // The vertices must already carry their final normals.
    const Vector3 seen = Add(Add(Normal(va), Normal(vb)), Normal(vc));
    const Vector3 turn = Cross(Sub(Position(vb), Position(va)), Sub(Position(vc), Position(va)));
    // With normals (0, 1, 0) and corners (0, 0, 0), (0, 0, 1), (1, 0, 0), the cross product is (0,
    // 1, 0), on the normals' side, so b and c change places. Callers can therefore pass the
    // corners in either order.
    if (Dot(turn, seen) > 0)
        std::swap(b, c);
    mesh.faces.push_back({a, b, c});
}

// A grid of (rows + 1) x (columns + 1) vertices made by place(row, column),
// two triangles per cell; triangles that collapse to a line are left out.
template <class Place>
void Grid(ModelMesh& mesh, u32 rows, u32 columns, Place place)
{
    // The mesh may already hold vertices, so indices count from here. place must add exactly one
    // vertex per call, or corner would point at the wrong ones.
    const u32 first = u32(mesh.vertices.size());
    for (u32 r = 0; r <= rows; ++r)
        for (u32 c = 0; c <= columns; ++c)
            place(r, c);
    // Vertices lie row by row: with 4 columns a row has 5 of them, and corner(2, 1) is first + 11.
    const auto corner = [&](u32 r, u32 c) { return u16(first + r * (columns + 1) + c); };
    const auto collapsed = [&](u16 a, u16 b, u16 c) {
        const Vector3 pa = Position(mesh.vertices[a]);
        const Vector3 turn = Cross(Sub(Position(mesh.vertices[b]), pa), Sub(Position(mesh.vertices[c]), pa));
        // The squared cross product is the square of twice the area. It is compared with a small
        // limit and not with zero because sin(PI) in floats is not exactly 0, which leaves a
        // sphere's last row a hair apart.
        return Dot(turn, turn) < 1e-12f;
    };
    for (u32 r = 0; r < rows; ++r)
        for (u32 c = 0; c < columns; ++c) {
            const u16 k = corner(r, c), right = corner(r, c + 1), down = corner(r + 1, c), both = corner(r + 1, c + 1);
            // At a sphere's top row k and right coincide, so this triangle goes; at the bottom row
            // down and both coincide, so the other one goes. A sphere of 8 rings and 12 segments
            // keeps 192 - 24 = 168 triangles.
            if (!collapsed(k, down, right))
                AddFace(mesh, k, down, right);
            if (!collapsed(right, down, both))
                AddFace(mesh, right, down, both);
        }
}

ModelMesh NewMesh(const std::string& name, const std::string& material)
{
    ModelMesh mesh;
    mesh.name = name;
    mesh.material = material;
    return mesh;
}

// Unused values stay zero. WriteTrack decides how many of the four are written for each kind of
// key.
ModelKey Key(u32 frame, f32 x, f32 y = 0, f32 z = 0, f32 w = 0)
{
    ModelKey key;
    key.frame = frame;
    key.v[0] = x, key.v[1] = y, key.v[2] = z, key.v[3] = w;
    return key;
}

ModelKey PointKey(u32 frame, const Vector3& p) { return Key(frame, p.x, p.y, p.z); }

// Keys at every tenth frame from 0 to length, each made by make(frame).
template <class Make>
std::vector<ModelKey> Keys(u32 length, Make make)
{
    std::vector<ModelKey> keys;
    // Both ends are included: a length of 100 gives 11 keys. A length that 10 does not divide
    // would have its last key before the end.
    for (u32 frame = 0; frame <= length; frame += 10)
        keys.push_back(make(frame));
    return keys;
}

ModelMaterial Material(const std::string& name, std::vector<std::string> textures, u8 transparency = 0)
{
    ModelMaterial material;
    material.name = name;
    material.textures = std::move(textures);
    material.transparency = transparency;
    return material;
}

ModelLight Light(const std::string& name, const Vector3& position, f32 size, f32 r, f32 g, f32 b)
{
    ModelLight light;
    light.name = name;
    light.position = position;
    light.size = size;
    light.color[0] = r, light.color[1] = g, light.color[2] = b;
    return light;
}

// place is called with the fraction of the track, 0 at the first frame and 1 at length, so length
// must not be zero. The still position and field of view equal the first keys.
ModelCamera Camera(const std::string& name, u32 length, const std::function<Vector3(f32)>& place,
                   const Vector3& target, f32 fovStart, f32 fovEnd, f32 rollEnd)
{
    ModelCamera camera;
    camera.name = name;
    camera.position = place(0);
    camera.target = target;
    camera.fov = fovStart;
    camera.track.name = name;
    camera.track.positions = Keys(length, [&](u32 f) { return PointKey(f, place(f32(f) / f32(length))); });
    // Linear from start to end: 0.7 to 0.5 over 900 frames gives 0.6 at frame 450.
    camera.track.fovs = Keys(length, [&](u32 f) { return Key(f, fovStart + (fovEnd - fovStart) * f32(f) / f32(length)); });
    // Without a roll the list stays empty, and WriteTrack then leaves out the roll chunk.
    if (rollEnd != 0)
        camera.track.rolls = Keys(length, [&](u32 f) { return Key(f, rollEnd * f32(f) / f32(length)); });
    camera.targetTrack.name = name + ".Target";
    // The target stands still, yet it gets the same number of position keys as the camera.
    camera.targetTrack.positions = Keys(length, [&](u32 f) { return PointKey(f, target); });
    return camera;
}

ModelDesc CubeModel()
{
    ModelDesc model;
    model.length = 100;
    model.meshes.push_back(BoxMesh("Cube", "Crate", Vector3(0, 0, 0), Vector3(10, 10, 10)));
    // The camera slides from (0, 25, -60) to (30, 25, -50) while looking at the cube's centre.
    model.cameras.push_back(Camera("Camera01", model.length,
        [](f32 s) { return Vector3(30 * s, 25, -60 + 10 * s); }, Vector3(0, 0, 0), 0.8f, 0.8f, 0));
    model.materials.push_back(Material("Crate", {"mdlcrate.jpg"}));
    return model;
}

ModelDesc SampleModel()
{
    ModelDesc model;
    model.length = 900;
    const u32 length = model.length;
    // Every pivot is the origin: the geometry stands where it is drawn.
    model.meshes.push_back(QuadMesh("Ground", "Ground", Vector3(0, 0, 0), 200, 200, 4));

    // The box is modelled at height 20 on the y axis, so a turn about y spins it in place.
    ModelMesh spinner = BoxMesh("Spinner", "Crate", Vector3(0, 20, 0), Vector3(10, 10, 10));
    spinner.track.name = spinner.name;
    spinner.track.rotations = Keys(length, [](u32 f) {
        const f32 half = PI * f32(f) / 300.0f;   // a turn about y every 300 frames
        // A quaternion holds half the turn's angle, hence PI and not 2 * PI above. Frame 150 gives
        // (0, 1, 0, 0), half a turn; frame 300 gives w = -1, the same orientation as at frame 0.
        return Key(f, 0, std::sin(half), 0, std::cos(half));
    });
    // These keys hold only the bob of up to 5 units, since the height of 20 is already in the
    // vertices. 900 frames make two whole swings, so the track ends where it began.
    spinner.track.positions = Keys(length, [](u32 f) { return Key(f, 0, 5 * std::sin(2 * PI * f32(f) / 450.0f), 0); });
    model.meshes.push_back(std::move(spinner));

    ModelMesh moon = SphereMesh("Moon", "Rock", Vector3(35, 20, 0), 5, 8, 12);
    // The parent is stored as a name, so it has to follow any change to the spinner's name.
    moon.parent = "Spinner";
    model.meshes.push_back(std::move(moon));

    model.meshes.push_back(BoxMesh("Glass.Alpha", "Glass", Vector3(-60, 15, 40), Vector3(12, 15, 12), 0xFFC0E0FF));
    model.meshes.push_back(SphereMesh("Orb.EnvMap", "Chrome", Vector3(60, 18, -40), 15, 12, 16));
    model.meshes.push_back(QuadMesh("Water.UserModif", "Water", Vector3(0, 0.5f, -100), 40, 40));

    ModelMesh target = BoxMesh("Target.UserModif", "Crate", Vector3(0, 0, 0), Vector3(4, 4, 4));
    target.track.name = target.name;
    // This box is modelled around the origin, so its keys carry the full place: x runs from -70 to
    // -50 and is -60 at frame 450.
    target.track.positions = Keys(length, [&](u32 f) { return Key(f, -70 + 20 * f32(f) / f32(length), 10, -60); });
    model.meshes.push_back(std::move(target));

    // The two rocks share place, radius and roughness and differ in detail: 10 rings by 14
    // segments give 252 triangles, 4 by 6 give 36.
    model.meshes.push_back(SphereMesh("Rock.RootLod.d500", "Rock", Vector3(-90, 8, -20), 8, 10, 14, 0.25f, 7));
    model.meshes.push_back(SphereMesh("Rock.Lod.d1000", "Rock", Vector3(-90, 8, -20), 8, 4, 6, 0.25f, 7));
    // This sphere and the next must keep equal ring and segment counts: both have 9 * 13 = 117
    // vertices in the same order, so each vertex has its partner in the other shape.
    model.meshes.push_back(SphereMesh("Blob.MorphSrc.f0", "Crate", Vector3(90, 12, 60), 10, 8, 12));
    model.meshes.push_back(SphereMesh("Blob.MorphDest.f450.c0", "Crate", Vector3(90, 12, 60), 10, 8, 12, 0.5f, 11));

    // One full circle of radius 220 at height 90, starting at (0, 90, -220); the last key comes
    // back to the first place.
    model.cameras.push_back(Camera("Camera01", length, [](f32 s) {
        const f32 a = 2 * PI * s;
        return Vector3(220 * std::sin(a), 90, -220 * std::cos(a));
    }, Vector3(0, 15, 0), 0.9f, 0.9f, 0));
    model.cameras.push_back(Camera("Camera02", length,
        [](f32 s) { return Vector3(150 - 50 * s, 40 - 10 * s, 150 - 50 * s); }, Vector3(0, 10, 0), 0.7f, 0.5f, 0.2f));

    model.lights.push_back(Light("Omni01.dyna", Vector3(0, 150, -120), 1, 1, 0.95f, 0.85f));
    // The quoted file name is read back by NamedPicture, so a picture named in a light needs a
    // recipe just as a material's texture does.
    model.lights.push_back(Light("Feux01.Halo.m\"mdlflare.png\"", Vector3(0, 45, 0), 1, 1, 0.8f, 0.5f));
    model.lights.push_back(Light("Jet.particlegensrc.c\"150\".m\"mdlspark.png\"", Vector3(-120, 5, -100), 1, 1, 0.6f, 0.2f));
    model.lights.push_back(Light("Jet.Dest.particlegendest", Vector3(-120, 8, -100), 1, 1, 0.6f, 0.2f));

    // Meshes refer to materials by these names; several meshes may share one, as the boxes do with
    // "Crate".
    model.materials.push_back(Material("Ground", {"mdlground.jpg"}));
    model.materials.push_back(Material("Crate", {"mdlcrate.jpg"}));
    model.materials.push_back(Material("Glass", {"mdlglass.jpg", "mdlglassalpha.png"}, 96));
    model.materials.push_back(Material("Chrome", {"mdlorb.jpg", "mdlchrome.jpg"}));
    model.materials.push_back(Material("Water", {"mdlwater.jpg"}));
    model.materials.push_back(Material("Rock", {"mdlrock.jpg"}));
    return model;
}

ModelDesc RocksModel()
{
    ModelDesc model;
    // Each rock has its own radius and its own seed, 21 to 23, so the three differ in shape as
    // well as in size. Roughness 0.3 scales the distance of each vertex from the centre by its own
    // factor.
    const f32 radii[3] = {1.0f, 1.3f, 0.8f};
    for (u32 i = 0; i < 3; ++i)
        model.meshes.push_back(SphereMesh("Rock" + std::to_string(i + 1) + ".UserModif", "Rock", Vector3(0, 0, 0),
                                          radii[i], 6, 8, 0.3f, 21 + i));
    model.materials.push_back(Material("Rock", {"mdlrock.jpg"}));
    return model;
}

ModelDesc TunnelModel()
{
    ModelDesc model;
    // Radius 2 and length 80 in 40 rings puts a ring every 2 units, and the picture repeats 10
    // times along the tube.
    model.meshes.push_back(TubeMesh("Cylinder01.UserModif", "Tunnel", 2.0f, 80.0f, 40, 24));
    model.materials.push_back(Material("Tunnel", {"mdltunnel.jpg"}));
    return model;
}

void WriteTrack(CChunkFile& file, const ModelTrack& track)
{
    const auto keys = [&file](u32 id, const std::vector<ModelKey>& list, u32 values, f32 scale) {
        // An empty list writes no chunk at all, not a chunk with a count of zero.
        if (list.empty())
            return;
        CChunkData data;
        // The count comes first, then each key as its frame and its values. A rotation key takes 4
        // + 4 * 4 + 2 * 4 = 28 bytes.
        data.U32(u32(list.size()));
        for (const ModelKey& key : list) {
            data.U32(key.frame);
            for (u32 i = 0; i < values; ++i)
                data.F32(key.v[i] * scale);
            if (id == MDLV4_ROTATION_KEYS)
                data.F32(0).F32(0);   // the exporter's two extra values
        }
        Chunk(file, id, data);
        file.EndChunk();
    };
    // Opens the track with its name; the key chunks below nest inside it until the EndChunk at the
    // end.
    Chunk(file, MDLV4_TRACKSET, CChunkData().Text(track.name));
    keys(MDLV4_POSITION_KEYS, track.positions, 3, 1);
    keys(MDLV4_ROTATION_KEYS, track.rotations, 4, 1);
    keys(MDLV4_SCALE_KEYS, track.scales, 3, 1);
    // Angles of view are scaled by the same factor here as in the camera's own chunk, so the two
    // stay in one unit.
    keys(MDLV4_FOV_KEYS, track.fovs, 1, MDL_FOV_DIVISOR);
    keys(MDLV4_ROLL_KEYS, track.rolls, 1, 1);
    file.EndChunk();
}

void WriteMesh(CChunkFile& file, const ModelMesh& mesh)
{
    // Starting from the first vertex avoids made-up extreme values. A mesh without vertices gets a
    // box that is a single point.
    Vector3 low = Position(mesh.vertices.empty() ? Vertex() : mesh.vertices[0]);
    Vector3 high = low;
    for (const Vertex& v : mesh.vertices) {
        low = Vector3(std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z));
        high = Vector3(std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z));
    }
    // The file's box is where the mesh stands: its own box moved by the pivot.
    Chunk(file, MDLV4_MESH, CChunkData().Text(mesh.name).Text(mesh.parent).Text(mesh.material)
                                .Vec(mesh.pivot).Vec(Add(low, mesh.pivot)).Vec(Add(high, mesh.pivot)));
    const u32 n = u32(mesh.vertices.size());
    // Writes one child chunk per vertex attribute: the vertex count, then that attribute for each
    // vertex in mesh order. Sharing n and the order keeps the separate chunks aligned.
    const auto perVertex = [&](u32 id, const auto& write) {
        CChunkData data;
        data.U32(n);
        for (const Vertex& v : mesh.vertices)
            write(data, v);
        Chunk(file, id, data);
        file.EndChunk();
    };
    perVertex(MDLV4_POSITIONS, [](CChunkData& d, const Vertex& v) { d.Vec(Position(v)); });
    perVertex(MDLV4_NORMALS, [](CChunkData& d, const Vertex& v) { d.Vec(Normal(v)); });
    perVertex(MDLV4_UVS, [](CChunkData& d, const Vertex& v) { d.F32(v.tu).F32(v.tv); });
    // Filled side by side in one loop, so normal k belongs to face k in the two chunks that
    // follow.
    CChunkData faces, faceNormals;
    faces.U32(u32(mesh.faces.size()));
    faceNormals.U32(u32(mesh.faces.size()));
    for (const auto& face : mesh.faces) {
        faces.U16(face[0]).U16(face[1]).U16(face[2]);
        const Vector3 a = Position(mesh.vertices[face[0]]);
        const Vector3 turn = Cross(Sub(Position(mesh.vertices[face[1]]), a), Sub(Position(mesh.vertices[face[2]]), a));
        const f32 length = std::sqrt(Dot(turn, turn));
        // AddFace leaves the cross product pointing away from the viewer, so it is negated to get
        // the outward normal. A face without area gets a default vector, which avoids dividing by
        // zero.
        faceNormals.Vec(length > 0 ? Scale(turn, -1.0f / length) : Vector3());
    }
    Chunk(file, MDLV4_FACES, faces);
    file.EndChunk();
    Chunk(file, MDLV4_FACE_NORMALS, faceNormals);
    file.EndChunk();
    if (mesh.colours)
        perVertex(MDLV4_COLOURS, [](CChunkData& d, const Vertex& v) { d.U32(v.diffuse); });
    // The track is a child of the mesh, so it has to be written before the mesh's EndChunk.
    if (!mesh.track.Empty())
        WriteTrack(file, mesh.track);
    file.EndChunk();
}

void WriteCamera(CChunkFile& file, const ModelCamera& camera)
{
    Chunk(file, MDLV4_CAMERA, CChunkData().Text(camera.name).Vec(camera.position).F32(camera.fov * MDL_FOV_DIVISOR)
                                  .Vec(camera.target));
    // The track of the camera comes first and that of its target second, both inside the camera's
    // chunk.
    WriteTrack(file, camera.track);
    WriteTrack(file, camera.targetTrack);
    file.EndChunk();
}

// The text of a light name's .m"file" part, or "".
std::string NamedPicture(const std::string& name)
{
    // In Feux01.Halo.m"mdlflare.png" the match is at 11, the file name starts at 14 and the
    // closing quote is at 26, so 12 characters are returned. A missing closing quote gives "".
    const size_t at = name.find(".m\"");
    if (at == std::string::npos)
        return "";
    const size_t end = name.find('"', at + 3);
    return end == std::string::npos ? "" : name.substr(at + 3, end - at - 3);
}

}  // namespace

bool ModelTrack::Empty() const
{
    // The name does not count: a track that is named but has no keys is still empty, and WriteMesh
    // leaves it out.
    return positions.empty() && rotations.empty() && scales.empty() && fovs.empty() && rolls.empty();
}

ModelMesh BoxMesh(const std::string& name, const std::string& material, const Vector3& centre, const Vector3& half,
                  u32 colour)
{
    // Each side gets four vertices of its own, 24 in all, because a corner shared by three sides
    // would need three different normals.
    ModelMesh mesh = NewMesh(name, material);
    // Each side: its outward axis and the two axes across it.
    const Vector3 axes[3] = {Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)};
    for (u32 side = 0; side < 6; ++side) {
        // Sides come in pairs, positive then negative: side 3 has axis 1 and sign -1, so it faces
        // (0, -1, 0), with u along z and v along x.
        const u32 axis = side / 2;
        const f32 sign = side % 2 ? -1.0f : 1.0f;
        const Vector3 out = Scale(axes[axis], sign);
        const Vector3 u = axes[(axis + 1) % 3], v = axes[(axis + 2) % 3];
        const f32 extents[3] = {half.x, half.y, half.z};
        const Vector3 face = Add(centre, Scale(out, extents[axis]));
        const f32 hu = extents[(axis + 1) % 3], hv = extents[(axis + 2) % 3];
        u16 corner[4];
        // The signs walk round the rectangle, so corners 0-1-2 and 0-2-3 split it along one
        // diagonal without overlapping.
        const f32 su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
        for (u32 k = 0; k < 4; ++k)
            corner[k] = AddVertex(mesh, Add(face, Add(Scale(u, su[k] * hu), Scale(v, sv[k] * hv))), out,
                                  su[k] > 0 ? 1.0f : 0.0f, sv[k] > 0 ? 1.0f : 0.0f, colour);
        // The corners turn the same way on both sides of an axis, which would leave one of them
        // inside out; AddFace swaps the positive side and keeps the negative one.
        AddFace(mesh, corner[0], corner[1], corner[2]);
        AddFace(mesh, corner[0], corner[2], corner[3]);
    }
    return mesh;
}

ModelMesh QuadMesh(const std::string& name, const std::string& material, const Vector3& centre, f32 halfX, f32 halfZ,
                   f32 repeat)
{
    ModelMesh mesh = NewMesh(name, material);
    // A single cell lying flat at the centre's height and facing up. Texture coordinates run from
    // 0 to repeat, so the ground, 400 units wide with repeat 4, shows its picture every 100 units.
    Grid(mesh, 1, 1, [&](u32 r, u32 c) {
        AddVertex(mesh, Add(centre, Vector3(c ? halfX : -halfX, 0, r ? halfZ : -halfZ)), Vector3(0, 1, 0),
                  c ? repeat : 0, r ? repeat : 0, 0xFFFFFFFF);
    });
    return mesh;
}

ModelMesh SphereMesh(const std::string& name, const std::string& material, const Vector3& centre, f32 radius,
                     u32 rings, u32 segments, f32 roughness, u32 seed)
{
    ModelMesh mesh = NewMesh(name, material);
    // One bump per place on the sphere: the seam's two columns and each pole share theirs.
    CSeeded random(seed);
    std::vector<f32> bumps((rings + 1) * segments);
    // Roughness 0 makes each bump exactly 1 and the sphere smooth. With roughness 0.25, a draw of
    // 0.75 gives 1 + 0.25 * 0.5 = 1.125. The same seed and counts repeat the same shape.
    for (f32& bump : bumps)
        bump = 1.0f + roughness * (random.Unit() * 2.0f - 1.0f);
    Grid(mesh, rings, segments, [&](u32 r, u32 c) {
        // The column wraps for the angle, so the last column lands exactly on the first and the
        // seam closes. It is still a separate vertex, because its u is 1 and not 0.
        const f32 theta = PI * f32(r) / f32(rings), phi = 2 * PI * f32(c % segments) / f32(segments);
        // Also serves as the vertex normal, so lighting follows the smooth sphere even where the
        // bumps move the surface.
        const Vector3 out(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
        // With 12 segments, row 3 column 12 uses bump 36, the same as column 0. In the first and
        // last row all columns use one bump; otherwise the pole would split into several points.
        const u32 place = r == 0 || r == rings ? r * segments : r * segments + c % segments;
        AddVertex(mesh, Add(centre, Scale(out, radius * bumps[place])), out, f32(c) / f32(segments),
                  f32(r) / f32(rings), 0xFFFFFFFF);
    });
    return mesh;
}

ModelMesh TubeMesh(const std::string& name, const std::string& material, f32 radius, f32 length, u32 rings,
                   u32 segments)
{
    ModelMesh mesh = NewMesh(name, material);
    Grid(mesh, rings, segments, [&](u32 r, u32 c) {
        const f32 phi = 2 * PI * f32(c % segments) / f32(segments), z = length * f32(r) / f32(rings);
        // Points to the axis, and the position is its opposite times the radius. As normals they
        // make AddFace turn the triangles to be seen from inside the tube, which runs from z = 0
        // to length with open ends.
        const Vector3 in(-std::cos(phi), -std::sin(phi), 0);
        // The picture goes once round and repeats every 8 units along.
        AddVertex(mesh, Vector3(-in.x * radius, -in.y * radius, z), in, f32(c) / f32(segments), z / 8.0f, 0xFFFFFFFF);
    });
    return mesh;
}

ModelDesc MakeModel(const std::string& scene)
{
    if (scene == "cube")
        return CubeModel();
    if (scene == "sample")
        return SampleModel();
    if (scene == "rocks")
        return RocksModel();
    if (scene == "tunnel")
        return TunnelModel();
    // Names are matched exactly, so a different case is refused as well.
    throw std::runtime_error("unknown model [" + scene + "]");
}

std::vector<u8> WriteModel(const ModelDesc& model)
{
    CChunkFile file("");
    // The model's chunk stays open until the last EndChunk before saving, so meshes, cameras,
    // lights and materials all become its children.
    Chunk(file, MDLV4_MODEL, CChunkData().U32(model.length));
    for (const ModelMesh& mesh : model.meshes)
        WriteMesh(file, mesh);
    for (const ModelCamera& camera : model.cameras)
        WriteCamera(file, camera);
    for (const ModelLight& light : model.lights) {
        Chunk(file, MDLV4_LIGHT, CChunkData().Text(light.name).Vec(light.position).F32(light.size).Rgb(light.color));
        file.EndChunk();
    }
    for (const ModelMaterial& material : model.materials) {
        CChunkData data;
        // The number of textures goes before their names, so a reader knows how many texts follow;
        // their order is the order in the material.
        data.Text(material.name).Rgb(material.ambient).Rgb(material.diffuse).Rgb(material.specular)
            .U8(material.transparency).U32(u32(material.textures.size()));
        for (const std::string& texture : material.textures)
            data.Text(texture);
        Chunk(file, MDLV4_MATERIAL, data);
        file.EndChunk();
    }
    file.EndChunk();
    return file.SaveToBytes();
}

// Materials come first and lights second, each picture once, in the order of first mention. The
// sample scene gives eight textures, then mdlflare.png and mdlspark.png.
std::vector<std::string> ModelPictures(const ModelDesc& model)
{
    std::vector<std::string> pictures;
    const auto add = [&pictures](const std::string& name) {
        if (!name.empty() && std::find(pictures.begin(), pictures.end(), name) == pictures.end())
            pictures.push_back(name);
    };
    for (const ModelMaterial& material : model.materials)
        for (const std::string& texture : material.textures)
            add(texture);
    for (const ModelLight& light : model.lights)
        add(NamedPicture(light.name));
    return pictures;
}

void MakeModelWithPictures(const std::vector<Recipe>& recipes, const std::string& modelFile, const std::string& outFolder)
{
    // The return type is spelled out because plain deduction would copy the recipe. The first
    // recipe for a file wins, and the reference stays valid as long as the list does.
    const auto find = [&recipes](const std::string& file) -> const Recipe& {
        for (const Recipe& recipe : recipes)
            if (recipe.file == file)
                return recipe;
        throw std::runtime_error("no recipe makes [" + file + "]");
    };
    const Recipe& model = find(modelFile);
    if (model.kind != "model")
        throw std::runtime_error("[" + modelFile + "] is not a model");
    MakeAsset(model, outFolder, "");
    // The scene is built again just to learn its pictures. at throws when the recipe has no scene,
    // and a picture without a recipe throws after the model and the pictures before it are already
    // made.
    for (const std::string& picture : ModelPictures(MakeModel(model.params.at("scene"))))
        MakeAsset(find(picture), outFolder, "");
}
