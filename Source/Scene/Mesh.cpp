/*
 * Turns loaded triangle lists into a mesh ready for drawing. The lists are filled first, then
 * ParseNameFlags reads the flags from the name and decides between static and dynamic, and Prepare
 * uploads a static mesh or makes the index list of a dynamic one. BuildStateBlock records render
 * states from the same flags. A static mesh drops its lists after the upload unless MESH_USERREAD
 * is set, so vertex changes must come before it. A dynamic mesh holds keptVertices as the source
 * from which UpdateMorph and RestoreVertices write vertices; RecomputeNormals and ComputeEnvMapUVs
 * then derive their values from the current ones.
 */
#include "Scene/Mesh.h"

#include "Foundation/Log.h"
#include "Render/RenderDevice.h"
#include "Render/VertexBuffer.h"
#include "Scene/Material.h"
#include "Scene/TrackSet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

using Handler = void (CMesh::*)();

// One suffix and its effect: a flag bit, or a handler where more than a bit has to change. A
// single matching row with keepsStatic false makes the mesh dynamic, whatever the other rows say.
struct SuffixRow {
    const char*     suffix;
    u32             bit;                 // 0: the handler instead
    Handler         handler;
    bool            keepsStatic;
};

// Evaluated in this order; a row matches its suffix or the suffix in lower case.
const SuffixRow SUFFIX_TABLE[] = {
    {".Alpha",       MESH_ALPHA,       nullptr,                         true},
    {".AlphaMap",    MESH_ALPHAMAP,    nullptr,                         true},
    {".EnvMap",      MESH_ENVMAP,      nullptr,                         false},
    {".Floor",       MESH_FLOOR,       nullptr,                         true},
    {".Wire",        MESH_WIRE,        nullptr,                         true},
    {".MorphSrc",    0,                &CMesh::SetMorphSource,          false},
    {".MorphDest",   0,                &CMesh::SetMorphDestination,     false},
    {".NoCull",      MESH_NOCULL,      nullptr,                         true},
    {".NoLight",     0,                &CMesh::SetWhiteVertexColours,   true},
    {".NoDynaLight", MESH_NODYNALIGHT, nullptr,                         true},
    {".Hide",        MESH_HIDDEN,      nullptr,                         true},
    {".NoFog",       MESH_NOFOG,       nullptr,                         true},
    {".Ray",         MESH_RAY,         nullptr,                         true},
    {".RootLod",     MESH_ROOTLOD,     nullptr,                         true},
    {".Lod",         MESH_LOD,         nullptr,                         true},
    {".UserModif",   MESH_USERMODIF,   nullptr,                         false},
    {".NoMipMap",    MESH_NOMIPMAP,    nullptr,                         true},
    {".UserRead",    MESH_USERREAD,    nullptr,                         true},
    {".Normals",     MESH_NORMALS,     nullptr,                         false},
};

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The number after the first tag: the characters up to the next '.' read as
// "%d". False when the tag is missing or no number can be read there.
bool ReadTaggedNumber(const std::string& name, const char* tag, i32& value)
{
    const size_t at = name.find(tag);
    if (at == std::string::npos)
        return false;
    const size_t start = at + std::char_traits<char>::length(tag);
    // In "Head.MorphSrc.f25.Loop" the tag ".f" is at 13, start is 15 and the next '.' is at 17,
    // which leaves "25". Without a later '.', substr stops at the end of the name.
    const std::string text = name.substr(start, name.find('.', start) - start);
    int number = 0;
    if (std::sscanf(text.c_str(), "%d", &number) != 1)
        return false;
    // Written only on success, so a caller's default survives a missing tag.
    value = number;
    return true;
}

[[noreturn]] void ReportMissingStartFrame(const std::string& name)
{
    Error("Error : Could not find start frame for Morph object [%s].", name.c_str());
}

Vector3 Minus(const Vector3& a, const Vector3& b)
{
    return Vector3(a.x - b.x, a.y - b.y, a.z - b.z);
}

Vector3 Cross(const Vector3& a, const Vector3& b)
{
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

f32 Length(f32 x, f32 y, f32 z)
{
    return std::sqrt(x * x + y * y + z * z);
}

Vector3 PositionOf(const Vertex& v)
{
    return Vector3(v.x, v.y, v.z);
}

// Three 16-bit indices per face, in face order.
void FillIndices(const std::vector<Face>& faces, u32 count, u16* out)
{
    // The casts keep the low 16 bits, so vertex indices must stay below MESH_MAX_VERTICES.
    for (u32 i = 0; i < count; ++i) {
        out[3 * i] = u16(faces[i].a);
        out[3 * i + 1] = u16(faces[i].b);
        out[3 * i + 2] = u16(faces[i].c);
    }
}

}  // namespace

