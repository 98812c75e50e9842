/*
 * Draws a burst of flares, a centre glow, a beam and bouncing sparks at a mesh's animated
 * position. The envelope callbacks reshape envelopeIntensity in place and call the routine chosen
 * by Effect, which passes one of two constant tables to RenderBurst. That sets the blend and depth
 * states, draws the parts in a fixed order and resets the states. The flares, centre and beam take
 * their size from envelopeIntensity, while the sparks keep their own state from frame to frame and
 * are filled by Init.
 */
#include "Effects/Modifiers/Eclosion.h"

#include "Effects/Common/Levels.h"
#include "Effects/Common/Pictures.h"
#include "Effects/Common/Quad.h"
#include "Effects/Common/RandomForms.h"
#include "Effects/Common/RenderStates.h"
#include "Effects/Common/Routines.h"
#include "Foundation/Log.h"
#include "Render/RenderDevice.h"
#include "Scene/MDLScene.h"
#include "Scene/Mesh.h"
#include "Script/ModifiersFactory.h"

#include <cmath>
#include <iterator>
#include <vector>

namespace {

TModifierRegistration<CEclosion> registration("Eclosion");

constexpr f32 FRAMES_PER_SECOND = 30.0f;
constexpr f32 TEMPLATE_HALF = 100.0f;

} // namespace

// What sets the narrow burst (Effect 0) and the wide one (Effect 1) apart.
struct CEclosion::Burst {
    f32     drop;               // taken off the mesh's height
    bool    depthTested;        // z test on with the blend states, not off for the flares
    f32     jitterScale;        // of a flare's size jitter
    f32     jitterGrowth;       // the jitter's share of the width, times the intensity
    f32     flareScale;
    f32     flareLit;           // the flare's level: flicker x MaxIntensity x this
    f32     flareAlpha;         // likewise without the lit material
    bool    flatCentre;         // two quads in the x-z plane, else one upright
    bool    depthTestBeam;      // z test switched on before the beam
    f32     beamWidth;
    f32     beamHeight;
    f32     sparkHalf;          // corner of the spark sprite before its size
};

namespace {

// The two flare levels serve different scales: here 153 is 0.6 of 255, the alpha counterpart of
// the lit material's 0.6.
constexpr CEclosion::Burst NARROW = {5.0f, false, 0.1f, 1.0f, 0.8f, 0.6f, 153.0f, false, true, 0.1f, 15.0f, 0.1f};
constexpr CEclosion::Burst WIDE = {0.0f, true, 1.0f, 10.0f, 1.0f, 1.0f, 1.0f, true, false, 3.0f, 10.0f, 1.0f};

} // namespace

CEclosion::CEclosion(CRenderDevice* device, CMDLScene* model) : CEnvelopeModifier(device, model)
{
    MakeSpriteQuad(quad);
    // The placement is baked into the template once; the draw methods copy it and scale the copy,
    // so quad itself must stay unchanged after this.
    BakePlacement(quad, TEMPLATE_HALF, 0.0f, TEMPLATE_HALF, 0.0f);
    AddIntParameter("Effect", &Effect, [this] { OnEffectChanged(); });
    AddIntParameter("AlphaType", &AlphaType);
    AddStringParameter("AlphaTexture", &AlphaTexture);
    AddStringParameter("Texture", &Texture);
    AddStringParameter("ObjetName", &ObjetName);
    AddFloatParameter("AmplitudeX", &AmplitudeX);
    AddFloatParameter("AmplitudeY", &AmplitudeY);
    AddFloatParameter("AmplitudeZ", &AmplitudeZ);
    AddFloatParameter("MaxIntensity", &MaxIntensity);
    AddFloatParameter("SensX", &SensX);
    AddFloatParameter("SensY", &SensY);
    AddFloatParameter("SensZ", &SensZ);
    AddFloatParameter("Velocity", &Velocity);
}

CEclosion::~CEclosion() = default;

void CEclosion::OnEffectChanged()
{
    static const Routine routines[] = {&CEclosion::RenderNarrowBurst, &CEclosion::RenderWideBurst};
    // The choice is stored as a member pointer, so the three envelope callbacks need no test of
    // Effect.
    routine = PickRoutine(routines, std::size(routines), Effect, routine);
}

