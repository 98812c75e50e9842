/*
 * Simulates one stream of particles and draws it as glowing billboards. The constructor gives the
 * particles differing births, lives and directions. Each Draw calls Update, which works out
 * positions directly from age, and then has the device test the resulting points; particles with a
 * zero result are skipped. The particles, points and visible arrays are sized together and share
 * one index.
 */
#include "Scene/ParticleEmitter.h"

#include "Foundation/Random.h"
#include "Render/RenderDevice.h"
#include "Scene/HaloPass.h"

#include <algorithm>

namespace {

// A spread of -5.0 to 4.9 in steps of 0.1.
f32 Spread()
{
    return f32((Rand() % 100) * 0.1 - 5.0);
}

// The spreads are drawn a, b, c and added as (c, b, a).
Vector3 SpreadVector()
{
    const f32 a = Spread(), b = Spread(), c = Spread();
    return Vector3(c, b, a);
}

Vector3 Add(const Vector3& a, const Vector3& b)
{
    return Vector3(a.x + b.x, a.y + b.y, a.z + b.z);
}

Vector3 Scaled(const Vector3& v, f32 s)
{
    return Vector3(v.x * s, v.y * s, v.z * s);
}

constexpr f32 TIME_SCALE = 4.0f;         // particle time units per second
constexpr f32 BILLBOARD_SCALE = 75.0f;   // the quad's 0.2 becomes 15 units

}  // namespace

CParticleEmitter::CParticleEmitter(CRenderDevice* device, const Vector3& source, const Vector3& destination, i32 count,
                                   CTexture* texture)
    : source(source), destination(destination), device(device), texture(device, texture)
{
    MakeParticleQuad(quad);
    // A negative count becomes 0 before the cast, since -1 as a size_t would ask for an enormous
    // array.
    const size_t n = size_t(std::max(count, 0));
    particles.resize(n);
    points.assign(n, TLVertex{});
    visible.assign(n, 0);
    const Vector3 heading(destination.x - source.x, destination.y - source.y, destination.z - source.z);
    for (Scene::Particle& particle : particles) {
        particle.start = source;
        particle.velocity = Add(heading, SpreadVector());
        // Births lie 0.1 to 10.0 seconds before clock zero, so the particles have different ages
        // from the start instead of leaving as one burst.
        particle.birthTime = f32((Rand() % 100) * 0.1 - 10.0);
        particle.life = f32((Rand() % 50) * 0.1 + 5.0);
    }
}

CParticleEmitter::~CParticleEmitter() = default;

void CParticleEmitter::Update()
{
    const f64 now = GetTime();
    for (size_t i = 0; i < particles.size(); ++i) {
        Scene::Particle& particle = particles[i];
        const f32 age = f32(now - particle.birthTime);
        // Positions come from the total age, not from the previous frame, so the frame rate does
        // not alter the path. At age 0.5, s is 2: the particle has moved by twice its velocity
        // and, with the default gravity, fallen by 5 * 4 * 0.5 = 10 units.
        const f32 s = age * TIME_SCALE;
        particle.position = Add(particle.start, Scaled(particle.velocity, s));
        particle.position = Add(particle.position, Scaled(gravity, s * s * gravityScale));
        // The rebirth takes effect in the next Update, as this frame's position is already
        // computed. The integer division gives whole lives of 5 to 9 seconds: a remainder of 37
        // gives 8.
        if (particle.life < age) {
            particle.life = f32(5 + (Rand() % 50) / 10);
            particle.velocity = Add(particle.velocity, SpreadVector());
            particle.birthTime = f32(GetTime());
        }
        points[i].sx = particle.position.x;
        points[i].sy = particle.position.y;
        points[i].sz = particle.position.z;
        // The old age against the new life runs past 1 at a rebirth: no
        // negative brightness, which would draw white.
        particle.brightness = std::max(0.0f, 1.0f - age / particle.life);
    }
}

void CParticleEmitter::Draw()
{
    device->SetLighting(false);
    device->SetZWriteEnable(false);
    device->SetAlphaOp(0, ALPHAOP_SELECTARG1);
    device->SetAlphaArg1(0, ALPHAARG_TEXTURE);
    device->SetSrcBlend(BLEND_ONE);
    device->SetDestBlend(BLEND_ONE);
    device->SetCullMode(CULL_NONE);
    device->SetWorld(Matrix4::Identity());

    // Must precede the visibility test, which reads the points filled here.
    Update();
    device->ArePointsVisible(points.data(), visible.data(), i32(particles.size()));

    SetGlowStates(device);
    // Set again after the shared glow states, so the quads show from both sides whatever those
    // states choose.
    device->SetCullMode(CULL_NONE);
    for (size_t i = 0; i < particles.size(); ++i) {
        if (!visible[i])
            continue;
        Vertex billboard[4];
        PlaceBillboard(billboard, quad, device->view, BILLBOARD_SCALE, particles[i].position,
                       GreyColour(particles[i].brightness));
        device->SetTexture(0, texture.Get());
        device->Draw(PRIM_TRIANGLESTRIP, billboard, 4);
    }

    device->SetAlphaBlendEnable(false);
    device->SetZEnable(true);
    device->SetCullMode(CULL_CW);
    device->SetZWriteEnable(true);
}
