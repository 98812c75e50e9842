/*
 * Draws a swarm of textured sprites around one mesh, each position worked out afresh from the
 * clock instead of being stepped from frame to frame. Init looks up the mesh, loads the picture,
 * scales the shared quad and gives every fly a random offset and three random rates. AfterDraw
 * then turns each record into a point of its orbit at localTime, adds the mesh's animated position
 * and draws the quad there. The rates are the one part of a record that drawing may change, so
 * Init has to come first.
 */
#include "Effects/Modifiers/Flies.h"

#include "Effects/Common/ParameterPairs.h"
#include "Effects/Common/ParticleLaws.h"
#include "Effects/Common/Pictures.h"
#include "Effects/Common/Quad.h"
#include "Effects/Common/RandomForms.h"
#include "Effects/Common/RenderStates.h"
#include "Foundation/Log.h"
#include "Foundation/Random.h"
#include "Render/RenderDevice.h"
#include "Scene/MDLScene.h"
#include "Scene/Mesh.h"
#include "Script/ModifiersFactory.h"

#include <algorithm>
#include <cmath>

namespace {

TModifierRegistration<CFlies> registration("Flies");

constexpr f32 FRAMES_PER_SECOND = 30.0f;
constexpr f32 STRAY_RATE_SPREAD = 0.1f;       // a twentieth of the first rates' spread

// A base component: spread around ZoneMin by a sine of a whole rand() value.
f32 BaseOffset(f32 zoneMin, f32 zoneMax)
{
    // The integer is taken as an angle in radians, so its sine can have either sign. ZoneMin 2 and
    // ZoneMax 5 therefore give offsets from -1 to 5, not from 2 to 5.
    const f32 angle = f32(Rand());
    return std::sin(angle) * UnitRandom() * (zoneMax - zoneMin) + zoneMin;
}

Vector3 Rates(f32 spread)
{
    // Named locals fix the order of the random draws, which C++ leaves open among the arguments of
    // one call.
    const f32 x = CentredJitter() * spread;
    const f32 y = CentredJitter() * spread;
    return Vector3(x, y, CentredJitter() * spread);
}

} // namespace

CFlies::CFlies(CRenderDevice* device, CMDLScene* model) : CModifier(device, model)
{
    MakeSpriteQuad(quad);
    RegisterStringPair(*this, 3, "ObjetName", &ObjetName);
    RegisterStringPair(*this, 4, "AlphaTexture", &AlphaTexture);
    RegisterStringPair(*this, 5, "Texture", &Texture);
    RegisterFloatPair(*this, 6, "XScale", &XScale);
    RegisterFloatPair(*this, 7, "YScale", &YScale);
    RegisterIntPair(*this, 2, "NBFlies", &NBFlies);
    RegisterFloatPair(*this, 0, "ZoneMin", &ZoneMin);
    RegisterFloatPair(*this, 1, "ZoneMax", &ZoneMax);
}

CFlies::~CFlies() = default;

void CFlies::Init()
{
    mesh = model->FindMesh(ObjetName.c_str());
    if (!mesh)
        Error("Cannot find objet [%s]", ObjetName.c_str());
    texture = LoadPicture(device, Texture, AlphaTexture);
    // The per-frame shape multiplies by the same scales again, so size grows with their square: an
    // XScale of 2 draws a fly 4 times as wide.
    BakePlacement(quad, XScale, 0.0f, YScale, 0.0f);
    // A negative count is held to 0 first, as its conversion to size_t would ask for a huge array.
    flies.assign(size_t(std::max(NBFlies, 0)), FlyRecord());
    for (FlyRecord& fly : flies) {
        fly.base.x = BaseOffset(ZoneMin, ZoneMax);
        fly.base.y = BaseOffset(ZoneMin, ZoneMax);
        fly.base.z = BaseOffset(ZoneMin, ZoneMax);
        fly.rates = Rates(2.0f);
    }
}

void CFlies::Release()
{
    CModifier::Release();
    texture.Reset();
    flies = {};
}

void CFlies::AfterDraw()
{
    if (!mesh || !model->IsMeshVisible(mesh))
        return;
    device->SetWorld(Matrix4::Identity());
    // Mesh tracks are read in frames: 2 seconds is frame 60.
    const Vector3 centre = mesh->GetPosition(FRAMES_PER_SECOND * localTime);

    // Blended as a picture is, but hidden behind the model and never hiding one another.
    SetAlphaTypeStates(device, 0);
    device->SetZEnable(true);
    SetTextureTimesDiffuse(device);
    device->SetFogEnable(false);
    device->SetZWriteEnable(false);
    device->SetTexture(0, texture.Get());

    const f32 t = localTime;
    for (FlyRecord& fly : DrawnRecords(flies, NBFlies)) {
        const f32 radius = ZoneMax;
        // The point is relative to the mesh, so its length below is the distance from the mesh.
        // Time and rates alone drive it, so new rates put the fly at another point of its orbit.
        const Vector3 p(std::cos(fly.rates.x * t) * radius + fly.base.x, std::cos(fly.rates.y * t) * radius + fly.base.y,
                        std::sin(fly.rates.z * t) * radius + fly.base.z);
        // The new rates move it from the next frame on.
        if (std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z) >= ZoneMax)
            fly.rates = Rates(STRAY_RATE_SPREAD);
        Vertex corners[4];
        FacingSprite(quad, SizeShape(XScale, YScale), device->view, Vector3(p.x + centre.x, p.y + centre.y, p.z + centre.z),
                     quad[0].diffuse, corners);
        device->Draw(PRIM_TRIANGLESTRIP, corners, 4);
    }

    device->SetAlphaOp(0, ALPHAOP_DISABLE);
    // Depth writes were off for the sprites alone; what is drawn next needs them to hide things
    // behind it.
    device->SetZWriteEnable(true);
    device->SetLighting(false);
    device->SetAlphaBlendEnable(false);
}
