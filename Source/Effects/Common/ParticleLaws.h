#pragma once
// What the particle effects share: the two particle records, the sprite
// built from stored corners (shaped, turned to face the camera, placed), the
// shapes that spin, jitter and size it, the law of bouncing particles, and
// the colour rule. Each routine's own constants (spin rates, how often a
// scale applies, level factors) stay with the routine. Every level goes to an
// integer through TruncI32 (Levels.h).
#include "Foundation/Math.h"
#include "Foundation/Types.h"
#include "Render/RenderDevice.h"

#include <algorithm>
#include <span>
#include <vector>

class CParameterHolder;

// One particle of the sprite routines.
struct Particle {
    Vector3         position;        // what it means is the routine's
    Vector3         velocity;
    f32             spin = 0.0f;     // turning rate factor, -0.5..0.5
    f32             size = 0.0f;     // 1..2
    f32             birth = 0.0f;    // local time its life began (may lie ahead)
    f32             life = 0.0f;     // seconds
    f32             fade = 0.0f;     // brightness factor, nominally 0..1
};

// One particle that flies, bounces on a floor and is launched again.
struct BounceParticle {
    u8              bounced = 0;     // 1 after its first contact with the floor
    Vector3         position;
    Vector3         start;           // where the current flight began
    Vector3         launchVelocity;
    f32             flightStart = 0.0f;
    f32             life = 0.0f;     // seconds from the launch until it has faded
    f32             emissionTime = 0.0f;   // last launch from the source
    f32             fade = 0.0f;     // 1 at the launch, falling to 0
};

constexpr f32 TWO_PI = 6.2831855f;
constexpr f32 QUARTER_PI = 0.78539819f;

// The particles' sprite: corners at +-1 in strip order, white, the picture
// mirrored left to right (u 0.002 at x = +1) and inset from its edges.
void    MakeSpriteQuad(Vertex quad[4]);

// A linear map of a sprite's corners in its own axes: rows, applied to a
// corner as a column vector. a * b applies b first.
struct CornerShape {
    f32             m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

    Vector3         Apply(const Vector3& c) const;
};

CornerShape operator*(const CornerShape& a, const CornerShape& b);

// A turn about z by angle: x' = c x + s y, y' = -s x + c y.
CornerShape SpinShape(f32 angle);
// The jitter turn Rz(aboutZ) * Rx(aboutX) * Ry(aboutY): Ry acts first.
CornerShape JitterShape(f32 aboutZ, f32 aboutX, f32 aboutY);
// x times sx, y times sy.
CornerShape SizeShape(f32 sx, f32 sy);

// The billboard: copies of the four stored corners, each shaped, turned to
// face the camera of view (its upper 3 x 3 transposed) and placed at `at`,
// with the colour; normals and texture coordinates stay the stored ones.
void    FacingSprite(const Vertex stored[4], const CornerShape& shape, const Matrix4& view, const Vector3& at,
                     u32 colour, Vertex out[4]);
// The same in the world's own axes, without the camera turn.
void    PlacedSprite(const Vertex stored[4], const CornerShape& shape, const Vector3& at, u32 colour, Vertex out[4]);

// The colour rule of a sprite by "AlphaType": 0 gives blended (the kind's
// colour with its alpha); 1 sets the grey material m and gives white without
// alpha; any other value gives black with alpha 0 and sets no material.
u32     SpriteColour(CRenderDevice* device, i32 alphaType, u32 blended, f32 m);

// The bounce law. A launch goes up into a cone: heading a := 2 pi w, tilt
// b := pi/4 w from +y (w a closed unit random each), horizontal speed
// (AmplitudeX cos a sin b, AmplitudeZ sin a sin b), upward speed cos b times
// a random share of Velocity. Gravity acts along y (negative pulls down), 1.2
// times as strong after the first contact. At a contact the upward speed is
// also times the fade and 0.9 the first time, 0.8 after.
struct BounceSpread {
    f32             amplitudeX = 0.0f;
    f32             amplitudeZ = 0.0f;
    f32             velocity = 0.0f;
};

constexpr f32 BOUNCED_GRAVITY = 1.2f;
constexpr f32 FIRST_BOUNCE = 0.9f;
constexpr f32 LATER_BOUNCE = 0.8f;

// Where the current flight puts it at time t: position from start, launch
// velocity and gravity; fade 1 - (t - emission) / life, held at 0, and 0 for
// a life of 0.
void    FlyBounceParticle(BounceParticle& p, f32 gravity, f32 t);
// A new flight from where it is, at time t.
void    BounceOffFloor(BounceParticle& p, const BounceSpread& spread, f32 t);
// A launch from source at time t: bounced 0, fade 1, push added to the
// launch velocity's x and z, life lifeSpan - u lifeSpan / 2.
void    LaunchBounceParticle(BounceParticle& p, const Vector3& source, const BounceSpread& spread,
                             const Vector3& push, f32 lifeSpan, f32 t);

// One frame's floor test after the flight: below floor it bounces, or, once
// faded after a contact, is launched again from source.
struct BounceLaunch {
    Vector3         source;
    Vector3         push;            // x and z added to a launch from the source
    f32             lifeSpan = 0.0f;
};
void    TouchFloor(BounceParticle& p, f32 floor, const BounceSpread& spread, const BounceLaunch& launch, f32 t);

