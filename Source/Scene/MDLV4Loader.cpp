/*
 * Reads a tree of chunks into a CMDLScene. ReadChunks opens a chunk, runs the handler that the
 * table holds for its id, then visits its children. Mesh and track-set chunks append an object to
 * the scene and make it current; vertex, face and key chunks fill the current object, so the order
 * in the file decides what belongs to what. Record counts are checked against the chunk's
 * remaining data before storage is sized. Face indices and mesh name flags wait until the whole
 * tree is in.
 */
#include "Scene/MDLV4Loader.h"

#include "Foundation/Log.h"
#include "Foundation/TextUtils.h"
#include "Scene/MDLScene.h"

#include <algorithm>
#include <vector>

namespace {

// Copies the file's bytes straight into T, so T must be a plain type whose memory layout matches
// the file.
template <class T>
T ReadValue(CChunkFile& f)
{
    T value{};
    f.Read(&value, sizeof(T));
    return value;
}

Vector3 ReadVector3(CChunkFile& f)
{
    f32 v[3];
    f.Read(v, sizeof(v));
    return Vector3(v[0], v[1], v[2]);
}

std::string ReadText(CChunkFile& f)
{
    std::string text;
    f.ReadString(text);
    return text;
}

// A record count, and the records it promises, which the chunk's own data must hold.
u32 ReadCount(CChunkFile& f, u32 recordSize)
{
    // Dividing the bytes left avoids a product that could overflow. With 120 bytes left and
    // 12-byte records, 10 is accepted and 11 is reported as corrupt.
    const u32 n = ReadValue<u32>(f);
    if (n > f.GetBytesLeft() / recordSize)
        f.ReportCorrupt();
    return n;
}

// count records of T, read at once.
template <class T>
std::vector<T> ReadRecords(CChunkFile& f, u32 count)
{
    // count must come from ReadCount or be clipped below it; then the byte size fits in u32. An
    // empty vector may have a null data pointer, so nothing is read for 0.
    std::vector<T> records(count);
    if (count)
        f.Read(records.data(), u32(sizeof(T) * count));
    return records;
}

struct Float2 { f32 u, v; };
struct Float3 { f32 x, y, z; };
struct FaceRecord { u16 a, b, c; };
struct PositionKey { u32 frame; f32 x, y, z; };
struct RotationKey { u32 frame; f32 r[4]; f32 e0, e1; };
struct ValueKey { u32 frame; f32 value; };
// The records are read as raw arrays, so padding brought in by a changed field would shift what
// follows the first record. RotationKey, for one, is 4 + 16 + 8 = 28 bytes.
static_assert(sizeof(FaceRecord) == 6 && sizeof(PositionKey) == 16 && sizeof(RotationKey) == 28 &&
              sizeof(ValueKey) == 8);

// A data chunk fills the last mesh or track set made; before the first there is none.
template <class T>
T* Owner(T* current, const char* chunk, const char* kind)
{
    if (!current)
        Log("Warning : %s chunk outside any %s, skipping.", chunk, kind);
    return current;
}

// Per-vertex data beyond the vertex list is dropped.
u32 ClipToVertices(const CMesh* mesh, u32 n, const char* chunk)
{
    // For 100 vertices, 120 entries are cut to 100, while 80 entries fill the first 80 and leave
    // the rest as they were. Data that comes before the positions finds no vertices and is dropped
    // whole.
    const u32 vertexCount = u32(mesh->vertices.size());
    if (n != vertexCount)
        Log("Warning : %s chunk of meshe [%s] holds %u entries for %u vertices, clipped.", chunk,
            mesh->GetName().c_str(), n, vertexCount);
    return std::min(n, vertexCount);
}

// Per-vertex data for the last mesh made: one record per vertex, the rest dropped.
template <class Record, class Apply>
void ReadVertexData(CChunkFile& f, CMesh* current, const char* chunk, Apply apply)
{
    const u32 n = ReadCount(f, sizeof(Record));
    CMesh* mesh = Owner(current, chunk, "meshe");
    if (!mesh)
        return;
    const u32 count = ClipToVertices(mesh, n, chunk);
    const std::vector<Record> records = ReadRecords<Record>(f, count);
    for (u32 i = 0; i < count; ++i)
        apply(mesh->vertices[i], records[i]);
}

// The keys of one track for the last track set made.
template <class Key, class SetKey>
void ReadKeys(CChunkFile& f, CTrackSet* current, const char* chunk, void (CTrackSet::*setCount)(u32), SetKey setKey)
{
    const u32 n = ReadCount(f, sizeof(Key));
    CTrackSet* tracks = Owner(current, chunk, "track set");
    if (!tracks)
        return;
    // setCount and setKey are what tell the five kinds of track apart; reading and checking are
    // shared. A chunk with no keys sets the count to 0.
    const std::vector<Key> keys = ReadRecords<Key>(f, n);
    (tracks->*setCount)(n);
    for (u32 i = 0; i < n; ++i)
        setKey(*tracks, i, keys[i]);
}

}  // namespace

