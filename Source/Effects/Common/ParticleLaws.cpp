/*
 * Works out where particles are at a given time, renews them and turns stored corners into
 * sprites. Positions are computed from the time of birth or of the current flight's start, not
 * from the previous frame, so small errors do not add up. A sprite's corners pass through a
 * CornerShape, then optionally the camera turn, and last the move to their place. Bouncing
 * particles run through DrawBounceSprites, which flies each one before its colour, corners and
 * floor test read the result.
 */
#include "Effects/Common/ParticleLaws.h"

#include "Effects/Common/Levels.h"
#include "Effects/Common/Quad.h"
#include "Effects/Common/RandomForms.h"
#include "Effects/Common/Sprites.h"
#include "Script/ParameterHolder.h"

#include <cmath>

// The holder gets the addresses of the fields, so parameters must stay in place for as long as the
// holder may write to them.
void DeclareParticleParameters(CParameterHolder& holder, ParticleParameters& parameters)
{
    holder.AddFloatParameter("AmplitudeX", &parameters.AmplitudeX);
    holder.AddFloatParameter("AmplitudeY", &parameters.AmplitudeY);
    holder.AddFloatParameter("AmplitudeZ", &parameters.AmplitudeZ);
    holder.AddFloatParameter("MaxIntensity", &parameters.MaxIntensity);
    holder.AddFloatParameter("SensX", &parameters.SensX);
    holder.AddFloatParameter("SensY", &parameters.SensY);
    holder.AddFloatParameter("SensZ", &parameters.SensZ);
    holder.AddFloatParameter("LifeTimeParticules", &parameters.LifeTimeParticules);
    holder.AddFloatParameter("Gravity", &parameters.Gravity);
    holder.AddFloatParameter("XScale", &parameters.XScale);
    holder.AddFloatParameter("YScale", &parameters.YScale);
    holder.AddFloatParameter("Velocity", &parameters.Velocity);
    holder.AddFloatParameter("Radius", &parameters.Radius);
}

void MakeSpriteQuad(Vertex quad[4])
{
    // On a picture 256 texels wide, 0.002 is about half a texel, so the corners sample just inside
    // the edge.
    constexpr QuadMapping mirrored = {0.002f, 0.998f, 0.998f, 0.002f};
    MakeStripQuad(quad, 1.0f, 0xFFFFFFFF, mirrored);
}

Vector3 CornerShape::Apply(const Vector3& c) const
{
    return Vector3(m[0][0] * c.x + m[0][1] * c.y + m[0][2] * c.z, m[1][0] * c.x + m[1][1] * c.y + m[1][2] * c.z,
                   m[2][0] * c.x + m[2][1] * c.y + m[2][2] * c.z);
}

// The order matters: SizeShape(2, 1) * SpinShape(a) turns a corner first and then stretches it
// along x, which skews a turned square.
CornerShape operator*(const CornerShape& a, const CornerShape& b)
{
    CornerShape product;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            product.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    return product;
}

CornerShape SpinShape(f32 angle)
{
    const f32 c = std::cos(angle), s = std::sin(angle);
    // A quarter turn takes the corner (1, 0) to (0, -1).
    return CornerShape{{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}};
}

CornerShape JitterShape(f32 aboutZ, f32 aboutX, f32 aboutY)
{
    const f32 cx = std::cos(aboutX), sx = std::sin(aboutX);
    const f32 cy = std::cos(aboutY), sy = std::sin(aboutY);
    const CornerShape rx{{{1, 0, 0}, {0, cx, sx}, {0, -sx, cx}}};
    const CornerShape ry{{{cy, 0, -sy}, {0, 1, 0}, {sy, 0, cy}}};
    return SpinShape(aboutZ) * rx * ry;
}

CornerShape SizeShape(f32 sx, f32 sy)
{
    return CornerShape{{{sx, 0, 0}, {0, sy, 0}, {0, 0, 1}}};
}

