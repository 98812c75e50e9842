/*
 * Runs a particle system around a source mesh with nine Effect values that share one set-up and
 * one drawing frame. Init places the records according to Effect; AfterDraw sets the blending and
 * calls the current routine through a member function pointer. Most routines start with
 * StartFrame, which steers towards the target mesh, and hand the shared drawing helpers one
 * function that places a particle and another that restarts it. Bouncing routines use records of
 * their own, bounceParticles, while the others use particles. Changing Effect later switches the
 * routine but does not set up the ordinary particles again.
 */
#include "Effects/Modifiers/Particles.h"

#include "Effects/Common/Levels.h"
#include "Effects/Common/Pictures.h"
#include "Effects/Common/Quad.h"
#include "Effects/Common/RandomForms.h"
#include "Effects/Common/RenderStates.h"
#include "Effects/Common/Routines.h"
#include "Foundation/Log.h"
#include "Foundation/TimeBase.h"
#include "Render/RenderDevice.h"
#include "Scene/MDLScene.h"
#include "Scene/Mesh.h"
#include "Script/ModifiersFactory.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

TModifierRegistration<CParticles> registration("Particles");

constexpr f32 SPIN_RATE = 10.0f;         // burst and arc
constexpr f32 TARGET_SENS = 0.1f;        // drift: a tenth of the way to the target

f32 Length(const Vector3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// A star of routines 7 and 8 along one axis: amplitude rho sin(2 pi u) with
// rho from radius to 1.
f32 StarOffset(f32 amplitude, f32 radius)
{
    // A radius of 0.4 gives rho from 0.4 to 1; a radius above 1 gives rho between 1 and that
    // radius.
    const f32 rho = radius + UnitRandom() * (1.0f - radius);
    return amplitude * rho * std::sin(TWO_PI * UnitRandom());
}

} // namespace

CParticles::CParticles(CRenderDevice* device, CMDLScene* model) : CModifier(device, model)
{
    MakeSpriteQuad(quad);
    AddIntParameter("Effect", &Effect, [this] { OnEffectChanged(); });
    AddIntParameter("AlphaType", &AlphaType);
    AddIntParameter("NBParticle", &NBParticle);
    AddStringParameter("AlphaTexture", &AlphaTexture);
    AddStringParameter("TargetObjectName", &TargetObjectName);
    AddStringParameter("Texture", &Texture);
    AddStringParameter("ObjetName", &ObjetName);
    DeclareParticleParameters(*this, params);
    AddBoolParameter("ForceVisible", &ForceVisible);
    AddIntParameter("RenderType", &RenderType);
}

CParticles::~CParticles() = default;

void CParticles::OnEffectChanged()
{
    // The index is the value of Effect. Values 5 and 6 share a routine and differ only in how
    // SetUpParticle prepares them.
    static const Routine routines[] = {&CParticles::RenderDrift,        &CParticles::RenderBurst,
                                       &CParticles::RenderJitter,       &CParticles::RenderBounceDrift,
                                       &CParticles::RenderArc,          &CParticles::RenderBounce,
                                       &CParticles::RenderBounce,       &CParticles::RenderStaticSprites,
                                       &CParticles::RenderPoints};
    EffectRoutine = PickRoutine(routines, std::size(routines), Effect, EffectRoutine);
    // Launched at the moment of the change, on the clock the next frame reads.
    if (initialised && Bounces() && bounceParticles.empty())
        MakeBounceParticles(std::max(0.0f, f32(GetTime()) - startTime - StartTime));
}

bool CParticles::Bounces() const
{
    // The routine is asked, not Effect, because a value outside the table changes Effect and
    // leaves the routine as it was.
    return EffectRoutine == &CParticles::RenderBounceDrift || EffectRoutine == &CParticles::RenderBounce;
}

