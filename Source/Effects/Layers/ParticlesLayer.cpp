/*
 * Moves and draws a set of short-lived sprites by one of several motion routines, held as a member
 * function pointer. A change of Effect picks the routine; Init makes the records and gives each
 * its first state, and PhaseRender calls the routine between BeginRender and EndRender. Routines
 * 0, 1, 2 and 4 work on particles and hand over two callbacks, one giving a sprite's place, shape
 * and colour, the other restarting it. The bouncing routines use the separate bounceParticles,
 * which must exist before they can draw anything.
 */
#include "Effects/Layers/ParticlesLayer.h"

#include "Effects/Common/Levels.h"
#include "Effects/Common/PhaseScope.h"
#include "Effects/Common/Pictures.h"
#include "Effects/Common/Quad.h"
#include "Effects/Common/RandomForms.h"
#include "Effects/Common/RenderStates.h"
#include "Effects/Common/Routines.h"
#include "Render/RenderCamera.h"
#include "Foundation/TimeBase.h"
#include "Render/RenderDevice.h"
#include "Script/LayerFactory.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

TLayerRegistration<CParticlesLayer> registration("ParticlesLayer");

const RenderCamera CAMERA = {Vector4(0.0f, 0.0f, 2.0f, 0.0f), Vector4(0.0f, 0.0f, 0.0f, 0.0f), 1.4765486f, 0.01f,
                             30.0f, 0.0f};

constexpr f32 SPIN_RATE = 10.0f;         // routines 0 and 4; the ring spins at rate 1

// The grey of routines 0 to 2 in all four bytes. A level above 255 would
// spill into the next byte: it is held at 255.
u32 GreyWithAlpha(f32 level)
{
    // The same byte goes into all four places: level 128 gives 0x80808080, and a negative level
    // gives 0.
    const u32 c = u32(std::clamp(TruncI32(level), 0, 255));
    return c | (c << 8) | (c << 16) | (c << 24);
}

} // namespace

CParticlesLayer::CParticlesLayer(CRenderDevice* device, const LayerOperations* childOperations)
    : CEnvelopeLayer(device, childOperations)
{
    MakeSpriteQuad(quad);
    AddIntParameter("Effect", &Effect, [this] { OnEffectChanged(); });
    AddIntParameter("AlphaType", &AlphaType);
    AddIntParameter("NBParticle", &NBParticle);
    AddStringParameter("AlphaTexture", &AlphaTexture);
    AddStringParameter("Texture", &Texture);
    DeclareParticleParameters(*this, params);
    AddVectorParameter("SourceParticle", &SourceParticle);
}

CParticlesLayer::~CParticlesLayer() = default;

// Before Init there are no particles to match, so only the routine is chosen and Init makes the
// records. Bounce records that already exist are kept, so a change from one bouncing routine to
// another carries on the flights under way.
void CParticlesLayer::OnEffectChanged()
{
    // The position in the table is the Effect number. The current routine is passed along as well,
    // to be kept when Effect lies outside the table.
    static const Routine routines[] = {&CParticlesLayer::RenderDrift,       &CParticlesLayer::RenderRing,
                                       &CParticlesLayer::RenderJitter,      &CParticlesLayer::RenderBounceDrift,
                                       &CParticlesLayer::RenderArc,         &CParticlesLayer::RenderBounce,
                                       &CParticlesLayer::RenderBounce};
    EffectRoutine = PickRoutine(routines, std::size(routines), Effect, EffectRoutine);
    // Launched at the moment of the change, on the clock the next frame reads.
    if (initialised && Bounces() && bounceParticles.empty())
        MakeBounceParticles(std::max(0.0f, f32(GetTime()) - startTime - StartTime));
}

bool CParticlesLayer::Bounces() const
{
    // Asks the routine and not Effect, because the two differ once an Effect outside the table has
    // left a bouncing routine in place.
    return EffectRoutine == &CParticlesLayer::RenderBounceDrift || EffectRoutine == &CParticlesLayer::RenderBounce;
}

void CParticlesLayer::Init()
{
    CEnvelopeLayer::Init();
    texture = LoadPicture(device, Texture, AlphaTexture);
    BakePlacement(quad, params.XScale, 0.0f, params.YScale, 0.0f);
    // A negative count becomes 0 before the cast; as a size_t, -1 would ask for an enormous
    // vector.
    particles.assign(size_t(std::max(NBParticle, 0)), Particle());
    // This has to come before the loop: for these Effects SetUpParticle writes to
    // bounceParticles[i] and would otherwise index an empty vector.
    if (Effect == 3 || Effect == 5 || Effect == 6)
        bounceParticles.assign(particles.size(), BounceParticle());
    for (size_t i = 0; i < particles.size(); ++i)
        SetUpParticle(i);
    // A bouncing routine kept by a later "Effect" outside the table.
    if (Bounces() && bounceParticles.empty())
        MakeBounceParticles(0.0f);
    // From here on OnEffectChanged may make bounce records itself, as particles now has its size.
    initialised = true;
}