void FacingSprite(const Vertex stored[4], const CornerShape& shape, const Matrix4& view, const Vector3& at,
                  u32 colour, Vertex out[4])
{
    for (int i = 0; i < 4; ++i) {
        // The shape acts before the camera turn, so size and spin work in the plane of the screen;
        // the place is added last and is neither scaled nor turned.
        const Vector3 offset = CameraFacing(view, shape.Apply(Vector3(stored[i].x, stored[i].y, stored[i].z)));
        out[i] = stored[i];
        out[i].x = at.x + offset.x;
        out[i].y = at.y + offset.y;
        out[i].z = at.z + offset.z;
        out[i].diffuse = colour;
    }
}

void PlacedSprite(const Vertex stored[4], const CornerShape& shape, const Vector3& at, u32 colour, Vertex out[4])
{
    for (int i = 0; i < 4; ++i) {
        const Vector3 offset = shape.Apply(Vector3(stored[i].x, stored[i].y, stored[i].z));
        out[i] = stored[i];
        out[i].x = at.x + offset.x;
        out[i].y = at.y + offset.y;
        out[i].z = at.z + offset.z;
        out[i].diffuse = colour;
    }
}

namespace {

constexpr f32 SHAKE = 0.3f;          // offsets and turns of +-0.15

// A scale of 0 gives no offset but still takes a random draw, so later draws do not shift when an
// amplitude is 0.
f32 Centred(f32 scale)
{
    return CentredJitter() * scale;
}

// The rest of every rebirth: a new size and spin, the clock at t.
void Reborn(Particle& p, f32 life, f32 fade, f32 t)
{
    p.life = life;
    p.fade = fade;
    p.birth = t;
    p.spin = UnitRandom() - 0.5f;
}

} // namespace

Vector3 ScatterAround(const Vector3& centre, const Vector3& extent)
{
    // C++ leaves the order of evaluating function arguments open, so x and y are drawn in a
    // declaration of their own; three draws inside the constructor call could land on different
    // axes.
    const f32 x = centre.x + Centred(extent.x), y = centre.y + Centred(extent.y);
    return Vector3(x, y, centre.z + Centred(extent.z));
}

f32 AgeParticle(Particle& p, f32 t)
{
    const f32 age = t - p.birth;
    // Born at 2 with a life of 4, a particle at t = 3 has fade (4 - 1) / 4 = 0.75. One born ahead
    // of t has a negative age and a fade above 1. From its birth on, a life of 0 fails the test
    // before the division.
    p.fade = p.birth + p.life > t ? (p.life - age) / p.life : 0.0f;
    return age;
}

void SpreadFirstLife(Particle& p, f32 life)
{
    p.life = life;
    p.fade = 0.8f + 0.2f * UnitRandom();
    const f32 share = UnitRandom();
    // With a life of 10, a share of 0.7 and a last draw of 0.2 the birth is 6.8, so the first
    // rebirths are spread out instead of coming all at once.
    p.birth = share * p.life - UnitRandom();
}

Vector3 DriftPosition(const Particle& p, f32 t, u32 i, const ParticleParameters& s)
{
    // At age 2, f is 8 and g is 2: a SensX of 0.5 has carried the particle 4 units and the wobble
    // is twice its amplitude. The wobble's angle runs on t, not on age, so a rebirth does not
    // restart it.
    const f32 age = t - p.birth, f = AGE_RATE * age, g = 1.0f + 0.5f * age;
    return Vector3(p.position.x + f * s.SensX + s.AmplitudeX * g * std::cos(2.0f * t + 0.15f * f32(i)),
                   p.position.y + f * s.SensY + s.AmplitudeY * g * std::sin(2.2f * t + 0.2f * f32(i)),
                   p.position.z + f * s.SensZ + s.AmplitudeZ * g * std::cos(2.2f * t + 0.2f * f32(i)));
}