Vector3 CParticles::BouncePush() const
{
    // Only the drifting bounce is pushed sideways. SensY is left out.
    return EffectRoutine == &CParticles::RenderBounceDrift ? Vector3(params.SensX, 0.0f, params.SensZ) : Vector3();
}

void CParticles::Init()
{
    CModifier::Init();
    sourceMesh = model->FindMesh(ObjetName.c_str());
    if (!sourceMesh)
        Error("Cannot find object [%s]", ObjetName.c_str());
    targetMesh = model->FindMesh(TargetObjectName.c_str());
    const Vector3 src = sourceMesh->GetPosition(0.0f);
    if (targetMesh) {
        const Vector3 tgt = targetMesh->GetPosition(0.0f);
        // With a target the script's Sens values are overwritten: a source at x 0 and a target at
        // x 20 give a SensX of 2.
        params.SensX = TARGET_SENS * (tgt.x - src.x);
        params.SensY = TARGET_SENS * (tgt.y - src.y);
        params.SensZ = TARGET_SENS * (tgt.z - src.z);
        params.Radius += tgt.y;
    } else {
        Log("Warning : Mesh %s not found, ignoring", TargetObjectName.c_str());
    }
    texture = LoadPicture(device, Texture, AlphaTexture);
    // The scales go into the quad itself. Routines that shape sprites with XScale and YScale apply
    // them a second time, while the drift relies on this step alone.
    BakePlacement(quad, params.XScale, 0.0f, params.YScale, 0.0f);
    const size_t count = size_t(std::max(NBParticle, 0));
    particles.assign(count, Particle());
    points.assign(count, Vertex());
    // These records must exist before the loop below, as SetUpParticle writes to
    // bounceParticles[i] for exactly these three values.
    if (Effect == 3 || Effect == 5 || Effect == 6)
        bounceParticles.assign(count, BounceParticle());
    for (size_t i = 0; i < count; ++i)
        SetUpParticle(i, src);
    // A bouncing routine kept by a later "Effect" outside the table.
    if (Bounces() && bounceParticles.empty())
        MakeBounceParticles(0.0f);
    // Set last, so that an Effect given before Init only picks the routine. From here on a change
    // may launch bounce records, which needs the source mesh and the particle count.
    initialised = true;
}

// Prepares one record for the current Effect. The source position is passed in, so that all
// particles of one Init start from the same point.
void CParticles::SetUpParticle(size_t i, const Vector3& src)
{
    Particle& p = particles[i];
    const f32 L = params.LifeTimeParticules;
    const Vector3 sens(params.SensX, params.SensY, params.SensZ);
    p.position = src;
    auto stars = [&] {
        p.position.x = src.x + StarOffset(params.AmplitudeX, params.Radius);
        p.position.y = src.y + StarOffset(params.AmplitudeY, params.Radius);
        p.position.z = src.z + StarOffset(params.AmplitudeZ, params.Radius);
        p.velocity = Vector3();
        // The first life lies between half of L and L, so particles made together do not all end
        // together: an L of 4 gives 2 to 4.
        SpreadFirstLife(p, L - UnitRandom() * L * 0.5f);
    };
    switch (Effect) {
    case 0:
        p.position.x = src.x + params.AmplitudeX * std::sin(TWO_PI * UnitRandom());
        p.position.y = src.y + params.AmplitudeY * std::sin(TWO_PI * UnitRandom());
        p.position.z = src.z + params.AmplitudeZ * std::sin(TWO_PI * UnitRandom());
        p.velocity = sens;
        SpreadFirstLife(p, L - UnitRandom() * L * 0.5f);
        break;
    case 1:
        p.velocity = ScatterAround(Vector3(), Vector3(params.AmplitudeX, params.AmplitudeY, params.AmplitudeZ));
        SpreadFirstLife(p, L - UnitRandom() * L * 0.5f);
        break;
    case 2:
        p.position = ScatterAround(src, Vector3(params.AmplitudeX, params.AmplitudeY, params.AmplitudeZ));
        p.velocity = sens;
        // The whole of L is handed over here, without the random cut the other effects make.
        SpreadFirstLife(p, L);
        break;
    case 3:
    case 5:
        LaunchBounceParticle(bounceParticles[i], src, params.Spread(), BouncePush(), L, 0.0f);
        break;
    case 4:
        p.position = ScatterAround(src, Vector3(NEAR_SOURCE, NEAR_SOURCE, NEAR_SOURCE));
        p.life = L - UnitRandom() * L * 0.5f;
        p.fade = 1.0f;
        p.birth = 0.0f;
        break;
    // Both kinds of record are filled: the bounce routine draws the first, and the star positions
    // are there for routines 7 and 8 if Effect changes to them.
    case 6:
        LaunchBounceParticle(bounceParticles[i], src, params.Spread(), BouncePush(), L, 0.0f);
        stars();
        break;
    case 7:
    case 8:
        stars();
        break;
    default:
        break;
    }
    // The size factor runs from 1 to 2. The spin runs from -0.5 to 0.5, so some sprites turn one
    // way and some the other.
    p.size = 1.0f + UnitRandom();
    p.spin = UnitRandom() - 0.5f;
}

