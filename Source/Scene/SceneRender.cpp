// Drawing a loaded scene at one animation frame: the camera, the animated
// hierarchy, culling, the per-frame vertex passes, the lights, the meshes,
// then the halos, the particles and the face counter.
#include "Render/Font.h"
#include "Render/RenderDevice.h"
#include "Render/VertexBuffer.h"
#include "Scene/MDLScene.h"

#include <cmath>

namespace {

// Passed as the frame, this draws the current frame again; -2 is exact in a float, so the equality
// test is reliable.
constexpr f32 LAST_FRAME = -2.0f;
constexpr u32 UNDO_BLEND_FLAGS = MESH_ALPHA | MESH_ALPHAMAP | MESH_FLOOR;   // 0x4101; ".Ray" is left as it is

Vector3 KeyPosition(const AnimKey& key)
{
    return Vector3(key.v[0], key.v[1], key.v[2]);
}

Vector4 Offset(const Vector3& p, const Vector3& offset)
{
    return Vector4(p.x + offset.x, p.y + offset.y, p.z + offset.z, 0);
}

void SetTranslation(Matrix4& m, const Vector3& t)
{
    m.m[3][0] = t.x;
    m.m[3][1] = t.y;
    m.m[3][2] = t.z;
}

// The rotation of a quaternion, each of its three rows made unit length (the
// tracks' slerp does not renormalise).
Matrix4 RotationMatrix(const Vector4& q)
{
    // Only the row lengths are corrected, not the angles between rows. For (0, 0, 0.7, 0.7) the
    // first row is (0.02, -0.98, 0), which is divided by its length of about 0.98. A zero row is
    // left alone to avoid dividing by zero.
    Matrix4 r = Matrix4::Identity();
    const f32 x = q.x, y = q.y, z = q.z, w = q.w;
    const f32 rows[3][3] = {
        {1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
        {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
        {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)},
    };
    for (int i = 0; i < 3; ++i) {
        const f32 length = std::sqrt(rows[i][0] * rows[i][0] + rows[i][1] * rows[i][1] + rows[i][2] * rows[i][2]);
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = length > 0 ? rows[i][j] / length : rows[i][j];
    }
    return r;
}

// A point relative to the pivot through rows 0..3 of t, without the fourth
// column and without a division.
Vector3 TransformPoint(const Matrix4& t, const Vector3& point, const Vector3& pivot)
{
    const f32 x = point.x - pivot.x, y = point.y - pivot.y, z = point.z - pivot.z;
    return Vector3(x * t.m[0][0] + y * t.m[1][0] + z * t.m[2][0] + t.m[3][0],
                   x * t.m[0][1] + y * t.m[1][1] + z * t.m[2][1] + t.m[3][1],
                   x * t.m[0][2] + y * t.m[1][2] + z * t.m[2][2] + t.m[3][2]);
}

f32 Dot(const Vector3& a, const Vector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The bounds are strict: a point on a face is outside, and a box without thickness, such as a flat
// floor, contains nothing.
bool Inside(const Vector3& p, const Vector3& boxMin, const Vector3& boxMax)
{
    return boxMin.x < p.x && p.x < boxMax.x && boxMin.y < p.y && p.y < boxMax.y && boxMin.z < p.z && p.z < boxMax.z;
}

bool Shown(const CMesh* mesh)
{
    return (mesh->flags & MESH_VISIBLE) && !(mesh->flags & MESH_HIDDEN);
}

// Null both for a slot without an entry and for an entry holding no texture; the material itself
// must not be null.
CTexture* TextureAt(CMaterial* material, u32 slot)
{
    CTexture** texture = material->GetTexture(slot);
    return texture ? *texture : nullptr;
}

}  // namespace

// The order of the passes matters. The camera and the world matrices must be current before
// culling, and culling sets the visible flags that the vertex passes and DrawMeshes read. The
// lights are sent to the device before the meshes they light.
void CMDLScene::Render(f32 frame)
{
    if (frame == LAST_FRAME)
        frame = currentFrame;
    // A model without length has nothing to wrap into.
    const f32 x = animationLength ? f32(std::fmod(f64(frame), f64(animationLength))) : frame;
    // With a length of 100, frame 250 becomes 50 and frame 100 becomes 0. A negative frame keeps
    // its sign through fmod, so the camera is then left as it was.
    currentFrame = x;
    drawnMeshes = 0;
    if (x >= 0 && camera)
        UpdateCamera(x);
    viewMatrix = device->view * device->projection;

    // All matrices are reset before the first UpdateTransforms, because that call also writes into
    // the children's matrices. In a single loop, a child listed after its parent would lose the
    // motion just passed to it.
    for (CMesh* mesh : animatedMeshes) {
        mesh->world = Matrix4::Identity();
        mesh->transformed = 0;
    }
    for (CMesh* mesh : animatedMeshes)
        if (!(mesh->flags & MESH_HIDDEN))
            UpdateTransforms(mesh, x);

    drawnFaces = 0;
    // Visibility is decided afresh each frame for this list alone; meshes outside it keep the flag
    // they have. Morph destinations are never shown from here, since they only supply a shape.
    for (CMesh* mesh : staticMeshes) {
        if ((mesh->flags & MESH_MORPHDEST) || !IsMeshVisible(mesh))
            mesh->flags &= ~MESH_VISIBLE;
        else
            mesh->flags |= MESH_VISIBLE;
    }
    // Last to first: the normals of a morphing mesh come from the shape of the
    // frame before.
    for (auto it = meshes.rbegin(); it != meshes.rend(); ++it) {
        CMesh* mesh = it->get();
        if (!Shown(mesh))
            continue;
        if (mesh->flags & MESH_NORMALS)
            mesh->RecomputeNormals();
        if (mesh->flags & MESH_ENVMAP)
            mesh->ComputeEnvMapUVs(viewMatrix);
        if (mesh->flags & MESH_MORPH)
            mesh->UpdateMorph(x);
    }

    UpdateLights(x);
    SelectLods();
    device->SetTextureFilter(0, true);
    device->SetTextureFilter(1, true);
    DrawMeshes();
    DrawHalos(x);
    // The particles add their light to the picture without writing depth, so the meshes have to be
    // drawn already.
    particleSystem.DrawAll();
    if (ShowMesheCount && font)
        font->Printf(0, 200, 10, "%d/%d", int(drawnFaces), int(totalFaces));
    device->SetAlphaOp(1, ALPHAOP_DISABLE);
    device->SetTexture(1, nullptr);
}

// Sends the camera's animated values, plus the scene's offsets, to the device. ApplyCamera comes
// after all the setters, and Render reads the view and projection only after that. The position is
// also kept in cameraPosition for the culling test.
void CMDLScene::UpdateCamera(f32 frame)
{
    const CCamera* c = camera;
    const Vector4 position = Offset(c->GetPosition(frame), cameraPositionOffset);
    cameraPosition = Vector3(position.x, position.y, position.z);
    device->SetCameraPosition(position);
    const Vector3 target = c->target ? c->target->GetPosition(frame) : Vector3();
    device->SetCameraTarget(Offset(target, cameraTargetOffset));
    // A camera without field-of-view keys keeps the one it was loaded with.
    const CTrackSet* tracks = c->trackSet;
    const f32 fov = tracks && tracks->GetFovKeyCount() ? tracks->GetFov(frame) : c->fov;
    device->SetFov(fov + fovOffset);
    // Roll needs no key count check as the field of view does: an empty roll track already
    // evaluates to 0, which is the wanted default.
    device->SetRoll((tracks ? tracks->GetRoll(frame) : 0.0f) + rollOffset);
    device->ApplyCamera();
}

void CMDLScene::UpdateTransforms(CMesh* mesh, f32 frame)
{
    // Once per frame only: a second pass would multiply the motion into world again and hand it to
    // the children twice.
    if (mesh->transformed)
        return;
    Matrix4 m = Matrix4::Identity();
    const CTrackSet* tracks = mesh->trackSet;
    bool positioned = false;
    if (tracks) {
        if (tracks->GetRotationKeyCount()) {
            m = RotationMatrix(tracks->GetRotation(frame));
            mesh->flags |= MESH_TRANSFORMED;
        }
        // Points are multiplied as row vectors, so the rotation acts before the scale. The
        // translation is written after this step, otherwise the scale would stretch it as well.
        // Scale keys alone do not set MESH_TRANSFORMED: such a mesh is scaled about its pivot and
        // its children stay put.
        if (tracks->GetScaleKeyCount()) {
            const AnimKey s = tracks->GetScale(frame);
            Matrix4 scale = Matrix4::Identity();
            scale.m[0][0] = s.v[0];
            scale.m[1][1] = s.v[1];
            scale.m[2][2] = s.v[2];
            m = m * scale;
        }
        if (tracks->GetPositionKeyCount()) {
            mesh->currentPosition = KeyPosition(tracks->GetPosition(frame));
            SetTranslation(m, mesh->currentPosition);
            mesh->flags |= MESH_TRANSFORMED;
            positioned = true;
        }
    }
    if (!positioned)
        SetTranslation(mesh->world, mesh->pivot);

    if (mesh->flags & MESH_TRANSFORMED) {
        // The mesh's own motion goes on the left, so it acts before any parent motion that is
        // already in world.
        mesh->world = m * mesh->world;
        // The children receive the shift from the rest position, not the position itself: without
        // rotation, a pivot at x = 10 and a track value of 12 move them by 2.
        m.m[3][0] -= mesh->pivot.x;
        m.m[3][1] -= mesh->pivot.y;
        m.m[3][2] -= mesh->pivot.z;
        UpdateChildren(m, mesh);
    } else {
        mesh->world = m;
        SetTranslation(mesh->world, mesh->pivot);
    }
    mesh->transformed = 1;
}

// Applies one motion to the whole subtree, multiplying it on the right so that it follows what
// each node already has. The flag is essential: without it, UpdateTransforms would later take its
// other branch for the child and overwrite the motion stored here.
void CMDLScene::UpdateChildren(const Matrix4& local, CSceneNode* node)
{
    for (CSceneNode* child : node->children) {
        child->flags |= MESH_TRANSFORMED;
        if (!child->children.empty())
            UpdateChildren(local, child);
        child->world = child->world * local;
    }
}

void CMDLScene::UpdateLights(f32 frame)
{
    for (size_t i = 0; i < dynamicLights.size(); ++i) {
        CLight* light = dynamicLights[i];
        // The animated position replaces pivot, while a light without position keys stays where it
        // is. The light's index in the list is also its device slot.
        if (light->trackSet && light->trackSet->GetPositionKeyCount())
            light->pivot = KeyPosition(light->trackSet->GetPosition(frame));
        RenderLight record;
        record.position = light->pivot;
        record.size = light->size;
        for (int c = 0; c < 3; ++c)
            record.color[c] = light->color[c];
        device->SetLight(u32(i), &record);
    }
}

// Tests the eight corners and the centre of the box. A camera inside the box passes at once, since
// all the corners may then lie outside the view. Otherwise one point must lie within the depth
// range and one within the four side planes; they need not be the same point.
bool CMDLScene::IsMeshVisible(CMesh* mesh)
{
    // The box is relative to the pivot and the camera is not: right for the
    // pivots at the origin the models use.
    if (Inside(cameraPosition, mesh->boxMin, mesh->boxMax))
        return true;
    const Matrix4 t = mesh->world * viewMatrix;
    Vector3 points[9];
    for (int i = 0; i < 8; ++i)
        points[i] = TransformPoint(t, mesh->corners[i], mesh->pivot);
    // The centre catches a box whose corners all fall outside the view while its middle is in it.
    points[8] = TransformPoint(t, mesh->centre, mesh->pivot);

    bool inDepth = false;
    for (const Vector3& q : points) {
        // With planes at 1 and 1000, depths of 0.5 and 1200 do not count, nor does exactly 1, but
        // a single point at 500 is enough.
        const f32 depth = Dot(q, frustum[4]);
        inDepth = inDepth || (device->nearPlane < depth && depth < device->farPlane);
    }
    if (!inDepth)
        return false;
    for (const Vector3& q : points)
        if (Dot(q, frustum[0]) >= 0 && Dot(q, frustum[1]) >= 0 && Dot(q, frustum[2]) >= 0 && Dot(q, frustum[3]) >= 0)
            return true;
    return false;
}

void CMDLScene::DrawMeshes()
{
    // Needed every frame, because drawing a particle emitter turns lighting off. DrawMesh reads
    // this state to decide whether to send a material.
    if (!dynamicLights.empty())
        device->SetLighting(true);
    for (const auto& mesh : meshes) {
        if (!Shown(mesh.get()))
            continue;
        DrawMesh(mesh.get());
        ++drawnMeshes;
        drawnFaces += mesh->faceCount;
    }
}

void CMDLScene::DrawMesh(CMesh* mesh)
{
    // Both states are read before any state block is applied, as a block may change them; the end
    // of the method uses them to restore fog and lighting for the next mesh.
    const bool fogWasOn = device->fogEnabled;
    const bool litWasOn = device->lighting;
    if (baseStateBlock)
        device->ApplyStateBlock(baseStateBlock);
    if ((mesh->flags & MESH_NOFOG) && fogWasOn)
        device->SetFogEnable(false);
    device->SetWorld(mesh->world);

    CMaterial* material = mesh->material;
    if (material && material->GetTextureCount() > 0) {
        device->SetTexture(0, TextureAt(material, 0));
        device->SetTexture(1, (mesh->flags & MESH_ENVMAP) ? TextureAt(material, 1) : nullptr);
    } else {
        device->SetTexture(0, nullptr);
        device->SetTexture(1, nullptr);
    }
    if (litWasOn) {
        // Lit by the device lights through ambient and specular; the diffuse
        // colour glows on its own.
        f32 values[12] = {};
        // The first three values stay 0, and a mesh without a material sends twelve zeros.
        if (material)
            for (int c = 0; c < 3; ++c) {
                values[3 + c] = material->ambient[c];
                values[6 + c] = material->diffuse[c];
                values[9 + c] = material->specular[c];
            }
        device->SetMaterial(values);
    }
    // Applied after the general settings, so the mesh's own states win over those of the base
    // block.
    if (mesh->stateBlock)
        device->ApplyStateBlock(mesh->stateBlock);

    // A static mesh draws from its vertex buffer, or not at all if it has none. The others pass
    // their arrays on each draw, so changes made to the vertices this frame are seen.
    if (mesh->isStatic) {
        if (mesh->vertexBuffer)
            mesh->vertexBuffer->Draw(PRIM_TRIANGLELIST);
    } else {
        device->DrawIndexed(PRIM_TRIANGLELIST, &mesh->vertices, &mesh->indices);
    }

    // Any one of the three flags is enough; otherwise blending and disabled depth writes could
    // carry over to the next mesh.
    if (mesh->flags & UNDO_BLEND_FLAGS) {
        device->SetAlphaBlendEnable(false);
        device->SetZWriteEnable(true);
    }
    if (mesh->flags & MESH_ENVMAP) {
        // Stage 1 cannot be switched off through the device, and a stage
        // without a texture reads white: modulating the stage before keeps
        // it, where the vertex colour would replace every later mesh's texture.
        device->SetAlphaOp(1, ALPHAOP_DISABLE);
        device->SetColorOp(1, COLOROP_MODULATE);
        device->SetColorArg1(1, COLORARG_TEXTURE);
        device->SetColorArg2(1, COLORARG_CURRENT);
        device->SetTexture(1, nullptr);
    }
    if (fogWasOn)
        device->SetFogEnable(true);
    if (litWasOn)
        device->SetLighting(true);
}