void RebirthDrift(Particle& p, const Vector3& source, const ParticleParameters& s, f32 t)
{
    p.position.x = source.x + Centred(s.AmplitudeX);
    p.position.y = source.y;
    p.position.z = source.z + Centred(s.AmplitudeY);
    p.velocity = s.Sens();
    p.size = 1.0f + UnitRandom();
    // With LifeTimeParticules 4 and a draw of 0.5 the life is 4 - 1 = 3.
    Reborn(p, s.LifeTimeParticules - UnitRandom() * s.LifeTimeParticules * 0.5f, 0.9f, t);
}

void RebirthSpreadLife(Particle& p, f32 lifeSpan, f32 t)
{
    p.size = 1.0f + UnitRandom();
    // Drawn in its own statement because the fade below draws too, and the order of two draws
    // among arguments is not fixed.
    const f32 life = lifeSpan - UnitRandom() * lifeSpan * 0.5f;
    Reborn(p, life, 0.8f + 0.2f * UnitRandom(), t);
}

Vector3 ShakenPosition(const Particle& p)
{
    // The stored position is left alone, so the particle trembles about its place and does not
    // wander off.
    const f32 dz = Centred(SHAKE), dy = Centred(SHAKE), dx = Centred(SHAKE);
    return Vector3(p.position.x + dx, p.position.y + dy, p.position.z + dz);
}

CornerShape ShakenTurn(const ParticleParameters& s)
{
    const f32 aboutZ = s.SensZ + Centred(SHAKE), aboutX = s.SensX + Centred(SHAKE);
    const f32 aboutY = s.SensY + Centred(SHAKE);
    return JitterShape(aboutZ, aboutX, aboutY);
}

void RebirthInBox(Particle& p, const Vector3& source, const ParticleParameters& s, f32 t)
{
    p.position = ScatterAround(source, s.Amplitude());
    // Size and velocity are not set here and keep their earlier values.
    Reborn(p, s.LifeTimeParticules, 1.0f, t);
}

Vector3 ArcPosition(const Particle& p, f32 t, const ParticleParameters& s)
{
    const f32 f = AGE_RATE * (t - p.birth);
    // This is y times (f - 1), so gravity has no effect at f = 1, an age of 0.25. With y, Gravity
    // and AmplitudeY all 1 the height is -1 at birth, 1 at f = 1, 1 again at f = 2 and -1 at f =
    // 3.
    const f32 rise = f * p.position.y - p.position.y;
    return Vector3(s.AmplitudeX * p.position.x * f, s.AmplitudeY * (f * p.position.y - s.Gravity * rise * rise),
                   s.AmplitudeZ * p.position.z * f);
}

void RebirthNearSource(Particle& p, const Vector3& source, const ParticleParameters& s, f32 t)
{
    p.position = ScatterAround(source, Vector3(NEAR_SOURCE, NEAR_SOURCE, NEAR_SOURCE));
    p.velocity = s.Sens();
    p.size = 1.0f + UnitRandom();
    Reborn(p, s.LifeTimeParticules, 1.0f, t);
}

u32 SpriteColour(CRenderDevice* device, i32 alphaType, u32 blended, f32 m)
{
    if (alphaType == 0)
        return blended;
    if (alphaType == 1) {
        // The material is device state, so the sprite has to be drawn before a call for the next
        // one replaces it.
        SetGreyMaterial(device, m);
        return WHITE_NO_ALPHA;
    }
    return 0;
}

namespace {

// The cone's launch velocity; its upward speed is cos b times share() times
// upwardScale, the share drawn after the heading and the tilt.
template <class Share>
Vector3 ConeVelocity(const BounceSpread& spread, f32 upwardScale, Share share)
{
    const f32 a = ClosedUnitRandom() * TWO_PI;
    // A tilt of 0 goes straight up; at the widest, pi/4, sine and cosine are both about 0.707.
    const f32 b = ClosedUnitRandom() * QUARTER_PI;
    const f32 sinB = std::sin(b);
    Vector3 velocity(spread.amplitudeX * std::cos(a) * sinB, std::cos(b) * upwardScale, spread.amplitudeZ * std::sin(a) * sinB);
    velocity.y = share() * velocity.y;
    return velocity;
}

} // namespace