void CParticlesLayer::Release()
{
    CLayer::Release();
    texture.Reset();
    particles = {};
    bounceParticles = {};
    initialised = false;
}

void CParticlesLayer::SetUpParticle(size_t i)
{
    Particle& p = particles[i];
    const Vector3 s = Source();
    const f32 L = params.LifeTimeParticules;
    p.position = s;
    // The first state follows Effect, not the routine. An Effect outside the table leaves the
    // particle with just the source position, a size and a spin.
    switch (Effect) {
    case 0:
        p.velocity = Vector3(params.SensX, params.SensY, params.SensZ);
        // The lives differ so that the particles do not all end together: with L = 10, a draw of
        // 0.5 gives 7.5, and draws from 0 to 1 cover 10 down to 5.
        SpreadFirstLife(p, L - UnitRandom() * L * 0.5f);
        break;
    case 1: {
        const f32 a = UnitRandom() * TWO_PI;
        // The angle is measured from the +y axis: a = 0 puts the particle at (s.x, s.y + Radius).
        p.position = Vector3(s.x + params.Radius * std::sin(a), s.y + params.Radius * std::cos(a), s.z);
        p.velocity.x = CentredJitter() * params.AmplitudeX;
        p.velocity.y = CentredJitter() * params.AmplitudeY;
        p.velocity.z = UnitRandom() * params.SensZ;
        SpreadFirstLife(p, L - UnitRandom() * L * 0.5f);
        break;
    }
    case 2:
        p.position = ScatterAround(s, Vector3(params.AmplitudeX, params.AmplitudeY, params.AmplitudeZ));
        p.velocity = Vector3(params.SensX, params.SensY, params.SensZ);
        SpreadFirstLife(p, L);
        break;
    case 3:
    case 5:
    case 6:
        LaunchBounceParticle(bounceParticles[i], s, params.Spread(), BouncePush(), L, 0.0f);
        break;
    case 4:
        p.position = ScatterAround(s, Vector3(NEAR_SOURCE, NEAR_SOURCE, NEAR_SOURCE));
        p.life = L - UnitRandom() * L * 0.5f;
        p.fade = 1.0f;
        p.birth = 0.0f;
        break;
    default:
        break;
    }
    p.size = 1.0f + UnitRandom();
    // The spin is signed, so particles turn in both directions: a draw of 0.25 gives -0.25 and one
    // of 0.75 gives 0.25.
    p.spin = UnitRandom() - 0.5f;
}

// Makes one bounce record for each particle, replacing any there were, and launches them all at
// time t with the same full lifetime.
void CParticlesLayer::MakeBounceParticles(f32 t)
{
    bounceParticles.assign(particles.size(), BounceParticle());
    for (BounceParticle& q : bounceParticles)
        LaunchBounceParticle(q, Source(), params.Spread(), BouncePush(), params.LifeTimeParticules, t);
}

Vector3 CParticlesLayer::BouncePush() const
{
    // The y part of Sens is left out, so the push is purely horizontal.
    return EffectRoutine == &CParticlesLayer::RenderBounceDrift ? Vector3(params.SensX, 0.0f, params.SensZ) : Vector3();
}

Vector3 CParticlesLayer::Source() const
{
    return Vector3(SourceParticle.x, SourceParticle.y, SourceParticle.z);
}

u32 CParticlesLayer::FadingColour(const Particle& p)
{
    const f32 I = envelopeIntensity;
    // SpriteColour gets the brightness in two forms, as packed bytes and as a plain level. Only
    // the bytes are limited here: with fade 1, MaxIntensity 2 and full envelope, the grey is held
    // at 255 while the level passed is 2.
    return SpriteColour(device, AlphaType, GreyWithAlpha(p.fade * params.MaxIntensity * I * 255.0f), p.fade * I * params.MaxIntensity);
}

void CParticlesLayer::PhaseRender()
{
    const TPhaseScope scope(device, this, &CParticlesLayer::BeginRender, &CParticlesLayer::EndRender);
    (this->*EffectRoutine)();
}

