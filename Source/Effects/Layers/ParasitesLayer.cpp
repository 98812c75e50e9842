/*
 * Draws one textured quad with new random alpha, placement and light at each render, keeping
 * nothing from one frame to the next. The constructor builds the quad and Init bakes scale and
 * offset into it, so later changes to those four parameters do not move it. PhaseRender puts the
 * turn or enlargement into the world matrix and the random shift into a copy of the corners, then
 * draws that copy.
 */
#include "Effects/Layers/ParasitesLayer.h"

#include "Effects/Common/Levels.h"
#include "Effects/Common/ParameterPairs.h"
#include "Effects/Common/PhaseScope.h"
#include "Effects/Common/Pictures.h"
#include "Effects/Common/Quad.h"
#include "Effects/Common/RandomForms.h"
#include "Effects/Common/RenderStates.h"
#include "Render/RenderDevice.h"
#include "Script/LayerFactory.h"

#include <cmath>

namespace {

TLayerRegistration<CParasitesLayer> registration("ParasitesLayer");

constexpr QuadMapping PARASITES_MAPPING = {0.998f, 0.002f, 0.998f, 0.002f};
constexpr f32 QUAD_HALF = 1.0f;                  // twice the screen at scale 1
constexpr f32 TWO_PI = 6.2831855f;

} // namespace

CParasitesLayer::CParasitesLayer(CRenderDevice* device, const LayerOperations* childOperations)
    : CEnvelopeLayer(device, childOperations)
{
    MakeStripQuad(quad, QUAD_HALF, 0xFFFFFFFF, PARASITES_MAPPING);
    RegisterIntPair(*this, 0, "AlphaType", &AlphaType);
    RegisterStringPair(*this, 1, "AlphaTexture", &AlphaTexture);
    RegisterStringPair(*this, 2, "Texture", &Texture);
    RegisterIntPair(*this, 3, "Effect", &Effect);
    AddFloatParameter("XOffset", &XOffset);
    AddFloatParameter("YOffset", &YOffset);
    AddFloatParameter("XScale", &XScale);
    AddFloatParameter("YScale", &YScale);
    AddFloatParameter("EffectIntensity", &EffectIntensity);
    AddFloatParameter("Intensity", &Intensity);
    name = DefaultName("Parasites Layer [%X]");
}

CParasitesLayer::~CParasitesLayer() = default;

void CParasitesLayer::Init()
{
    CEnvelopeLayer::Init();
    texture = LoadPicture(device, Texture, AlphaTexture);
    BakePlacement(quad, XScale, XOffset, YScale, YOffset);
}

void CParasitesLayer::Release()
{
    CLayer::Release();
    texture.Reset();
}

void CParasitesLayer::BeginRender()
{
    SetOrtho2D(device);
    SetAlphaTypeStates(device, AlphaType);
    device->SetTexture(0, texture.Get());
}

void CParasitesLayer::EndRender()
{
    ResetPictureStates(device);
}

// The random draws of a frame come in a fixed order: the alpha, the Effect's
// own (turn, x, y for 0; x, y for 1), then the light level of AlphaType 1.
void CParasitesLayer::PhaseRender()
{
    const TPhaseScope scope(device, this, &CParasitesLayer::BeginRender, &CParasitesLayer::EndRender);
    const f32 I = envelopeIntensity;
    const f32 EI = EffectIntensity;
    // EffectIntensity sets how deep the flicker goes: at 0 the alpha is steady, while at 1 a draw
    // of 0.5 halves it, giving 127.5 with full envelope and Intensity.
    u32 alpha = AlphaByte((1.0f - UnitRandom() * EI) * I * Intensity * 255.0f);

    Matrix4 world = Matrix4::Identity();
    f32 dx = 0.0f, dy = 0.0f;
    if (Effect == 0) {
        const f32 angle = UnitRandom() * EI * TWO_PI;
        world.m[0][0] = std::cos(angle);
        world.m[0][1] = std::sin(angle);
        world.m[1][0] = -std::sin(angle);
        world.m[1][1] = std::cos(angle);
        // At full strength, draws from 0 to 1 move x by -0.4 to 0.1 and y by 0 to 0.5, so the
        // shift leans to one side and is not centred as it is for Effect 1.
        dx = (UnitRandom() * 0.5f - 0.4f) * EI;
        dy = UnitRandom() * 0.5f * EI;
    } else if (Effect == 1) {
        const f32 scale = EI * I + 1.0f;
        world.m[0][0] = scale;
        world.m[1][1] = scale;
        dx = CentredJitter() * EI * 0.1f;
        dy = CentredJitter() * EI * 0.1f;
    }
    device->SetWorld(world);

    // The brightness moves from the vertex alpha to the material. The draw is multiplied by
    // EffectIntensity, so a strength of 0 gives level 0 here, where the alpha path would give a
    // steady picture.
    if (AlphaType == 1) {
        SetGreyMaterial(device, UnitRandom() * (EI * I) * Intensity);
        alpha = 0;
    }
    Vertex corners[4];
    // Working on a copy keeps the shifts from piling up in quad over the frames. They are added
    // before the world matrix applies, so the turn or enlargement acts on the shift and the baked
    // offset too, about the origin.
    for (int k = 0; k < 4; ++k) {
        corners[k] = quad[k];
        corners[k].diffuse = (quad[k].diffuse & 0x00FFFFFFu) | (alpha << 24);
        corners[k].x += dx;
        corners[k].y += dy;
    }
    device->Draw(PRIM_TRIANGLESTRIP, corners, 4);
}