// X is the maximum corner and N the minimum. Each group of four goes round one x side, so
// neighbours share an edge, and corner i + 4 is corner i moved to the other side.
void SetBoxCorners(Vector3 corners[8], const Vector3& X, const Vector3& N)
{
    corners[0] = Vector3(X.x, X.y, X.z);
    corners[1] = Vector3(X.x, X.y, N.z);
    corners[2] = Vector3(X.x, N.y, N.z);
    corners[3] = Vector3(X.x, N.y, X.z);
    corners[4] = Vector3(N.x, X.y, X.z);
    corners[5] = Vector3(N.x, X.y, N.z);
    corners[6] = Vector3(N.x, N.y, N.z);
    corners[7] = Vector3(N.x, N.y, X.z);
}

// The pivot must be set before this call. With pivot x 2 and a file box from -1 to 5, the stored
// box runs from -3 to 3 and its centre x is 0.
void SetBoxFromFile(CMesh& mesh, const Vector3& fileMin, const Vector3& fileMax)
{
    const Vector3& p = mesh.pivot;
    mesh.boxMax = Minus(fileMax, p);
    mesh.boxMin = Minus(fileMin, p);
    mesh.centre = Vector3((mesh.boxMax.x + mesh.boxMin.x) * 0.5f, (mesh.boxMax.y + mesh.boxMin.y) * 0.5f,
                          (mesh.boxMax.z + mesh.boxMin.z) * 0.5f);
    SetBoxCorners(mesh.corners, mesh.boxMax, mesh.boxMin);
}

CMesh::CMesh(CRenderDevice* device)
    : device(device), vertexBuffer(device, device->CreateVertexBuffer())
{
}

CMesh::~CMesh()
{
    if (stateBlock)
        device->DeleteStateBlock(stateBlock);
}

// Without position keys there is nothing to sample, so the pivot stands for every frame.
Vector3 CMesh::GetPosition(f32 frame) const
{
    if (!trackSet || trackSet->GetPositionKeyCount() == 0)
        return pivot;
    return CSceneNode::GetPosition(frame);
}

void CMesh::SetMaterialName(std::string text)
{
    materialName = std::move(text);
}

std::string CMesh::GetMaterialName() const
{
    return materialName;
}

// Starts from fresh flags, so run-time bits set earlier are lost. Suffixes match anywhere in the
// name, and one can contain another: "Lamp.AlphaMap" also matches ".Alpha" and ends with 0x181,
// which is MESH_VISIBLE, MESH_ALPHAMAP and MESH_ALPHA together.
void CMesh::ParseNameFlags()
{
    flags = MESH_VISIBLE;
    isStatic = 1;
    for (const SuffixRow& row : SUFFIX_TABLE) {
        if (!Contains(name, row.suffix) && !Contains(name, LowerCaseName(row.suffix)))
            continue;
        if (row.handler)
            (this->*row.handler)();
        else
            flags |= row.bit;
        if (!row.keepsStatic)
            isStatic = 0;
    }
    // Copied after the whole table has run, so the kept vertices include the colours set by the
    // ".NoLight" handler.
    if (!isStatic)
        keptVertices = vertices;
}

void CMesh::SetWhiteVertexColours()
{
    // The OR leaves alpha alone: 0x80102030 becomes 0x80FFFFFF.
    for (Vertex& v : vertices)
        v.diffuse |= 0x00FFFFFF;
}

void CMesh::SetMorphSource()
{
    // Morphing moves the vertices, so the source also asks for the normals flag.
    flags |= MESH_MORPH | MESH_NORMALS;
    if (!ReadTaggedNumber(name, ".f", startFrame))
        ReportMissingStartFrame(name);
    if (Contains(name, ".Loop"))
        flags |= MESH_LOOP;
}

void CMesh::SetMorphDestination()
{
    // A destination only supplies vertices to a morph source, so it loses the visible bit set at
    // the start of ParseNameFlags.
    flags = (flags & ~MESH_VISIBLE) | MESH_MORPHDEST;
    if (!ReadTaggedNumber(name, ".f", startFrame))
        ReportMissingStartFrame(name);
    morphOrder = 0;
    i32 end = 0;
    // The ".e" tag is optional and leaves morphEndFrame as it was when missing; ".f" and ".c" are
    // required.
    if (ReadTaggedNumber(name, ".e", end))
        morphEndFrame = u32(end);
    if (!ReadTaggedNumber(name, ".c", morphOrder))
        ReportMissingStartFrame(name);
}