void FlyBounceParticle(BounceParticle& p, f32 gravity, f32 t)
{
    // The flight counts from the last launch or bounce, the fade from emissionTime, so a bounce
    // does not lengthen the life.
    const f32 flight = t - p.flightStart;
    const f32 g = p.bounced ? gravity * BOUNCED_GRAVITY : gravity;
    // A life of 0 would divide by zero: such a particle counts as faded.
    p.fade = p.life == 0.0f ? 0.0f : 1.0f - (t - p.emissionTime) / p.life;
    // The negated test turns a NaN into 0 as well.
    if (!(p.fade > 0.0f))
        p.fade = 0.0f;
    p.position.x = p.start.x + p.launchVelocity.x * flight;
    p.position.y = p.start.y + p.launchVelocity.y * flight + 0.5f * g * flight * flight;
    p.position.z = p.start.z + p.launchVelocity.z * flight;
}

void BounceOffFloor(BounceParticle& p, const BounceSpread& spread, f32 t)
{
    // Read before the flag is set below, so that the first contact still takes FIRST_BOUNCE.
    const f32 factor = p.bounced ? LATER_BOUNCE : FIRST_BOUNCE;
    // The heading is drawn anew, not reflected, and the source's push is not added again. At fade
    // 0.5, velocity 10, a draw of 1 and no tilt, the first bounce rises at 0.9 * 0.5 * 10 = 4.5.
    p.launchVelocity = ConeVelocity(spread, factor, [&] { return ClosedUnitRandom() * p.fade * spread.velocity; });
    p.bounced = 1;
    p.start = p.position;
    p.flightStart = t;
}

void LaunchBounceParticle(BounceParticle& p, const Vector3& source, const BounceSpread& spread, const Vector3& push,
                          f32 lifeSpan, f32 t)
{
    p.bounced = 0;
    p.start = source;
    p.launchVelocity = ConeVelocity(spread, 1.0f, [&] { return ClosedUnitRandom() * spread.velocity; });
    p.launchVelocity.x += push.x;
    p.launchVelocity.z += push.z;
    p.position = p.start;
    p.fade = 1.0f;
    p.flightStart = t;
    p.emissionTime = t;
    p.life = lifeSpan - UnitRandom() * lifeSpan * 0.5f;
}

void TouchFloor(BounceParticle& p, f32 floor, const BounceSpread& spread, const BounceLaunch& launch, f32 t)
{
    // A particle exactly at the floor has not touched it.
    if (!(p.position.y < floor))
        return;
    // A particle that faded before its first contact still bounces once, with an upward speed of 0
    // as its fade is 0; the next time it is found below the floor it is launched from the source.
    if (!p.bounced || p.fade > 0.0f)
        BounceOffFloor(p, spread, t);
    else
        LaunchBounceParticle(p, launch.source, spread, launch.push, launch.lifeSpan, t);
}

void DrawBounceSprites(CRenderDevice* device, const Vertex stored[4], std::span<BounceParticle> particles,
                       const ParticleParameters& params, i32 alphaType, const BounceLaunch& launch, f32 t)
{
    for (BounceParticle& q : particles) {
        FlyBounceParticle(q, params.Gravity, t);
        const f32 level = q.fade * params.MaxIntensity;
        // The one level serves both rules: as alpha in units of 255 for AlphaType 0, and as the
        // material's grey for AlphaType 1.
        const u32 colour = SpriteColour(device, alphaType, WithAlpha(WHITE_NO_ALPHA, level), level);
        Vertex corners[4];
        FacingSprite(stored, SizeShape(params.XScale, params.YScale), device->view, q.position, colour, corners);
        TouchFloor(q, params.Radius, params.Spread(), launch, t);
        device->Draw(PRIM_TRIANGLESTRIP, corners, 4);
    }
}