void CEclosion::Init()
{
    CEnvelopeModifier::Init();
    Vector3 origin;
    mesh = model->FindMesh(ObjetName.c_str());
    if (mesh)
        origin = mesh->GetPosition(0.0f);
    else
        Log("Could not find %s", ObjetName.c_str());
    texture = LoadPicture(device, Texture, AlphaTexture);

    flareCount = FLARE_COUNT;
    flares.assign(size_t(flareCount), EclosionFlare());
    for (EclosionFlare& flare : flares) {
        // A Flicker of 0.5 gives a jitter of 0.0045 and no spin; lower values spin the flare the
        // other way.
        flare.sizeJitter = (Flicker() * 0.5f + 0.2f) * 0.01f;
        flare.spin = (Flicker() - 0.5f) * 2.0f;
    }

    // The floor is fixed here from frame 0 and does not follow the mesh when it later moves.
    // Without a mesh it comes from the default origin.
    floorHeight = origin.y;
    sparkSizeX = sparkSizeY = 10.0f;
    sparkCount = SPARK_COUNT;
    gravity = -30.0f;
    sparkLifetime = 3.0f;
    sparks.assign(size_t(sparkCount), BounceParticle());
    // SparkLaws reads gravity, the spark sizes and floorHeight, so those are assigned before this
    // launch.
    for (BounceParticle& spark : sparks)
        LaunchBounceParticle(spark, origin, SparkLaws().Spread(), Vector3(), sparkLifetime, localTime);
}

// The bounce law's values as this burst has them; the floor is the mesh's first height.
ParticleParameters CEclosion::SparkLaws() const
{
    ParticleParameters laws;
    laws.AmplitudeX = AmplitudeX;
    laws.AmplitudeZ = AmplitudeZ;
    laws.MaxIntensity = MaxIntensity;
    laws.Gravity = gravity;
    laws.XScale = sparkSizeX;
    laws.YScale = sparkSizeY;
    laws.Velocity = Velocity;
    // Radius carries the floor's height in the bounce law, not a radius.
    laws.Radius = floorHeight;
    return laws;
}

void CEclosion::Release()
{
    CEnvelopeModifier::Release();
    texture.Reset();
    sparks = {};
    flares = {};
}

void CEclosion::AfterRising()
{
    const f32 u = envelopeIntensity;
    // The ends stay at 0 and 1 while the middle is held down: 0.5 becomes 0.2. Below u = 1/6 the
    // result is negative, lowest at about -0.008. The draw methods read the overwritten member, so
    // this comes before the routine.
    envelopeIntensity = 1.2f * u * u - 0.2f * u;
    (this->*routine)();
}

void CEclosion::AfterStable()
{
    (this->*routine)();
}

void CEclosion::AfterFalling()
{
    // From the base's level, so a fall of no length needs no division.
    const f32 w = 1.0f - envelopeIntensity;
    // This is the rise's curve written in w, so the fall mirrors it: a level of 0.5 again gives
    // 0.2, and w = 1 ends at 0.
    envelopeIntensity = 1.0f - 2.2f * w + 1.2f * w * w;
    (this->*routine)();
}

void CEclosion::RenderNarrowBurst()
{
    RenderBurst(NARROW);
}

void CEclosion::RenderWideBurst()
{
    RenderBurst(WIDE);
}

void CEclosion::RenderBurst(const Burst& burst)
{
    // The corners are computed in world coordinates from the mesh's position, so no world
    // transform may be left to move them again.
    device->SetWorld(Matrix4::Identity());
    Vector3 at = mesh ? mesh->GetPosition(FRAMES_PER_SECOND * localTime) : Vector3();
    at.y -= burst.drop;
    device->SetCullMode(CULL_NONE);
    // These leave the z test off; the wide burst wants it with them.
    SetAlphaTypeStates(device, AlphaType);
    // This has to follow SetAlphaTypeStates, which would otherwise switch the test off again.
    if (burst.depthTested && (AlphaType == 0 || AlphaType == 1))
        device->SetZEnable(true);
    device->SetFogEnable(false);
    device->SetZWriteEnable(false);
    device->SetTexture(0, texture.Get());
    if (!burst.depthTested)
        device->SetZEnable(false);

    DrawFlares(burst, at);
    DrawCentre(burst, at);
    // The narrow burst draws its flares and centre over everything, but from the beam on it is
    // hidden by nearer geometry.
    if (burst.depthTestBeam)
        device->SetZEnable(true);
    DrawBeam(burst, at);
    // With a RisingTime of 3 s the sparks appear at 1 s; with none they appear at once.
    if (localTime >= RisingTime / 3.0f)
        DrawSparks(burst, at);

    // Depth writes were switched off so that the overlapping quads do not hide one another; they
    // are restored for whatever draws next.
    device->SetZWriteEnable(true);
    ResetPictureStates(device);
}

void CEclosion::SetColour(Vertex corners[4], f32 level)
{
    // The lit variant puts the level in the device's material and leaves the corners as they are,
    // so this call must come directly before the Draw it is meant for.
    if (AlphaType == 1) {
        SetGreyMaterial(device, level);
        return;
    }
    for (int k = 0; k < 4; ++k)
        corners[k].diffuse = WithAlpha(WHITE_NO_ALPHA, level);
}