// A static mesh that dropped its lists needs them filled again before another call, since the
// upload reads only from them.
void CMesh::Prepare()
{
    // Limited to the faces really present, so a larger faceCount cannot read past the list.
    const u32 count = std::min(faceCount, u32(faces.size()));
    if (isStatic) {
        // Run again after an effect rebuilt the lists: a fresh buffer, so the
        // old geometry never outlives them. An empty mesh makes no buffer.
        if (vertexBuffer && vertexBuffer->GetIndexCount() != 0)
            vertexBuffer.Reset(device, device->CreateVertexBuffer());
        if (vertexBuffer && !vertices.empty() && count != 0) {
            vertexBuffer->Create(1, u32(vertices.size()), 3 * count);
            if (u16* out = vertexBuffer->GetIndexData())
                FillIndices(faces, count, out);
            if (Vertex* out = vertexBuffer->Lock()) {
                std::copy(vertices.begin(), vertices.end(), out);
                vertexBuffer->Unlock();
            }
        }
        if (!(flags & MESH_USERREAD)) {
            // Swapping with an empty temporary frees the memory, which clear() would not do.
            std::vector<Vertex>().swap(vertices);
            std::vector<Vertex>().swap(keptVertices);
            std::vector<Face>().swap(faces);
            std::vector<u16>().swap(indices);
        }
    } else {
        // Dynamic meshes are drawn from memory, so vertices and indices both stay.
        indices.resize(3 * size_t(count));
        FillIndices(faces, count, indices.data());
    }
    BuildStateBlock();
}

// The order of the blocks matters, because a later setting replaces an earlier one for the same
// state.
void CMesh::BuildStateBlock()
{
    CRenderDevice& d = *device;
    if (stateBlock)
        d.DeleteStateBlock(stateBlock);
    // Zero means none, so the handle just deleted is never left in the member.
    stateBlock = 0;
    d.BeginStateBlock();
    if (flags & MESH_ALPHA) {
        d.SetSrcBlend(BLEND_SRCALPHA);
        d.SetDestBlend(BLEND_ONE);
        d.SetCullMode(CULL_NONE);
        d.SetAlphaBlendEnable(true);
        d.SetZWriteEnable(false);
    }
    // An ".AlphaMap" mesh has the MESH_ALPHA bit too; coming second, this block replaces the
    // additive BLEND_ONE with BLEND_INVSRCALPHA.
    if (flags & MESH_ALPHAMAP) {
        d.SetCullMode(CULL_NONE);
        d.SetAlphaBlendEnable(true);
        d.SetSrcBlend(BLEND_SRCALPHA);
        d.SetDestBlend(BLEND_INVSRCALPHA);
        d.SetAlphaOp(0, ALPHAOP_SELECTARG1);
        d.SetAlphaArg1(0, ALPHAARG_TEXTURE);
        d.SetZWriteEnable(false);
    }
    if (flags & MESH_RAY) {
        d.SetCullMode(CULL_CW);
        d.SetAlphaBlendEnable(true);
        d.SetSrcBlend(BLEND_SRCALPHA);
        d.SetDestBlend(BLEND_ONE);
        d.SetAlphaOp(0, ALPHAOP_SELECTARG1);
        d.SetAlphaArg1(0, ALPHAARG_CURRENT);
        d.SetZWriteEnable(false);
    }
    // The result is s * (1 - s) + d * s for source s and destination d: white leaves the picture
    // behind unchanged and black turns it black.
    if (flags & MESH_FLOOR) {
        d.SetAlphaBlendEnable(true);
        d.SetSrcBlend(BLEND_INVSRCCOLOR);
        d.SetDestBlend(BLEND_SRCCOLOR);
    }
    if (flags & MESH_ENVMAP) {
        d.SetSrcBlend(BLEND_SRCCOLOR);
        d.SetDestBlend(BLEND_DESTCOLOR);
        d.SetColorOp(0, COLOROP_MODULATE);
        d.SetColorArg1(0, COLORARG_VERTEX);
        d.SetColorArg2(0, COLORARG_TEXTURE);
        d.SetAlphaOp(0, ALPHAOP_MODULATE);
        d.SetAlphaArg1(0, ALPHAARG_CURRENT);
        d.SetColorOp(1, COLOROP_ADD);
        d.SetColorArg1(1, COLORARG_CURRENT);
        d.SetColorArg2(1, COLORARG_TEXTURE);
        d.SetAlphaOp(1, ALPHAOP_SELECTARG1);
        d.SetAlphaArg1(1, ALPHAARG_DIFFUSE);
        d.SetAlphaArg2(1, ALPHAARG_TEXTURE);
    }
    // Placed after the ray states so that it overrides their CULL_CW.
    if (flags & MESH_NOCULL)
        d.SetCullMode(CULL_NONE);
    if (flags & MESH_NODYNALIGHT)
        d.SetLighting(false);
    // Recorded with either value, so applying the block also turns mip filtering back on after a
    // mesh that had it off.
    d.SetMipFilter(0, !(flags & MESH_NOMIPMAP));
    d.EndStateBlock(&stateBlock);
}