CMDLV4Loader::CMDLV4Loader(CMDLScene* scene) : scene(scene)
{
    handlers = {
        {MDLV4_MODEL, &CMDLV4Loader::ReadModelChunk},
        {MDLV4_MESH, &CMDLV4Loader::ReadMeshChunk},
        {MDLV4_POSITIONS, &CMDLV4Loader::ReadPositionsChunk},
        {MDLV4_NORMALS, &CMDLV4Loader::ReadNormalsChunk},
        {MDLV4_UVS, &CMDLV4Loader::ReadUVsChunk},
        {MDLV4_FACES, &CMDLV4Loader::ReadFacesChunk},
        {MDLV4_COLOURS, &CMDLV4Loader::ReadColoursChunk},
        {MDLV4_TRACKSET, &CMDLV4Loader::ReadTrackSetChunk},
        {MDLV4_POSITION_KEYS, &CMDLV4Loader::ReadPositionKeysChunk},
        {MDLV4_ROTATION_KEYS, &CMDLV4Loader::ReadRotationKeysChunk},
        {MDLV4_SCALE_KEYS, &CMDLV4Loader::ReadScaleKeysChunk},
        {MDLV4_FOV_KEYS, &CMDLV4Loader::ReadFovKeysChunk},
        {MDLV4_ROLL_KEYS, &CMDLV4Loader::ReadRollKeysChunk},
        {MDLV4_CAMERA, &CMDLV4Loader::ReadCameraChunk},
        {MDLV4_LIGHT, &CMDLV4Loader::ReadLightChunk},
        {MDLV4_MATERIAL, &CMDLV4Loader::ReadMaterialChunk},
    };
    // The chunk handlers add to these totals, so they start from zero with each new loader.
    scene->totalFaces = 0;
    scene->totalVertices = 0;
}

CMDLV4Loader::~CMDLV4Loader() = default;

bool CMDLV4Loader::Load(const char* file)
{
    CChunkFile f(file);
    if (!f.IsOpen())
        Error("Unable to open MDLV4 file [%s]", file);
    // With nothing open yet this reads the root.
    ReadChunks(f, 0);
    // Faces may come before the positions, so their indices are checked once all is in.
    for (const auto& mesh : scene->meshes)
        for (const Face& face : mesh->faces)
            if (std::max({face.a, face.b, face.c}) >= mesh->vertices.size())
                f.ReportCorrupt();
    // CMDLScene::Load tests mesh flags in its later steps, so the names are parsed before this
    // returns.
    for (const auto& mesh : scene->meshes)
        mesh->ParseNameFlags();
    scene->name = GetFileName(file);
    return true;
}

// index picks a child of the chunk now open. CHUNK_NONE means nothing was opened, so nothing is
// closed; otherwise each ReadChunk needs its CloseChunk, or the parent's next child would be
// sought in the wrong chunk.
bool CMDLV4Loader::ReadChunks(CChunkFile& f, u32 index)
{
    const u32 id = f.ReadChunk(index);
    if (id == CHUNK_NONE)
        return true;
    const auto found = handlers.find(id);
    // The handler runs before the children, so a mesh is current by the time the chunks inside it
    // are read. An unknown id has no handler, but its children are still visited.
    if (found != handlers.end())
        (this->*found->second)(f);
    const u32 children = f.GetChildCount();
    for (u32 i = 0; i < children; ++i)
        ReadChunks(f, i);
    f.CloseChunk();
    return true;
}

void CMDLV4Loader::ReadModelChunk(CChunkFile& f)
{
    scene->animationLength = ReadValue<u32>(f);
}

