#pragma once
// "ParticlesLayer": "NBParticle" small textured quads in a space of the
// layer's own, seen from (0, 0, 2) towards the origin. Each particle lives,
// fades and is born again on its own clock; "Effect" picks how they move:
// 0 drift along Sens with a growing sway, 1 a ring around the source pushed
// outward, 2 a shaking box, 3 bouncing on a floor with Sens pushing each
// launch, 4 arcs out from the origin, 5 and 6 bouncing without the push.
// Routines 0 to 2 follow the envelope; the others do not.
//
// The records are made by Init for the count "NBParticle" has then: a later
// count draws at most those, a negative one none. An "Effect" changed later
// to a bouncing routine makes the bounce records then, launched from the
// source at that moment.
#include "Effects/Common/ParticleLaws.h"
#include "Render/DeviceOwner.h"
#include "Script/Layer.h"

#include <string>
#include <vector>

class CParticlesLayer : public CEnvelopeLayer {
public:
                    CParticlesLayer(CRenderDevice* device, const LayerOperations* childOperations);
                    ~CParticlesLayer() override;

    void            Init() override;
    void            Release() override;

private:
    using Routine = void (CParticlesLayer::*)();

    void            PhaseRender() override;
    void            BeginRender();
    void            EndRender();
    void            OnEffectChanged();
    void            SetUpParticle(size_t i);
    void            MakeBounceParticles(f32 t);
    bool            Bounces() const;             // the routine moves bounce records
    Vector3         BouncePush() const;          // routine 3 pushes every launch by Sens
    Vector3         Source() const;
    u32             FadingColour(const Particle& p);   // routines 0 to 2
    CornerShape     SpunAndSized(const Particle& p, f32 angle) const;   // spin x angle, then size

    void            RenderDrift();               // 0
    void            RenderRing();                // 1
    void            RenderJitter();              // 2
    void            RenderBounceDrift();         // 3
    void            RenderArc();                 // 4
    void            RenderBounce();              // 5 and 6
    void            MoveBounceParticles();

    Routine         EffectRoutine = &CParticlesLayer::RenderDrift;
    std::vector<Particle> particles;             // made by Init
    std::vector<BounceParticle> bounceParticles; // for routines 3, 5 and 6
    bool            initialised = false;         // Init has run and Release not yet
    ParticleParameters params;                   // "AmplitudeX" ... "Radius"
    i32             NBParticle = 1;
    i32             Effect = 0;
    i32             AlphaType = 0;
    Vertex          quad[4];                     // XScale and YScale baked in by Init
    CTextureOwner   texture;
    std::string     AlphaTexture;
    std::string     Texture;
    Vector4         SourceParticle;              // x, y, z: the emission point
};