void CParticlesLayer::BeginRender()
{
    SetCamera(device, CAMERA);
    // The ring's quads lie in the x-y plane, wound the other way round from
    // the quads turned to the camera: under the device's clockwise culling
    // they would never show.
    device->SetCullMode(CULL_NONE);
    device->SetWorld(Matrix4::Identity());
    SetTextureTimesDiffuse(device);
    device->SetFogEnable(false);
    SetAlphaTypeStates(device, AlphaType);
}

void CParticlesLayer::EndRender()
{
    ResetPictureStates(device);
}

CornerShape CParticlesLayer::SpunAndSized(const Particle& p, f32 angle) const
{
    return SizeShape(p.size * params.XScale, p.size * params.YScale) * SpinShape(p.spin * angle);
}

void CParticlesLayer::RenderDrift()
{
    device->SetTexture(0, texture.Get());
    const f32 t = localTime;
    DrawParticleSprites(
        device, quad, DrawnRecords(particles, NBParticle), t,
        [&](Particle& p, u32 i) {
            return SpriteFrame{DriftPosition(p, t, i, params), SpunAndSized(p, t * SPIN_RATE), FadingColour(p)};
        },
        [&](Particle& p) { RebirthDrift(p, Source(), params, t); });
}

void CParticlesLayer::RenderRing()
{
    device->SetTexture(0, texture.Get());
    const f32 t = localTime;
    DrawParticleSprites(
        device, quad, DrawnRecords(particles, NBParticle), t,
        [&](Particle& p, u32) {
            // The stored position stays where the particle was born and the place is worked out
            // afresh from its age. The push scales x and y about the layer's origin, not the
            // source: x = 2 with AmplitudeX 0.5 is at 3 when f = 1. A source away from the origin
            // therefore makes the whole ring travel as it widens.
            const f32 f = AGE_RATE * (t - p.birth);
            const Vector3 at(p.position.x * (1.0f + params.AmplitudeX * f),
                             p.position.y * (1.0f + params.AmplitudeY * f), p.position.z + f * p.velocity.z);
            // The ring lies in the x-y plane: no camera turn.
            return SpriteFrame{at, SpunAndSized(p, t), FadingColour(p), false};
        },
        [&](Particle& p) {
            const Vector3 s = Source();
            const f32 a = UnitRandom() * TWO_PI;
            p.position = Vector3(s.x + params.Radius * std::sin(a), s.y + params.Radius * std::cos(a), s.z);
            p.velocity.z = UnitRandom() * params.SensZ;
            RebirthSpreadLife(p, params.LifeTimeParticules, t);
        });
}

void CParticlesLayer::RenderJitter()
{
    device->SetTexture(0, texture.Get());
    const f32 t = localTime;
    DrawParticleSprites(
        device, quad, DrawnRecords(particles, NBParticle), t,
        [&](Particle& p, u32) {
            const Vector3 at = ShakenPosition(p);
            // The size is drawn again at each frame, replacing the one from SetUpParticle, so the
            // sprite shakes in size as well as in place and turn.
            p.size = UnitRandom() + 1.0f;
            const u32 colour = FadingColour(p);
            return SpriteFrame{at, SizeShape(p.size * params.XScale, p.size * params.YScale) * ShakenTurn(params),
                               colour};
        },
        [&](Particle& p) { RebirthInBox(p, Source(), params, t); });
}

// Does the same as RenderBounce but has to remain a function of its own: BouncePush compares
// EffectRoutine with its address to decide whether launches get the Sens push.
void CParticlesLayer::RenderBounceDrift()
{
    MoveBounceParticles();
}

void CParticlesLayer::RenderBounce()
{
    MoveBounceParticles();
}

void CParticlesLayer::MoveBounceParticles()
{
    device->SetTexture(0, texture.Get());
    // The launch values are gathered anew at each frame, so a changed source, push or lifetime
    // reaches the launches that follow.
    DrawBounceSprites(device, quad, DrawnRecords(bounceParticles, NBParticle), params, AlphaType,
                      BounceLaunch{Source(), BouncePush(), params.LifeTimeParticules}, localTime);
}

void CParticlesLayer::RenderArc()
{
    device->SetTexture(0, texture.Get());
    const f32 t = localTime;
    DrawParticleSprites(
        device, quad, DrawnRecords(particles, NBParticle), t,
        [&](Particle& p, u32) {
            const f32 level = p.fade * params.MaxIntensity;
            // The place is computed from the current time and not stepped on from the last frame.
            return SpriteFrame{ArcPosition(p, t, params), SpunAndSized(p, t * SPIN_RATE),
                               SpriteColour(device, AlphaType, WithAlpha(WHITE_NO_ALPHA, level), params.MaxIntensity)};
        },
        [&](Particle& p) { RebirthNearSource(p, Source(), params, t); });
}
