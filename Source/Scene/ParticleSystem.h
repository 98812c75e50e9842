#pragma once
// The particle emitters of one scene, one per source/destination light pair.
#include "Foundation/Math.h"
#include "Foundation/TimeBase.h"
#include "Foundation/Types.h"
#include "Scene/ParticleEmitter.h"

#include <memory>
#include <vector>

class CRenderDevice;
class CTexture;

class CParticleSystem : public CTimedObject {
public:
    explicit        CParticleSystem(CRenderDevice* device);
                    ~CParticleSystem() override;

    // The points are copied; the emitter takes the texture.
    void            AddEmitter(const Vector3* source, const Vector3* destination, i32 count, CTexture* texture);
    void            DrawAll();           // in creation order

    std::vector<std::unique_ptr<CParticleEmitter>> emitters;
    CRenderDevice*  device;
};