void CEclosion::DrawFlares(const Burst& burst, const Vector3& at)
{
    const f32 t = localTime, level = envelopeIntensity;
    for (i32 i = 0; i < flareCount; ++i) {
        const EclosionFlare& flare = flares[size_t(i)];
        // Neighbouring flares are one radian apart in phase. Width follows the sine and height the
        // cosine, so a flare is narrowest when it is tallest; a negative factor merely mirrors the
        // sprite, which is visible because culling is off.
        const f32 phi = f32(i) + t;
        const f32 j = flare.sizeJitter * burst.jitterScale;
        const f32 a = std::sin(phi) + j * level * burst.jitterGrowth, b = std::cos(phi) + j;
        const f32 scale = level * burst.flareScale;
        Vertex corners[4];
        FacingSprite(quad, SpinShape(flare.spin * t) * SizeShape(a * scale, b * scale), device->view, at,
                     WHITE_NO_ALPHA, corners);
        // Flicker is drawn anew for each flare and frame. At the sine's peak a Flicker of 0.5
        // gives 0.44, which with MaxIntensity 1 makes the narrow flare 0.264 lit or about 67 in
        // alpha.
        const f32 h = Flicker() * 0.08f + std::fabs(std::sin(phi)) * 0.4f;
        SetColour(corners, h * MaxIntensity * (AlphaType == 1 ? burst.flareLit : burst.flareAlpha));
        device->Draw(PRIM_TRIANGLESTRIP, corners, 4);
    }
}

void CEclosion::DrawCentre(const Burst& burst, const Vector3& at)
{
    const f32 level = envelopeIntensity;
    Vertex corners[4];
    for (int k = 0; k < 4; ++k)
        corners[k] = quad[k];
    if (burst.flatCentre) {
        // Adding 1 keeps both factors between 0 and 2, so the flat glow stretches and shrinks
        // along x and z without turning over.
        const f32 a = std::sin(localTime) + 1.0f, b = std::cos(localTime) + 1.0f;
        for (Vertex& corner : corners) {
            const f32 x = corner.x, y = corner.y;
            corner.x = at.x + x * a * level;
            corner.y = at.y;
            corner.z = at.z + y * b * level;
        }
        SetColour(corners, level * MaxIntensity);
        device->Draw(PRIM_TRIANGLESTRIP, corners, 4);
        for (Vertex& corner : corners) {
            corner.x *= 0.9f;
            corner.z *= 0.9f;
        }
        // No new SetColour is needed: the level is still in the corners or in the device's
        // material.
        device->Draw(PRIM_TRIANGLESTRIP, corners, 4);
        return;
    }
    for (Vertex& corner : corners) {
        // Only the width grows with the envelope; the height stays at the template's size
        // throughout.
        corner.x = at.x + corner.x * level;
        corner.y = at.y + corner.y;
        corner.z = at.z;
    }
    SetColour(corners, level * MaxIntensity);
    if (AlphaType != 1)
        for (Vertex& corner : corners) {
            corner.x *= 0.01f;
            corner.z *= 0.01f;
        }
    device->Draw(PRIM_TRIANGLESTRIP, corners, 4);
}

void CEclosion::DrawBeam(const Burst& burst, const Vector3& at)
{
    const f32 level = envelopeIntensity;
    Vertex corners[4];
    // Width and height both scale with the level, so the beam keeps its proportions as it grows:
    // 0.1 to 15 for the narrow burst, 3 to 10 for the wide one.
    FacingSprite(quad, SizeShape(level * burst.beamWidth, level * burst.beamHeight), device->view, at, 0xFFFFFFFF,
                 corners);
    SetColour(corners, level * MaxIntensity);
    device->Draw(PRIM_TRIANGLESTRIP, corners, 4);
}

void CEclosion::DrawSparks(const Burst& burst, const Vector3& at)
{
    const f32 t = localTime;
    if (t >= envelope.stableEnd) {
        // Faded out below the floor after a bounce: no launch again, and out
        // for good, whatever a later frame would make of its flight.
        for (BounceParticle& spark : sparks)
            FlyBounceParticle(spark, gravity, t);
        // All three conditions are needed: a spark still visible, above the floor or yet to bounce
        // stays in the list. The list shrinks until Init fills it again, so loops must go by its
        // size and not by sparkCount.
        std::erase_if(sparks, [this](const BounceParticle& spark) {
            return spark.bounced && !(spark.fade > 0.0f) && spark.position.y < floorHeight;
        });
    }
    Vertex sprite[4];
    MakeSpriteQuad(sprite);
    BakePlacement(sprite, burst.sparkHalf, 0.0f, burst.sparkHalf, 0.0f);
    // The launch point is the mesh's present position, so sparks launched again during the burst
    // follow a moving mesh, while their floor stays where Init put it.
    DrawBounceSprites(device, sprite, sparks, SparkLaws(), AlphaType, BounceLaunch{at, Vector3(), sparkLifetime}, t);
}
