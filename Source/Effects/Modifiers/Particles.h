#pragma once
// "Particles": after the model is drawn, "NBParticle" camera-facing sprites
// (or points) around the animated position of the mesh "ObjetName", on the
// modifier's own clock. "Effect" picks how they move: 0 drift along Sens
// with a growing wobble, 1 burst, 2 jitter, 3 bounce on a floor with Sens
// pushing each launch, 4 arcs from the world origin, 5 and 6 bounce, 7 fixed
// sprites, 8 the same places as points. A mesh "TargetObjectName" steers
// them towards itself and raises the floor by its height.
//
// Nothing is drawn or moved while the source mesh is out of view, unless
// "ForceVisible". The records are made by Init for the count "NBParticle"
// has then: a later count draws at most those, a negative one none. An
// "Effect" changed later to a bouncing routine makes the bounce records then,
// launched from the source at that moment.
#include "Effects/Common/ParticleLaws.h"
#include "Render/DeviceOwner.h"
#include "Script/Modifier.h"

#include <string>
#include <vector>

class CMesh;

class CParticles : public CModifier {
public:
                    CParticles(CRenderDevice* device, CMDLScene* model);
                    ~CParticles() override;

    void            Init() override;
    void            Release() override;
    const char*     GetTypeName() override { return "Particles"; }
    void            AfterDraw() override;

    static constexpr f32 FRAMES_PER_SECOND = 30.0f;

private:
    using Routine = void (CParticles::*)();

    void            OnEffectChanged();
    bool            Bounces() const;             // the routine moves bounce records
    Vector3         BouncePush() const;          // routine 3 pushes every launch by Sens
    void            SetUpParticle(size_t i, const Vector3& src);
    void            MakeBounceParticles(f32 t);
    void            SetSpriteStates();
    Vector3         SourcePosition() const;      // at the modifier's own frame
    // Drift steers Sens a tenth of the way to the target, the other moving
    // routines along its direction.
    enum class Steering { TenthOfTheWay, Direction };
    // Every moving routine's first steps: the source where the clock puts
    // it, Sens steered when there is a target, the picture bound.
    Vector3         StartFrame(Steering steering);
    u32             Colour(f32 level, f32 m);    // the colour rule; sets the material of AlphaType 1
    CornerShape     SpunAndSized(const Particle& p, f32 t) const;   // burst and arc

    void            RenderDrift();               // 0
    void            RenderBurst();               // 1
    void            RenderJitter();              // 2
    void            RenderBounceDrift();         // 3
    void            RenderArc();                 // 4
    void            RenderBounce();              // 5 and 6
    void            RenderStaticSprites();       // 7
    void            RenderPoints();              // 8
    void            MoveBounceParticles();

    Routine         EffectRoutine = &CParticles::RenderDrift;
    std::vector<Vertex> points;                  // RenderPoints' list, one per particle
    std::vector<Particle> particles;             // made by Init
    std::vector<BounceParticle> bounceParticles; // for routines 3, 5 and 6
    bool            initialised = false;         // Init has run and Release not yet
    ParticleParameters params;                   // "AmplitudeX" ... "Radius"
    i32             NBParticle = 1;
    i32             Effect = 0;
    i32             AlphaType = 0;
    i32             RenderType = 0;              // 1: blend ONE / INVSRCALPHA
    Vertex          quad[4];                     // XScale and YScale baked in by Init
    CTextureOwner   texture;
    std::string     AlphaTexture;
    std::string     Texture;
    std::string     ObjetName;
    std::string     TargetObjectName;
    CMesh*          sourceMesh = nullptr;        // found by Init
    CMesh*          targetMesh = nullptr;        // none without a target
    u8              ForceVisible = 0;
};