void CParticles::MakeBounceParticles(f32 t)
{
    // Sized by the particles Init made, not by NBParticle, which a script may have changed since.
    bounceParticles.assign(particles.size(), BounceParticle());
    const Vector3 src = SourcePosition();
    for (BounceParticle& q : bounceParticles)
        LaunchBounceParticle(q, src, params.Spread(), BouncePush(), params.LifeTimeParticules, t);
}

void CParticles::Release()
{
    CModifier::Release();
    texture.Reset();
    particles = {};
    bounceParticles = {};
    // Stops a later change of Effect from launching records for a released modifier.
    initialised = false;
}

void CParticles::AfterDraw()
{
    // ForceVisible overrides the view test only; without a source mesh there is no position to
    // draw from.
    if (!sourceMesh || (!model->IsMeshVisible(sourceMesh) && !ForceVisible))
        return;
    // Particle positions are already in world space.
    device->SetWorld(Matrix4::Identity());
    SetTextureTimesDiffuse(device);
    SetSpriteStates();
    // Replaces the blend factors SetSpriteStates has just chosen, so it must come after that call.
    if (RenderType == 1) {
        device->SetSrcBlend(BLEND_ONE);
        device->SetDestBlend(BLEND_INVSRCALPHA);
    }
    // The sprites are tested against the model's depth but leave none of their own, so the
    // transparent parts of one do not cut holes in another.
    device->SetZWriteEnable(false);
    device->SetFogEnable(false);
    (this->*EffectRoutine)();
    device->SetZWriteEnable(true);
    ResetPictureStates(device);
}

// As the picture layers' states, but the model's surfaces keep hiding the
// sprites behind them.
void CParticles::SetSpriteStates()
{
    // Value 0 blends by alpha and value 1 adds to the screen. Any other value sets nothing here
    // and draws with the states already on the device.
    if (AlphaType == 0) {
        device->SetLighting(false);
        device->SetAlphaBlendEnable(true);
        device->SetZEnable(true);
        device->SetAlphaOp(0, ALPHAOP_MODULATE);
        device->SetAlphaArg1(0, ALPHAARG_TEXTURE);
        device->SetAlphaArg2(0, ALPHAARG_DIFFUSE);
        device->SetSrcBlend(BLEND_SRCALPHA);
        device->SetDestBlend(BLEND_INVSRCALPHA);
    } else if (AlphaType == 1) {
        device->SetLighting(true);
        device->SetAlphaBlendEnable(true);
        device->SetZEnable(true);
        device->SetAlphaOp(0, ALPHAOP_MODULATE);
        device->SetAlphaArg1(0, ALPHAARG_TEXTURE);
        device->SetAlphaArg2(0, ALPHAARG_DIFFUSE);
        device->SetAlphaOp(1, ALPHAOP_DISABLE);
        device->SetSrcBlend(BLEND_ONE);
        device->SetDestBlend(BLEND_ONE);
    }
}

