/*
 * Draws a bundle of textured quads that turn about one common centre, each stretching, thinning
 * and flickering in its own rhythm. Init gives each ray a random width and turning speed, which
 * then stay fixed. PhaseRender derives everything else from localTime and the ray's index, builds
 * the corners on the CPU and draws each ray by itself, since under AlphaType 1 each needs its own
 * material.
 */
#include "Effects/Layers/RayLayer.h"

#include "Effects/Common/Levels.h"
#include "Effects/Common/PhaseScope.h"
#include "Effects/Common/Pictures.h"
#include "Effects/Common/Quad.h"
#include "Effects/Common/RandomForms.h"
#include "Effects/Common/RenderStates.h"
#include "Render/RenderCamera.h"
#include "Render/RenderDevice.h"
#include "Script/LayerFactory.h"

#include <cmath>

namespace {

TLayerRegistration<CRayLayer> registration("RayLayer");

// u runs from 0.998 at x = -1 to 0.002 at x = +1.
constexpr QuadMapping RAY_MAPPING = {0.002f, 0.998f, 0.998f, 0.002f};
constexpr f32 QUAD_HALF = 1.0f;

// On the negative z axis, looking at the origin: the view does not turn.
const RenderCamera CAMERA = {Vector4(0.0f, 0.0f, -10.0f, 0.0f), Vector4(), 0.7853982f, 1.0f, 50.0f, 0.0f};

} // namespace

// Multiplies the matrix by the position as a column and ignores any translation in it, so a view
// matrix gives only its rotation. With the turn built in PhaseRender, an angle of a quarter circle
// takes (1, 0) to (0, -1). The other vertex fields are copied unchanged.
Vertex RotateVertex(const Matrix4& m, const Vertex& v)
{
    Vertex out = v;
    out.x = m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z;
    out.y = m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z;
    out.z = m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z;
    return out;
}

CRayLayer::CRayLayer(CRenderDevice* device, const LayerOperations* childOperations)
    : CEnvelopeLayer(device, childOperations)
{
    MakeStripQuad(quad, QUAD_HALF, 0xFFFFFFFF, RAY_MAPPING);
    AddStringParameter("AlphaTexture", &AlphaTexture);
    AddStringParameter("Texture", &Texture);
    AddFloatParameter("XOffset", &XOffset);
    AddFloatParameter("YOffset", &YOffset);
    AddFloatParameter("XScale", &XScale);
    AddFloatParameter("YScale", &YScale);
    AddFloatParameter("IntensityEffect", &IntensityEffect);
    AddIntParameter("AlphaType", &AlphaType);
    name = DefaultName("Ray Layer [%X]");
}

CRayLayer::~CRayLayer() = default;

void CRayLayer::Init()
{
    CEnvelopeLayer::Init();
    texture = LoadPicture(device, Texture, AlphaTexture);
    // The offsets are passed as 0 because PhaseRender adds them after the turn; baked in here,
    // they would make the rays circle the origin instead of turning about their own centre.
    BakePlacement(quad, XScale, 0.0f, YScale, 0.0f);
    for (RayInfo& ray : rays) {
        ray.width = Flicker() * 0.5f + 0.2f;
        // The sign gives the direction of turning: a draw of 0.5 stands still, 0.7 gives 1 radian
        // per unit of time and 0.3 the same the other way.
        ray.speed = (Flicker() - 0.5f) * 5.0f;
    }
}

void CRayLayer::Release()
{
    CLayer::Release();
    texture.Reset();
}

void CRayLayer::BeginRender()
{
    device->SetWorld(Matrix4::Identity());
    SetCamera(device, CAMERA);
    SetAlphaTypeStates(device, AlphaType);
    // Whatever the AlphaType, the rays add light.
    SetAddedLightStates(device);
    device->SetTexture(0, texture.Get());
}

void CRayLayer::EndRender()
{
    ResetPictureStates(device);
}

void CRayLayer::PhaseRender()
{
    const TPhaseScope scope(device, this, &CRayLayer::BeginRender, &CRayLayer::EndRender);
    const f32 I = envelopeIntensity;
    const f32 t = localTime;
    const f32 IE = IntensityEffect;
    const u32 alpha = AlphaByte(I * 255.0f);
    for (u32 i = 0; i < RAY_COUNT; ++i) {
        const RayInfo& ray = rays[i];
        const f32 angle = ray.speed * t;
        Matrix4 turn = Matrix4::Identity();
        turn.m[0][0] = std::cos(angle);
        turn.m[0][1] = std::sin(angle);
        turn.m[1][0] = -std::sin(angle);
        turn.m[1][1] = std::cos(angle);
        // Neighbouring rays are one radian apart in phase. With IE = 1, width 0.45 and pulse 0,
        // the length is 4.5 and the thickness 1.45. IE enters the width part of the length twice,
        // so doubling it makes that part four times as long.
        const f32 pulse = f32(i) + t;
        const f32 length = IE * (std::sin(pulse) + 10.0f * ray.width * IE);
        const f32 thickness = IE * (std::cos(pulse) + ray.width);

        Vertex corners[4];
        for (int k = 0; k < 4; ++k) {
            Vertex corner = quad[k];
            corner.x *= length;
            corner.y *= thickness;
            corner = RotateVertex(device->view, RotateVertex(turn, corner));
            corner.x += XOffset;
            corner.y += YOffset;
            corners[k] = corner;
        }

        // One flicker draw serves the whole ray. With a draw of 0.5, sin(pulse) at 1 and full
        // envelope, the level is 0.44.
        const f32 level = (Flicker() * 0.08f + std::fabs(std::sin(pulse)) * 0.4f) * I;
        u32 colour;
        if (AlphaType == 1) {
            SetGreyMaterial(device, level);
            colour = alpha << 24;
        } else {
            // The multiplication copies the byte into all four channels: level 0.44 gives 112, or
            // 0x70, and so 0x70707070.
            colour = AlphaByte(level * 255.0f) * 0x01010101u;
        }
        for (Vertex& corner : corners)
            corner.diffuse = colour;
        device->Draw(PRIM_TRIANGLESTRIP, corners, 4);
    }
}
