/*
 * Owns the emitters of a scene and draws them in turn; each one advances itself while drawing, so
 * no separate update call is needed.
 */
#include "Scene/ParticleSystem.h"

CParticleSystem::CParticleSystem(CRenderDevice* device) : device(device)
{
}

CParticleSystem::~CParticleSystem() = default;

void CParticleSystem::AddEmitter(const Vector3* source, const Vector3* destination, i32 count, CTexture* texture)
{
    emitters.push_back(std::make_unique<CParticleEmitter>(device, *source, *destination, count, texture));
}

void CParticleSystem::DrawAll()
{
    for (const auto& emitter : emitters)
        emitter->Draw();
}