void CMDLV4Loader::ReadMeshChunk(CChunkFile& f)
{
    const std::string meshName = ReadText(f);
    const std::string parentName = ReadText(f);
    const std::string materialName = ReadText(f);
    const Vector3 pivot = ReadVector3(f);
    const Vector3 fileMin = ReadVector3(f);
    const Vector3 fileMax = ReadVector3(f);

    // Looked up before the mesh joins the list: a parent is an earlier mesh, never itself.
    CMesh* parent = parentName.empty() ? nullptr : scene->FindMesh(parentName.c_str());
    scene->meshes.push_back(std::make_unique<CMesh>(scene->device));
    CMesh* mesh = scene->meshes.back().get();
    // AttachTrackSets and LinkChildren search nodes, so a mesh missing from it would get no track
    // and could not be linked as a child.
    scene->nodes.push_back(mesh);
    currentMesh = mesh;
    mesh->SetName(meshName);
    mesh->SetMaterialName(materialName);
    mesh->pivot = pivot;
    SetBoxFromFile(*mesh, fileMin, fileMax);
    // A named parent that has not been read yet is not found, and the mesh is left without one.
    if (parent)
        parent->AddChild(mesh);
}

void CMDLV4Loader::ReadPositionsChunk(CChunkFile& f)
{
    const u32 n = ReadCount(f, sizeof(Float3));
    if (n > MESH_MAX_VERTICES)
        f.ReportCorrupt();
    CMesh* mesh = Owner(currentMesh, "Positions", "meshe");
    if (!mesh)
        return;
    const std::vector<Float3> positions = ReadRecords<Float3>(f, n);
    // This sets the vertex count that later normals, coordinates and colours are clipped to.
    mesh->vertices.resize(n);
    for (u32 i = 0; i < n; ++i) {
        mesh->vertices[i].x = positions[i].x;
        mesh->vertices[i].y = positions[i].y;
        mesh->vertices[i].z = positions[i].z;
    }
    scene->totalVertices += n;
}

void CMDLV4Loader::ReadNormalsChunk(CChunkFile& f)
{
    ReadVertexData<Float3>(f, currentMesh, "Normals", [](Vertex& v, const Float3& n) {
        v.nx = n.x;
        v.ny = n.y;
        v.nz = n.z;
    });
}

// The file holds one pair per vertex, so both coordinate sets start out the same.
void CMDLV4Loader::ReadUVsChunk(CChunkFile& f)
{
    ReadVertexData<Float2>(f, currentMesh, "Texture coordinates", [](Vertex& v, const Float2& uv) {
        v.tu = v.tu2 = uv.u;
        v.tv = v.tv2 = uv.v;
    });
}

void CMDLV4Loader::ReadFacesChunk(CChunkFile& f)
{
    const u32 n = ReadCount(f, sizeof(FaceRecord));
    CMesh* mesh = Owner(currentMesh, "Faces", "meshe");
    if (!mesh)
        return;
    const std::vector<FaceRecord> records = ReadRecords<FaceRecord>(f, n);
    mesh->faces.resize(n);
    mesh->faceCount = n;
    for (u32 i = 0; i < n; ++i)
        mesh->faces[i] = Face{records[i].a, records[i].b, records[i].c};
    scene->totalFaces += n;
}

// The file's own alpha is dropped: 0xFF336699 becomes 0x7F336699.
void CMDLV4Loader::ReadColoursChunk(CChunkFile& f)
{
    // Alpha 127 until the material's transparency replaces it.
    ReadVertexData<u32>(f, currentMesh, "Vertex colours",
                        [](Vertex& v, u32 colour) { v.diffuse = (colour & 0x00FFFFFF) | 0x7F000000; });
}

// Key chunks go to this track set until the next one is made. AttachTrackSets matches it to a node
// or camera by name after loading.
void CMDLV4Loader::ReadTrackSetChunk(CChunkFile& f)
{
    const std::string trackName = ReadText(f);
    scene->trackSets.push_back(std::make_unique<CTrackSet>());
    currentTrackSet = scene->trackSets.back().get();
    currentTrackSet->SetName(trackName);
}

void CMDLV4Loader::ReadPositionKeysChunk(CChunkFile& f)
{
    ReadKeys<PositionKey>(f, currentTrackSet, "Position keys", &CTrackSet::SetPositionKeyCount,
                          [](CTrackSet& t, u32 i, const PositionKey& k) { t.SetPositionKey(i, k.frame, k.x, k.y, k.z); });
}