// For a static mesh this must run before Prepare, which uploads the vertices and may then drop
// them.
void CMesh::ApplyMaterialTransparency()
{
    if (!material)
        return;
    // Transparency 55 gives alpha 200, or 0xC8000000; 0 gives the opaque 0xFF000000.
    const u32 alpha = u32(255 - material->transparency) << 24;
    for (Vertex& v : vertices)
        v.diffuse = (v.diffuse & 0x00FFFFFF) | alpha;
    // The kept copy needs the same alpha, or RestoreVertices would bring the old one back.
    if (!isStatic)
        for (Vertex& v : keptVertices)
            v.diffuse = (v.diffuse & 0x00FFFFFF) | alpha;
}

void CMesh::RestoreVertices()
{
    // The smaller size is used because either list may have changed length; a static mesh normally
    // has no kept vertices and copies nothing.
    std::copy_n(keptVertices.begin(), std::min(keptVertices.size(), vertices.size()), vertices.begin());
}

// Averages the unit normals of the faces around each vertex, so large and small faces weigh the
// same. It depends on the index list Prepare makes for dynamic meshes; with an empty list the
// normals all end as zero.
void CMesh::RecomputeNormals()
{
    for (Vertex& v : vertices)
        v.nx = v.ny = v.nz = 0;
    const size_t vertexCount = vertices.size();
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        const u16 ia = indices[i], ib = indices[i + 1], ic = indices[i + 2];
        if (ia >= vertexCount || ib >= vertexCount || ic >= vertexCount)
            continue;   // an effect's own index list may not fit its vertices
        const Vector3 a = PositionOf(vertices[ia]), b = PositionOf(vertices[ib]), c = PositionOf(vertices[ic]);
        // Using c - b instead of c - a gives the same cross product. For (0,0,0), (1,0,0), (0,1,0)
        // the normal is (0,0,1), so the winding decides its direction.
        Vector3 n = Cross(Minus(b, a), Minus(c, b));
        const f32 length = Length(n.x, n.y, n.z);
        // A face without area keeps a zero normal and adds nothing, which avoids a division by
        // zero.
        if (length > 0)
            n = Vector3(n.x / length, n.y / length, n.z / length);
        for (u16 k : {ia, ib, ic}) {
            vertices[k].nx += n.x;
            vertices[k].ny += n.y;
            vertices[k].nz += n.z;
        }
    }
    for (Vertex& v : vertices) {
        const f32 length = Length(v.nx, v.ny, v.nz);
        // Vertices used by no face, or whose face normals cancel out, stay at zero.
        if (length > 0) {
            v.nx /= length;
            v.ny /= length;
            v.nz /= length;
        }
    }
}

// Takes the normals as they stand, so they must be up to date first. Only the 3x3 part of the
// matrix is used, because directions have no translation.
void CMesh::ComputeEnvMapUVs(const Matrix4& viewProjection)
{
    const auto& m = viewProjection.m;
    for (Vertex& v : vertices) {
        v.tu2 = (v.nx * m[0][0] + v.ny * m[1][0] + v.nz * m[2][0] + 1.0f) * 0.5f;
        // The v axis is flipped: a transformed y of 1 gives 0 and -1 gives 1, while x runs from 0
        // to 1 in the same direction.
        v.tv2 = (1.0f - (v.nx * m[0][1] + v.ny * m[1][1] + v.nz * m[2][1])) * 0.5f;
    }
}

// Finds the first pair in the chain whose frame range holds x and blends between its two meshes.
// Outside the ranges the vertices stay as they are. Only positions change, so normals need
// RecomputeNormals afterwards.
void CMesh::UpdateMorph(f32 x)
{
    const size_t n = morphChain.size();
    for (size_t i = 0; i + 1 < n; ++i) {
        const CMesh* from = morphChain[i];
        const CMesh* to = morphChain[i + 1];
        const f32 a = f32(from->morphStartFrame), b = f32(from->morphEndFrame);
        // Both comparisons are strict, so b is greater than a and the division below cannot be by
        // zero.
        if (!(a < x && x < b))
            continue;
        const f32 w = ((x - f32(startFrame)) - a) / (b - a);
        // The shortest of the three lists sets the limit, so meshes of different sizes cannot be
        // read or written past their ends.
        const size_t count = std::min({vertices.size(), from->keptVertices.size(), to->keptVertices.size()});
        for (size_t k = 0; k < count; ++k) {
            // Reads the kept vertices because slot 0 is this mesh itself; blending from its
            // current ones would add each frame's change to the last.
            const Vertex& p = from->keptVertices[k];
            const Vertex& q = to->keptVertices[k];
            vertices[k].x = (1 - w) * p.x + w * q.x;
            vertices[k].y = (1 - w) * p.y + w * q.y;
            vertices[k].z = (1 - w) * p.z + w * q.z;
        }
        return;
    }
}
