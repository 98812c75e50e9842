#pragma once
// A stream of particles sent from a source light towards a destination light,
// falling under gravity and reborn for ever on the engine clock; drawn as
// additive camera-facing quads where the device finds them visible.
#include "Foundation/Math.h"
#include "Foundation/TimeBase.h"
#include "Foundation/Types.h"
#include "Render/DeviceOwner.h"
#include "Render/RenderTypes.h"

#include <vector>

class CRenderDevice;
class CTexture;

// In a namespace of its own: the effects have a particle type of their own.
namespace Scene {

struct Particle {
    Vector3         start;               // the emitter's source; never changes
    Vector3         velocity;            // units per time unit (4 per second)
    Vector3         position;
    f32             birthTime = 0;       // engine seconds of the last (re)birth
    f32             life = 0;            // seconds until rebirth
    f32             brightness = 0;      // 1 at birth, 0 at the end of the life; never below 0
};

}  // namespace Scene

class CParticleEmitter : public CTimedObject {
public:
    // count particles with the engine's own Rand; takes the texture.
                    CParticleEmitter(CRenderDevice* device, const Vector3& source, const Vector3& destination,
                                     i32 count, CTexture* texture);
                    ~CParticleEmitter() override;

    virtual void    Update();            // moves, ages and rebirths; fills the point buffer
    void            Draw();

    std::vector<Scene::Particle> particles;
    Vector3         source;
    Vector3         destination;
    CRenderDevice*  device;
    CTextureOwner   texture;
    f32             gravityScale = 0.5f;
    Vector3         gravity = Vector3(0, -5.0f, 0);
    Vertex          quad[4];             // the billboard, texture mirrored against the halo's
    std::vector<TLVertex> points;        // one per particle, for the visibility test
    std::vector<u32> visible;            // one result per particle
};
