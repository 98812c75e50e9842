/*
 * Reads a binary MDL file front to back into the scene's lists of cameras, lights, meshes,
 * dummies, materials and track sets. CMDLReader's typed reads all go through Read, which raises an
 * error when too few bytes are left, and ReadCount refuses a count the remaining bytes cannot hold
 * before anything is sized by it. ParseMDL checks the magic and version, takes the counts, then
 * reads the records in a fixed order. No offsets or tags mark the fields, so even an unused one
 * must be consumed or all that follows is misread.
 */
#include "Scene/MDLReader.h"

#include "Foundation/File.h"
#include "Foundation/Log.h"
#include "Foundation/TextUtils.h"
#include "Render/RenderDevice.h"
#include "Scene/MDLScene.h"
#include "Scene/MDLV4Loader.h"

#include <cmath>
#include <cstring>

namespace {

// The smallest records of the format, for bounding counts before any sizing.
constexpr u32 CAMERA_RECORD_MIN = 1 + 8 * 4;
// These minimums take names and lists as empty, so a valid count is not refused: here a length
// byte and seven floats, 29 bytes.
constexpr u32 LIGHT_RECORD_MIN = 1 + 7 * 4;
constexpr u32 MESH_RECORD_MIN = 2 + 2 * 4 + 9 * 4 + 4;
constexpr u32 DUMMY_RECORD_MIN = 1 + 4 * 4;
constexpr u32 MATERIAL_RECORD_MIN = 1 + 4 + 9 * 4 + 1 + 4;
constexpr u32 TRACKSET_RECORD_MIN = 1 + 5 * 4;
constexpr u32 VERTEX_BYTES = 6 * 4 + 3 * 4;     // position and normal, then u, v and colour
constexpr u32 FACE_BYTES = 3 * 4 + 3 * 4;       // indices, then the unused face normal

// Q x k, the Hamilton product with Q on the left.
struct Quaternion {
    // Doubles, because each rotation key is multiplied onto the product so far and rounding errors
    // would build up over a long track.
    f64 x = 0, y = 0, z = 0, w = 1;
};

Quaternion Multiply(const Quaternion& q, const Quaternion& k)
{
    return Quaternion{q.w * k.x + q.x * k.w + q.y * k.z - q.z * k.y,
                      q.w * k.y + q.y * k.w + q.z * k.x - q.x * k.z,
                      q.w * k.z + q.z * k.w + q.x * k.y - q.y * k.x,
                      q.w * k.w - q.x * k.x - q.y * k.y - q.z * k.z};
}

}  // namespace

CMDLReader::CMDLReader(CFile& file) : file(file) {}

void CMDLReader::Read(void* buffer, u32 size)
{
    // Tested before the copy, so a short file raises an error instead of leaving the caller a
    // partly filled value.
    if (size > GetBytesLeft())
        ReportTruncated();
    file.Read(buffer, size);
}

u8 CMDLReader::ReadU8()
{
    u8 value = 0;
    Read(&value, sizeof(value));
    return value;
}

u32 CMDLReader::ReadU32()
{
    u32 value = 0;
    Read(&value, sizeof(value));
    return value;
}

f32 CMDLReader::ReadF32()
{
    f32 value = 0;
    Read(&value, sizeof(value));
    return value;
}

Vector3 CMDLReader::ReadVector3()
{
    f32 v[3];
    Read(v, sizeof(v));
    return Vector3(v[0], v[1], v[2]);
}

std::string CMDLReader::ReadString()
{
    const u8 length = ReadU8();
    std::string text(length, '\0');
    Read(text.data(), length);
    return text;
}

u32 CMDLReader::ReadCount(u32 recordSize)
{
    const u32 n = ReadU32();
    // Dividing avoids the overflow n * recordSize could have. With 100 bytes left and records of
    // 28, a count of 3 passes and 4 fails. A recordSize of 0 turns the test off.
    if (recordSize && n > GetBytesLeft() / recordSize)
        ReportTruncated();
    return n;
}

u32 CMDLReader::GetBytesLeft() const
{
    const u32 position = file.Tell();
    return position < file.GetSize() ? file.GetSize() - position : 0;
}

void CMDLReader::ReportTruncated() const
{
    Error("File [%s] is truncated.", file.GetName());
}

void CMDLScene::LoadMDL(const char* file)
{
    CFile f;
    if (!f.Open(file))
        Error("Unable to open MDL file [%s]", file);
    name = GetFileName(file);
    ParseMDL(f);
    f.Close();
}