void CMDLV4Loader::ReadRotationKeysChunk(CChunkFile& f)
{
    ReadKeys<RotationKey>(f, currentTrackSet, "Rotation keys", &CTrackSet::SetRotationKeyCount,
                          [](CTrackSet& t, u32 i, const RotationKey& k) {
                              t.SetRotationKey(i, k.frame, k.r[0], k.r[1], k.r[2], k.r[3], k.e0, k.e1);
                          });
}

// A scale key has the same layout as a position key, a frame and three floats, so the record type
// is shared.
void CMDLV4Loader::ReadScaleKeysChunk(CChunkFile& f)
{
    ReadKeys<PositionKey>(f, currentTrackSet, "Scale keys", &CTrackSet::SetScaleKeyCount,
                          [](CTrackSet& t, u32 i, const PositionKey& k) { t.SetScaleKey(i, k.frame, k.x, k.y, k.z); });
}

// Divided as in ReadCameraChunk, so that keyed and fixed values are in the same unit.
void CMDLV4Loader::ReadFovKeysChunk(CChunkFile& f)
{
    ReadKeys<ValueKey>(f, currentTrackSet, "Field-of-view keys", &CTrackSet::SetFovKeyCount,
                       [](CTrackSet& t, u32 i, const ValueKey& k) { t.SetFovKey(i, k.frame, k.value / MDL_FOV_DIVISOR); });
}

void CMDLV4Loader::ReadRollKeysChunk(CChunkFile& f)
{
    ReadKeys<ValueKey>(f, currentTrackSet, "Roll keys", &CTrackSet::SetRollKeyCount,
                       [](CTrackSet& t, u32 i, const ValueKey& k) { t.SetRollKey(i, k.frame, k.value); });
}

void CMDLV4Loader::ReadCameraChunk(CChunkFile& f)
{
    const std::string cameraName = ReadText(f);
    const Vector3 position = ReadVector3(f);
    const f32 fov = ReadValue<f32>(f);
    const Vector3 targetPosition = ReadVector3(f);

    // The target is made first because the camera's constructor takes it. Pushing both here keeps
    // the two lists in step. The target goes into nodes but gets no name here; AttachTrackSets
    // reaches it through its camera.
    scene->cameraTargets.push_back(std::make_unique<CCameraTarget>());
    CCameraTarget* target = scene->cameraTargets.back().get();
    scene->nodes.push_back(target);
    scene->cameras.push_back(std::make_unique<CCamera>(target));
    CCamera* camera = scene->cameras.back().get();
    camera->SetName(cameraName);
    camera->pivot = position;
    camera->fov = fov / MDL_FOV_DIVISOR;
    target->pivot = targetPosition;
}

void CMDLV4Loader::ReadLightChunk(CChunkFile& f)
{
    const std::string lightName = ReadText(f);
    const Vector3 position = ReadVector3(f);
    const f32 size = ReadValue<f32>(f);
    const Vector3 colour = ReadVector3(f);

    scene->lights.push_back(std::make_unique<CLight>());
    CLight* light = scene->lights.back().get();
    scene->nodes.push_back(light);
    light->SetName(lightName);
    light->pivot = position;
    light->size = size;
    light->color[0] = colour.x;
    light->color[1] = colour.y;
    light->color[2] = colour.z;
}

void CMDLV4Loader::ReadMaterialChunk(CChunkFile& f)
{
    const std::string materialName = ReadText(f);
    f32 colours[9];
    f.Read(colours, sizeof(colours));
    const u8 transparency = ReadValue<u8>(f);
    // The count is signed: 0 or a negative number passes the check below and adds no textures.
    const i32 count = ReadValue<i32>(f);
    // Each name takes at least its length field.
    if (count > 0 && u32(count) > f.GetBytesLeft() / sizeof(u32))
        f.ReportCorrupt();

    scene->materials.push_back(std::make_unique<CMaterial>(scene->device));
    CMaterial* material = scene->materials.back().get();
    material->SetName(materialName);
    // The nine floats are three colours of three: 0 to 2 ambient, 3 to 5 diffuse, 6 to 8 specular.
    std::copy(colours, colours + 3, material->ambient);
    std::copy(colours + 3, colours + 6, material->diffuse);
    std::copy(colours + 6, colours + 9, material->specular);
    material->transparency = transparency;
    for (i32 i = 0; i < count; ++i)
        material->AddTexture(ReadText(f));
}