// The script values both particle effects declare, in their order, with
// their defaults; each routine reads them every frame.
struct ParticleParameters {
    f32             AmplitudeX = 0.0f, AmplitudeY = 0.0f, AmplitudeZ = 0.0f;   // spreads, wobbles, launches
    f32             MaxIntensity = 255.0f;   // its scale differs by routine
    f32             SensX = 0.0f, SensY = 0.0f, SensZ = 0.0f;   // drift direction, turn angles
    f32             LifeTimeParticules = 1.0f;   // seconds
    f32             Gravity = 1.0f;          // along +y; bends the arcs
    f32             XScale = 1.0f, YScale = 1.0f;   // baked into the sprite by Init, read again by routines
    f32             Velocity = 10.0f;        // launch speed of the bouncing routines
    f32             Radius = 0.03f;          // floor height (and the kind's own use)

    Vector3         Sens() const { return Vector3(SensX, SensY, SensZ); }
    Vector3         Amplitude() const { return Vector3(AmplitudeX, AmplitudeY, AmplitudeZ); }
    BounceSpread    Spread() const { return BounceSpread{AmplitudeX, AmplitudeZ, Velocity}; }
};

// "AmplitudeX" ... "Radius".
void    DeclareParticleParameters(CParameterHolder& holder, ParticleParameters& parameters);

// The laws of the sprite particles that both effects move alike. A
// particle's age is t - birth; it is reborn once its age reaches its life.
constexpr f32 AGE_RATE = 4.0f;       // position units per second of age

// centre + (u - 0.5) extent on each axis, drawn x, y, z in turn.
Vector3 ScatterAround(const Vector3& centre, const Vector3& extent);
// The age at t; fade := (life - age) / life while the life lasts, else 0.
f32     AgeParticle(Particle& p, f32 t);
// The first life Init gives: fade 0.8..1, birth u life - u, so the births
// spread over (-1, life).
void    SpreadFirstLife(Particle& p, f32 life);
// Drift: from its birth place along Sens at AGE_RATE, with a wobble of the
// amplitudes that grows by half of them per second of age; particle index i
// sets its phase.
Vector3 DriftPosition(const Particle& p, f32 t, u32 i, const ParticleParameters& s);
// Reborn at the source's height, scattered in x by AmplitudeX and in z by
// AmplitudeY, with a life of lifeSpan / 2 to lifeSpan.
void    RebirthDrift(Particle& p, const Vector3& source, const ParticleParameters& s, f32 t);
// The rest of a rebirth whose place and velocity the routine has set: size
// 1..2, a life of lifeSpan / 2 to lifeSpan, fade 0.8..1, born at t.
void    RebirthSpreadLife(Particle& p, f32 lifeSpan, f32 t);
// Jitter: shaken by up to +-0.15 along each axis (z, y, x drawn in turn), and
// a turn of up to +-0.15 radians about z, x and y around the Sens angles.
Vector3 ShakenPosition(const Particle& p);
CornerShape ShakenTurn(const ParticleParameters& s);
// Reborn in the amplitudes' box around the source, for a whole lifeSpan.
void    RebirthInBox(Particle& p, const Vector3& source, const ParticleParameters& s, f32 t);
// Arc: the stored position taken as a direction from the world origin, out
// along it at AGE_RATE times the amplitudes, y on a parabola that gravity
// bends.
Vector3 ArcPosition(const Particle& p, f32 t, const ParticleParameters& s);
// Reborn within +-NEAR_SOURCE / 2 of the source, for a whole lifeSpan.
constexpr f32 NEAR_SOURCE = 0.1f;
void    RebirthNearSource(Particle& p, const Vector3& source, const ParticleParameters& s, f32 t);

// The records a count draws: at most the made ones, none for a negative
// count (a count changed after Init does not resize the records).
template <class Record>
std::span<Record> DrawnRecords(std::vector<Record>& made, i32 count)
{
    return std::span<Record>(made.data(), std::min(made.size(), size_t(std::max(count, 0))));
}

// One particle's sprite in a routine's frame.
struct SpriteFrame {
    Vector3         at;              // where it is drawn
    CornerShape     shape;
    u32             colour = 0;
    bool            facesCamera = true;
};

// The frame of a sprite routine over Particle records, in index order: the
// particle is aged (its fade set), frame(p, i) builds its sprite, rebirth(p)
// renews it once its age has reached its life, and the sprite is drawn, so
// the frame of a rebirth still shows it where its old life ended. With
// skipFaded a particle whose fade is 0 or less is neither moved nor drawn.
template <class Frame, class Rebirth>
void DrawParticleSprites(CRenderDevice* device, const Vertex stored[4], std::span<Particle> particles, f32 t,
                         Frame frame, Rebirth rebirth, bool skipFaded = false)
{
    for (u32 i = 0; i < particles.size(); ++i) {
        Particle& p = particles[i];
        if (skipFaded && !(p.fade > 0.0f))
            continue;
        const f32 age = AgeParticle(p, t);
        const SpriteFrame sprite = frame(p, i);
        Vertex corners[4];
        if (sprite.facesCamera)
            FacingSprite(stored, sprite.shape, device->view, sprite.at, sprite.colour, corners);
        else
            PlacedSprite(stored, sprite.shape, sprite.at, sprite.colour, corners);
        if (age >= p.life)
            rebirth(p);
        device->Draw(PRIM_TRIANGLESTRIP, corners, 4);
    }
}

// The frame of the bouncing routines: each particle flies, is drawn at
// XScale by YScale more (on the baked sprite) with the level fade x
// MaxIntensity by the colour rule, and meets the floor at Radius; the sprite
// shows it where it was before a bounce or a launch in the same frame.
void    DrawBounceSprites(CRenderDevice* device, const Vertex stored[4], std::span<BounceParticle> particles,
                          const ParticleParameters& params, i32 alphaType, const BounceLaunch& launch, f32 t);