void CMDLScene::ParseMDL(CFile& file)
{
    CMDLReader in(file);
    totalFaces = 0;
    totalVertices = 0;
    char magic[3] = {};
    if (file.Read(magic, 3) != 3 || std::memcmp(magic, "MDL", 3) != 0)
        Error("File [%s] is not a valid MDL file.", file.GetName());
    // The number after the dot is stored first, hence the exchanged order in the message below.
    const u8 first = in.ReadU8();
    const u8 second = in.ReadU8();
    if (first != MDL_VERSION_FIRST || second != MDL_VERSION_SECOND)
        Error("Wrong MDL Version for file [%s]\n (is %d.%d, should be %d.%d)", file.GetName(), second, first,
              MDL_VERSION_SECOND, MDL_VERSION_FIRST);

    // The counts do not follow the order of the records: materials and track sets are counted
    // early but read last.
    const u32 meshCount = in.ReadCount(MESH_RECORD_MIN);
    const u32 materialCount = in.ReadCount(MATERIAL_RECORD_MIN);
    const u32 trackSetCount = in.ReadCount(TRACKSET_RECORD_MIN);
    animationLength = in.ReadU32();
    const u32 cameraCount = in.ReadCount(CAMERA_RECORD_MIN);
    const u32 lightCount = in.ReadCount(LIGHT_RECORD_MIN);
    const u32 dummyCount = in.ReadCount(DUMMY_RECORD_MIN);

    // Records come in the order of the all-nodes list: camera targets, lights,
    // meshes, dummies; each lands at its own index by being appended.
    nodes.reserve(nodes.size() + size_t(cameraCount) + lightCount + meshCount + dummyCount);
    for (u32 i = 0; i < cameraCount; ++i) {
        const std::string cameraName = in.ReadString();
        const Vector3 position = in.ReadVector3();
        const Vector3 targetPosition = in.ReadVector3();
        const f32 fov = in.ReadF32();
        // Unused, but it has to be read to reach the next record.
        in.ReadF32();
        cameraTargets.push_back(std::make_unique<CCameraTarget>());
        CCameraTarget* target = cameraTargets.back().get();
        cameras.push_back(std::make_unique<CCamera>(target));
        // The list takes a plain pointer, which stays valid as cameraTargets grows because the
        // object itself is held by a unique_ptr.
        nodes.push_back(target);
        CCamera* c = cameras.back().get();
        c->SetName(cameraName);
        c->pivot = position;
        target->pivot = targetPosition;
        c->fov = fov / MDL_FOV_DIVISOR;
    }

    for (u32 i = 0; i < lightCount; ++i) {
        lights.push_back(std::make_unique<CLight>());
        CLight* light = lights.back().get();
        nodes.push_back(light);
        light->SetName(in.ReadString());
        light->pivot = in.ReadVector3();
        const Vector3 colour = in.ReadVector3();
        light->color[0] = colour.x;
        light->color[1] = colour.y;
        light->color[2] = colour.z;
        light->size = in.ReadF32();
    }

    for (u32 i = 0; i < meshCount; ++i) {
        meshes.push_back(std::make_unique<CMesh>(device));
        CMesh* mesh = meshes.back().get();
        nodes.push_back(mesh);
        mesh->SetName(in.ReadString());
        mesh->SetMaterialName(in.ReadString());
        const u32 nv = in.ReadCount(VERTEX_BYTES);
        const u32 nf = in.ReadCount(FACE_BYTES);
        if (nv > MESH_MAX_VERTICES)
            Error("Meshe [%s] of file [%s] has %u vertices, more than %u.", mesh->GetName().c_str(),
                  file.GetName(), nv, MESH_MAX_VERTICES);
        mesh->vertices.resize(nv);
        totalVertices += nv;
        mesh->faces.resize(nf);
        mesh->faceCount = nf;
        totalFaces += nf;
        // Vertex data is split in the file: position and normal stand here, texture coordinates
        // and colour only after the faces, hence the second loop over the vertices.
        for (Vertex& v : mesh->vertices) {
            f32 values[6];
            in.Read(values, sizeof(values));
            v.x = values[0], v.y = values[1], v.z = values[2];
            v.nx = values[3], v.ny = values[4], v.nz = values[5];
        }
        for (u32 k = 0; k < nf; ++k) {
            Face& face = mesh->faces[k];
            face.a = in.ReadU32();
            face.b = in.ReadU32();
            face.c = in.ReadU32();
            in.ReadVector3();
            if (face.a >= nv || face.b >= nv || face.c >= nv)
                Error("Face %u of meshe [%s] in file [%s] uses a vertex past its %u vertices.", k,
                      mesh->GetName().c_str(), file.GetName(), nv);
        }
        for (Vertex& v : mesh->vertices) {
            v.tu = v.tu2 = in.ReadF32();
            v.tv = v.tv2 = in.ReadF32();
            // The top byte is replaced whatever it held: 0xFF102030 from PassValue is stored as
            // 0x7F102030.
            v.diffuse = (device->PassValue(in.ReadU32()) & 0x00FFFFFF) | 0x7F000000;
        }
        mesh->pivot = in.ReadVector3();
        const Vector3 fileMin = in.ReadVector3();
        const Vector3 fileMax = in.ReadVector3();
        SetBoxFromFile(*mesh, fileMin, fileMax);
        // A name takes at least its length byte, so a record size of 1 bounds the count.
        const u32 childCount = in.ReadCount(1);
        for (u32 k = 0; k < childCount; ++k)
            mesh->AddChildName(in.ReadString());
        mesh->ParseNameFlags();
    }

    for (u32 i = 0; i < dummyCount; ++i) {
        dummies.push_back(std::make_unique<CDummyNode>());
        CDummyNode* dummy = dummies.back().get();
        nodes.push_back(dummy);
        dummy->SetName(in.ReadString());
        dummy->value = in.ReadF32();
        dummy->pivot = in.ReadVector3();
    }

    for (u32 i = 0; i < materialCount; ++i) {
        materials.push_back(std::make_unique<CMaterial>(device));
        CMaterial* material = materials.back().get();
        material->SetName(in.ReadString());
        const u32 textureCount = in.ReadCount(1);
        for (u32 k = 0; k < textureCount; ++k)
            material->AddTexture(in.ReadString());
        // The byte counts come from the members themselves, so changing the type or length of
        // these arrays would change how the file is read.
        in.Read(material->ambient, sizeof(material->ambient));
        in.Read(material->diffuse, sizeof(material->diffuse));
        in.Read(material->specular, sizeof(material->specular));
        material->transparency = in.ReadU8();
        material->value = in.ReadU32();
    }

    for (u32 i = 0; i < trackSetCount; ++i) {
        trackSets.push_back(std::make_unique<CTrackSet>());
        CTrackSet* tracks = trackSets.back().get();
        tracks->SetName(in.ReadString());
        // Each count is bounded by the bytes left; the keys then are read checked.
        tracks->SetPositionKeyCount(in.ReadCount(16));
        // Each size is a 4-byte frame plus the key's floats: one for roll or field of view, six
        // for a rotation (axis, angle, two extras), so 4 + 24 = 28. All five counts precede the
        // first key.
        tracks->SetRollKeyCount(in.ReadCount(8));
        tracks->SetFovKeyCount(in.ReadCount(8));
        tracks->SetRotationKeyCount(in.ReadCount(28));
        tracks->SetScaleKeyCount(in.ReadCount(16));
        for (u32 k = 0; k < tracks->GetPositionKeyCount(); ++k) {
            const u32 frame = in.ReadU32();
            const Vector3 v = in.ReadVector3();
            tracks->SetPositionKey(k, frame, v.x, v.y, v.z);
        }
        for (u32 k = 0; k < tracks->GetRollKeyCount(); ++k) {
            // Read in a statement of its own: C++ does not fix the order in which arguments are
            // evaluated, and the frame comes first in the file.
            const u32 frame = in.ReadU32();
            tracks->SetRollKey(k, frame, in.ReadF32());
        }
        for (u32 k = 0; k < tracks->GetFovKeyCount(); ++k) {
            const u32 frame = in.ReadU32();
            tracks->SetFovKey(k, frame, in.ReadF32() / MDL_FOV_DIVISOR);
        }
        // Each key turns relative to the one before: the running product is absolute.
        Quaternion q;
        // The product starts as the identity, so the first key stands as it is. Two keys of 90
        // degrees about one axis are stored as 90 and 180 degrees.
        for (u32 k = 0; k < tracks->GetRotationKeyCount(); ++k) {
            const u32 frame = in.ReadU32();
            const Vector3 axis = in.ReadVector3();
            const f32 angle = in.ReadF32();
            const f32 e0 = in.ReadF32();
            const f32 e1 = in.ReadF32();
            // A quaternion carries half the angle: for a quarter turn about a unit axis, s and c
            // are both about 0.7071.
            const f64 s = std::sin(f64(angle) * 0.5), c = std::cos(f64(angle) * 0.5);
            // The file's y and z are exchanged and the axis negated.
            q = Multiply(q, Quaternion{-axis.x * s, -axis.z * s, -axis.y * s, c});
            tracks->SetRotationKey(k, frame, f32(q.x), f32(q.y), f32(q.z), f32(q.w), e0, e1);
        }
        // Scale keys, like position keys, are stored as read, with no running product.
        for (u32 k = 0; k < tracks->GetScaleKeyCount(); ++k) {
            const u32 frame = in.ReadU32();
            const Vector3 v = in.ReadVector3();
            tracks->SetScaleKey(k, frame, v.x, v.y, v.z);
        }
    }
}