Vector3 CParticles::SourcePosition() const
{
    return sourceMesh->GetPosition(localTime * FRAMES_PER_SECOND);
}

// Common start of the moving routines. It re-reads both meshes every frame, so the steering
// follows an animated target, and returns the source position for rebirths. Without a target the
// Sens values remain those of the script.
Vector3 CParticles::StartFrame(Steering steering)
{
    const Vector3 src = SourcePosition();
    if (targetMesh) {
        const Vector3 tgt = targetMesh->GetPosition(localTime * FRAMES_PER_SECOND);
        const Vector3 d(tgt.x - src.x, tgt.y - src.y, tgt.z - src.z);
        const f32 length = Length(d);
        // For a target 5 units away along z, a tenth of the way gives SensZ 0.5 and the direction
        // gives 1. At distance 0 the scale of 1 avoids the division and all three values come out
        // 0.
        f32 scale = TARGET_SENS;
        if (steering == Steering::Direction)
            scale = length != 0.0f ? 1.0f / length : 1.0f;
        params.SensX = d.x * scale;
        params.SensY = d.y * scale;
        params.SensZ = d.z * scale;
    }
    device->SetTexture(0, texture.Get());
    return src;
}

u32 CParticles::Colour(f32 level, f32 m)
{
    return SpriteColour(device, AlphaType, WithAlpha(WHITE_NO_ALPHA, level), m);
}

CornerShape CParticles::SpunAndSized(const Particle& p, f32 t) const
{
    // The turn follows the clock and not the particle's age, so a rebirth does not set it back to
    // zero.
    return SizeShape(p.size * params.XScale, p.size * params.YScale) * SpinShape(p.spin * t * SPIN_RATE);
}

void CParticles::RenderDrift()
{
    const f32 t = localTime;
    const Vector3 src = StartFrame(Steering::TenthOfTheWay);
    device->SetTexture(1, nullptr);
    DrawParticleSprites(
        device, quad, DrawnRecords(particles, NBParticle), t,
        [&](Particle& p, u32 i) {
            // The drift's sprites neither spin nor vary in size.
            const f32 level = p.fade * params.MaxIntensity;
            // The intensity is a fraction in this routine: a fade of 0.5 with a MaxIntensity of 1
            // passes a level of 127.5. The burst, jitter and arc pass the product unscaled.
            return SpriteFrame{DriftPosition(p, t, i, params), CornerShape(), Colour(level * 255.0f, level)};
        },
        [&](Particle& p) { RebirthDrift(p, src, params, t); });
}

void CParticles::RenderBurst()
{
    const f32 t = localTime;
    const Vector3 src = StartFrame(Steering::Direction);
    DrawParticleSprites(
        device, quad, DrawnRecords(particles, NBParticle), t,
        [&](Particle& p, u32) {
            // The position is computed from the birth point and the age, and the record is not
            // moved, so the path is straight and does not depend on the frame rate.
            const f32 f = AGE_RATE * (t - p.birth);
            const Vector3 at(p.position.x + p.velocity.x * f, p.position.y + p.velocity.y * f,
                             p.position.z + p.velocity.z * f);
            return SpriteFrame{at, SpunAndSized(p, t), Colour(p.fade * params.MaxIntensity, params.MaxIntensity)};
        },
        [&](Particle& p) {
            // Only the reborn particle takes the current source position. Those in flight keep
            // their old starting point, so a moving mesh leaves a trail.
            p.position = src;
            p.velocity = ScatterAround(Vector3(), params.Amplitude());
            RebirthSpreadLife(p, params.LifeTimeParticules, t);
        });
}

