/*
 * Draws halo lights as additive billboards turned to the camera, with helpers for building,
 * colouring and placing the quads. For each light DrawHalos finds its position, restarts the fade
 * when its visibility flips, updates the fade, and places a scaled and spun copy of haloQuad whose
 * grey is the fade value. Fog is put back from values kept on entry, while blending, depth writes
 * and culling are left at fixed settings.
 */
#include "Scene/HaloPass.h"

#include "Render/RenderDevice.h"
#include "Scene/MDLScene.h"
#include "Scene/TrackSet.h"

#include <algorithm>
#include <cmath>

namespace {

// Corners and texture coordinates of one triangle-strip billboard.
struct QuadCorner {
    f32 x, y, tu, tv;
};

void MakeQuad(Vertex quad[4], const QuadCorner (&corners)[4])
{
    for (int i = 0; i < 4; ++i) {
        quad[i] = Vertex();
        quad[i].x = corners[i].x;
        quad[i].y = corners[i].y;
        quad[i].diffuse = 0x00FFFFFF;
        quad[i].tu = corners[i].tu;
        quad[i].tv = corners[i].tv;
    }
}

// Where a light shines this frame: its position track when it has keys, its
// rest position otherwise.
Vector3 LightPosition(const CLight& light, f32 frame)
{
    if (light.trackSet && light.trackSet->GetPositionKeyCount() > 0) {
        const AnimKey key = light.trackSet->GetPosition(frame);
        return Vector3(key.v[0], key.v[1], key.v[2]);
    }
    return light.pivot;
}

f32 Distance(const Vector3& a, const Vector3& b)
{
    const f32 dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

void MakeHaloQuad(Vertex quad[4])
{
    MakeQuad(quad, {{0.1f, 0.1f, 1, 0}, {0.1f, -0.1f, 1, 1}, {-0.1f, 0.1f, 0, 0}, {-0.1f, -0.1f, 0, 1}});
}

void MakeParticleQuad(Vertex quad[4])
{
    MakeQuad(quad, {{0.1f, -0.1f, 0, 1}, {0.1f, 0.1f, 0, 0}, {-0.1f, -0.1f, 1, 1}, {-0.1f, 0.1f, 1, 0}});
}

// An intensity of 0.5 gives 127.5, truncated to 127, so the colour is 0x007F7F7F; the top byte
// stays 0.
u32 GreyColour(f32 intensity)
{
    // Clamped at both ends: a value past 1 would carry into the next channel,
    // a negative one would set every bit (white).
    const u32 c = u32(i32(std::clamp(intensity, 0.0f, 1.0f) * 255.0));
    return c | c << 8 | c << 16;
}

// Dot products with the rows apply the transpose of a matrix that keeps its translation in row 3.
// For a rotation the transpose is the inverse, so the view's turn from world to camera becomes one
// from camera to world, which lays a flat quad parallel to the screen.
Vector3 TurnByRows(const Matrix4& m, f32 x, f32 y, f32 z, const Vector3& offset)
{
    return Vector3(m.m[0][0] * x + m.m[0][1] * y + m.m[0][2] * z + offset.x,
                   m.m[1][0] * x + m.m[1][1] * y + m.m[1][2] * z + offset.y,
                   m.m[2][0] * x + m.m[2][1] * y + m.m[2][2] * z + offset.z);
}

void PlaceBillboard(Vertex out[4], const Vertex quad[4], const Matrix4& m, f32 scale, const Vector3& offset,
                    u32 diffuse)
{
    for (int i = 0; i < 4; ++i) {
        out[i] = quad[i];
        const Vector3 at = TurnByRows(m, quad[i].x * scale, quad[i].y * scale, quad[i].z * scale, offset);
        out[i].x = at.x;
        out[i].y = at.y;
        out[i].z = at.z;
        out[i].diffuse = diffuse;
    }
}

void SetGlowStates(CRenderDevice* device)
{
    device->SetAlphaOp(0, ALPHAOP_SELECTARG1);
    device->SetAlphaArg1(0, ALPHAARG_TEXTURE);
    device->SetColorOp(0, COLOROP_MODULATE);
    device->SetColorArg1(0, COLORARG_TEXTURE);
    device->SetColorArg2(0, COLORARG_VERTEX);
    device->SetAlphaBlendEnable(true);
    device->SetZEnable(false);
}

void CMDLScene::DrawHalos(f32 frame)
{
    if (haloLights.empty())
        return;
    const f32 keptStart = device->fogStart, keptEnd = device->fogEnd, keptDensity = device->fogDensity;
    const bool fogOn = device->fogEnabled;

    device->SetAlphaOp(0, ALPHAOP_SELECTARG1);
    device->SetAlphaArg1(0, ALPHAARG_TEXTURE);
    device->SetLighting(false);
    // With both factors at one the halo is added to the picture, so a grey that fades to black
    // makes it vanish without any use of alpha.
    device->SetSrcBlend(BLEND_ONE);
    device->SetDestBlend(BLEND_ONE);
    device->SetCullMode(CULL_NONE);
    // Halos glow through twice the fog of the meshes.
    if (fogOn)
        device->SetFog(device->fogMode, 2 * keptStart, 2 * keptEnd, 0.5f * keptDensity);
    device->SetWorld(Matrix4::Identity());

    for (CLight* light : haloLights) {
        // A light of size 0 has no halo to draw and would divide the spin by zero.
        if (light->size == 0)
            continue;
        const Vector3 pos = LightPosition(*light, frame);
        const bool visible = device->IsPointVisible(pos);
        // Restarted only on a change: StartFade keeps the current value, so a halo hidden halfway
        // through its rise sinks from that value instead of jumping.
        if (visible != bool(light->fadeTarget)) {
            light->StartFade(f32(GetTime()));
            light->fadeTarget = visible;
        }
        // A hidden light is still drawn until its fade has run out; the value tested is the one
        // left by the last update.
        if (!visible && !light->IsFadeVisible())
            continue;
        light->UpdateFade();

        // Grown with the distance, so the halo keeps its size on screen.
        const f32 scale = Distance(cameraPosition, pos) * 0.01f * light->size;
        const Vector4& p = device->cameraPosition;
        const Vector4& t = device->cameraTarget;
        // The halo rolls as the camera moves. With the camera 100 units from its target, a light
        // 1000 units straight ahead and size 1, the angle is 100 * 1000 * 0.00001 = 1 radian.
        const f32 angle = ((p.x - t.x) * (p.x - pos.x) + (p.y - t.y) * (p.y - pos.y) + (p.z - t.z) * (p.z - pos.z)) *
                          0.00001f / light->size;
        Matrix4 facing = device->view;
        facing.m[3][0] = facing.m[3][1] = facing.m[3][2] = 0;
        Matrix4 spin = Matrix4::Identity();
        spin.m[0][0] = std::cos(angle);
        spin.m[0][1] = std::sin(angle);
        spin.m[1][0] = -std::sin(angle);
        spin.m[1][1] = std::cos(angle);
        const Matrix4 turn = facing * spin;

        Vertex quad[4];
        // At distance 500 and size 2 the scale is 10, so corners at 0.1 and -0.1 give a halo 2
        // units wide.
        PlaceBillboard(quad, haloQuad, turn, scale, pos, GreyColour(light->fadeValue));
        SetGlowStates(device);
        device->SetTexture(0, light->haloTexture);
        device->Draw(PRIM_TRIANGLESTRIP, quad, 4);
    }

    if (fogOn)
        device->SetFog(device->fogMode, keptStart, keptEnd, keptDensity);
    device->SetAlphaBlendEnable(false);
    device->SetZWriteEnable(true);
    device->SetCullMode(CULL_CW);
}
