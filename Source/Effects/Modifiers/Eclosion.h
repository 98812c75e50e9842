#pragma once
// "Eclosion": after the model is drawn, a burst of light blooming out of one
// of its meshes: nine spinning, breathing camera-facing flares, a centre
// glow, a tall beam and 120 sparks that fly out in a cone, fall, bounce on the
// floor at the mesh's starting height and fade. The envelope is eased (it dips
// slightly below zero near its dark ends, and what is drawn follows it there).
// "Effect" 0 is the narrow burst, 1 the wide one.
//
// Sparks start a third into the rise; after the stable end a spark that has
// faded out below the floor stays out. A mesh not found is only logged: the
// burst then opens at the model's origin (5 below it for the narrow burst).
#include "Effects/Common/ParticleLaws.h"
#include "Foundation/Math.h"
#include "Render/DeviceOwner.h"
#include "Script/Modifier.h"

#include <string>
#include <vector>

class CMesh;

struct EclosionFlare {
    f32             spin = 0.0f;                 // radians per second
    f32             sizeJitter = 0.0f;
};

class CEclosion : public CEnvelopeModifier {
public:
                    CEclosion(CRenderDevice* device, CMDLScene* model);
                    ~CEclosion() override;

    void            Init() override;
    void            Release() override;
    const char*     GetTypeName() override { return "Eclosion"; }
    void            AfterRising() override;
    void            AfterFalling() override;
    void            AfterStable() override;

    void            OnEffectChanged();

    static constexpr i32 FLARE_COUNT = 9;
    static constexpr i32 SPARK_COUNT = 120;

    struct Burst;                                // what sets the two variants apart

private:
    using Routine = void (CEclosion::*)();

    void            RenderNarrowBurst();         // "Effect" 0
    void            RenderWideBurst();           // "Effect" 1
    void            RenderBurst(const Burst& burst);
    void            DrawFlares(const Burst& burst, const Vector3& at);
    void            DrawCentre(const Burst& burst, const Vector3& at);
    void            DrawBeam(const Burst& burst, const Vector3& at);
    void            DrawSparks(const Burst& burst, const Vector3& at);
    void            SetColour(Vertex corners[4], f32 level);   // material or alpha by "AlphaType"
    ParticleParameters SparkLaws() const;

    Routine         routine = &CEclosion::RenderNarrowBurst;
    f32             SensX = 0.0f, SensY = 1.0f, SensZ = 0.0f;   // read by nothing
    f32             AmplitudeX = 30.0f;          // horizontal spread of the launch
    f32             AmplitudeY = 30.0f;          // read by nothing
    f32             AmplitudeZ = 30.0f;
    f32             MaxIntensity = 1.0f;         // scripts always give it
    i32             AlphaType = 0;
    i32             flareCount = 0;
    i32             Effect = 0;
    Vertex          quad[4];                     // flare, centre and beam template
    CTextureOwner   texture;
    std::string     AlphaTexture;
    std::string     Texture;
    std::string     ObjetName;
    CMesh*          mesh = nullptr;
    f32             sparkSizeX = 10.0f;
    f32             sparkSizeY = 10.0f;
    f32             sparkLifetime = 3.0f;
    f32             gravity = -30.0f;            // units per second squared
    f32             floorHeight = 0.0f;          // the mesh's height at frame 0
    f32             Velocity = 40.0f;            // vertical launch speed scale
    i32             sparkCount = 0;
    std::vector<EclosionFlare> flares;
    std::vector<BounceParticle> sparks;          // those out for good after the stable end are dropped
};