void CParticles::RenderJitter()
{
    const f32 t = localTime;
    const Vector3 src = StartFrame(Steering::Direction);
    DrawParticleSprites(
        device, quad, DrawnRecords(particles, NBParticle), t,
        [&](Particle& p, u32) {
            // Kept as a separate statement so that the position's random draws come before those
            // for size and turn.
            const Vector3 at = ShakenPosition(p);
            // A new size from 1 to 2 in every frame makes the sprites flicker.
            p.size = 1.0f + UnitRandom();
            const u32 colour = Colour(p.fade * params.MaxIntensity, params.MaxIntensity);
            return SpriteFrame{at, SizeShape(p.size * params.XScale, p.size * params.YScale) * ShakenTurn(params),
                               colour};
        },
        [&](Particle& p) { RebirthInBox(p, src, params, t); });
}

void CParticles::RenderBounceDrift()
{
    MoveBounceParticles();
}

// Has the same body as RenderBounceDrift but must stay a separate function: Bounces and BouncePush
// tell the two apart by their pointers.
void CParticles::RenderBounce()
{
    MoveBounceParticles();
}

void CParticles::MoveBounceParticles()
{
    // This has to come before BouncePush is read below, because it refreshes the SensX and SensZ
    // that the push is made of.
    const Vector3 src = StartFrame(Steering::Direction);
    DrawBounceSprites(device, quad, DrawnRecords(bounceParticles, NBParticle), params, AlphaType,
                      BounceLaunch{src, BouncePush(), params.LifeTimeParticules}, localTime);
}

void CParticles::RenderArc()
{
    const f32 t = localTime;
    const Vector3 src = StartFrame(Steering::Direction);
    DrawParticleSprites(
        device, quad, DrawnRecords(particles, NBParticle), t,
        [&](Particle& p, u32) {
            return SpriteFrame{ArcPosition(p, t, params), SpunAndSized(p, t),
                               Colour(p.fade * params.MaxIntensity, params.MaxIntensity)};
        },
        [&](Particle& p) { RebirthNearSource(p, src, params, t); }, true);
}

void CParticles::RenderStaticSprites()
{
    // StartFrame is not called, so these sprites stay where SetUpParticle put them: they neither
    // follow the mesh nor get reborn.
    device->SetTexture(0, texture.Get());
    for (const Particle& p : DrawnRecords(particles, NBParticle)) {
        const f32 level = p.fade * params.MaxIntensity;
        Vertex corners[4];
        FacingSprite(quad, SizeShape(params.XScale, params.YScale), device->view, p.position, Colour(level, level),
                     corners);
        device->Draw(PRIM_TRIANGLESTRIP, corners, 4);
    }
}

void CParticles::RenderPoints()
{
    // Without a texture each point shows its vertex colour alone. The additive blend set next
    // replaces whatever AlphaType and RenderType chose.
    device->SetTexture(0, nullptr);
    device->SetAlphaBlendEnable(true);
    device->SetSrcBlend(BLEND_ONE);
    device->SetDestBlend(BLEND_ONE);
    // The points array was made as long as particles, so an index within this span fits both.
    const std::span<Particle> drawn = DrawnRecords(particles, NBParticle);
    for (size_t i = 0; i < drawn.size(); ++i) {
        // A grey level above 255 runs into the next colour byte.
        const u32 c = u32(TruncI32(drawn[i].fade * params.MaxIntensity));
        points[i].x = drawn[i].position.x;
        points[i].y = drawn[i].position.y;
        points[i].z = drawn[i].position.z;
        // The level is copied into red, green and blue: a fade of 0.5 with a MaxIntensity of 200
        // gives 100, or 0x00646464.
        points[i].diffuse = c | (c << 8) | (c << 16);
    }
    // With no particles there is nothing to point at, so the draw call is skipped.
    if (!drawn.empty())
        device->Draw(PRIM_POINTLIST, points.data(), u32(drawn.size()));
}
