#include "Effects/Layers/StarField.h"

#include "Effects/Common/Levels.h"
#include "Effects/Common/Quad.h"
#include "Effects/Common/RandomForms.h"
#include "Effects/Common/RenderStates.h"
#include "Effects/Common/Routines.h"
#include "Effects/Common/Samples.h"
#include "Effects/Common/Tumble.h"
#include "Foundation/Log.h"
#include "Foundation/Random.h"
#include "Foundation/Sound.h"
#include "Render/RenderCamera.h"
#include "Render/RenderDevice.h"
#include "Render/Texture.h"
#include "Scene/MDLScene.h"
#include "Script/LayerFactory.h"

#include <algorithm>
#include <cmath>

namespace {

TLayerRegistration<CStarField> registration("StarField");

constexpr f32 TWO_PI = 6.2831855f;
constexpr f32 POINTS_FOV = 1.2566371f;
constexpr f32 WIDE_FOV = 1.4765486f;
constexpr f32 STREAM_REBIRTH_DEPTH = 50.0f;  // routine 2 lets stars fly this far
constexpr f32 CLOUD_DRAW_DEPTH = 5.0f;       // routine 3 draws stars in front of this
constexpr u32 STREAK_COPIES = 4;

constexpr QuadMapping SPRITE_MAPPING = {0.998f, 0.002f, 0.998f, 0.002f};

const RenderCamera MESH_CAMERA = {Vector4(0.0f, 0.0f, 0.0f, 0.0f), Vector4(0.0f, 0.0f, -2.0f, 0.0f), WIDE_FOV,
                                  0.01f, 70.0f, 0.0f};

// The remainder's divisor is never 0: a SpeedDelta of 0 or less (or NaN)
// adds nothing, and a huge one cannot overflow the step count.
f32 SpeedWithSteps(f32 speed, f32 speedDelta, f32 stepRange, i32 random)
{
    if (!(speedDelta > 0.0f))
        return speed;
    const i64 steps = i64(std::min(stepRange, 1.0e9f)) + 1;
    return speed + f32(i64(random) % steps) / (0.5f * speedDelta);
}

// Grey with no alpha; a level past 255 spills into the next byte up.
u32 Grey(i32 level)
{
    const u32 c = u32(level);
    return (c << 16) | (c << 8) | c;
}

BASS_3DVECTOR SoundVector(f32 x, f32 y, f32 z)
{
    BASS_3DVECTOR v;
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}

} // namespace

f32 StarSpeedAtBirth(f32 speed, f32 speedDelta, i32 random)
{
    return SpeedWithSteps(speed, speedDelta, speedDelta, random);
}

f32 StarSpeedAtRebirth(f32 speed, f32 speedDelta, i32 random)
{
    return SpeedWithSteps(speed, speedDelta, 0.5f * speedDelta, random);
}

CStarField::CStarField(CRenderDevice* device, const LayerOperations* childOperations)
    : CEnvelopeLayer(device, childOperations)
{
    MakeStripQuad(quad, 0.5f, 0xFFFFFFFF, SPRITE_MAPPING);
    RegisterEffectParameter(*this, 0, &Effect, [this] { OnEffectChanged(); });
    AddIntParameter("Count", &Count);
    AddFloatParameter("Speed", &Speed);
    AddFloatParameter("SpeedDelta", &SpeedDelta);
    AddFloatParameter("Length", &Length);
    AddVectorParameter("Direction", &Direction);
    AddVectorParameter("Source", &Source);
    AddVectorParameter("PlaneScale", &PlaneScale);
    AddFloatParameter("Rotate", &Rotate);
    AddFloatParameter("Scintille", &Scintille);
    AddStringParameter("AlphaTexture", &AlphaTexture);
    AddStringParameter("Texture", &Texture);
    AddFloatParameter("XScale", &XScale);
    AddFloatParameter("YScale", &YScale);
    AddBoolParameter("Loop", &Loop);
    AddStringParameter("File", &File);
    AddStringParameter("Object", &Object);
    AddStringParameter("Object2", &Object2);
    AddStringParameter("Object3", &Object3);
    AddStringParameter("MDLFile", &MDLFile);
}

CStarField::~CStarField() = default;

void CStarField::OnEffectChanged()
{
    static const Routine routines[] = {&CStarField::RenderPoints, &CStarField::RenderSprites,
                                       &CStarField::RenderMeshStream, &CStarField::RenderMeshCloud};
    EffectRoutine = PickRoutine(routines, std::size(routines), Effect, EffectRoutine);
}

void CStarField::Init()
{
    CEnvelopeLayer::Init();
    texture.Reset(device, device->CreateTexture());
    if (texture) {
        if (!AlphaTexture.empty())
            texture->SetAlphaMap(AlphaTexture.c_str(), 255);
        // An empty Texture leaves the sprite picture unloaded.
        if (!Texture.empty())
            texture->Load(Texture, 0, false);
    }
    const u32 count = u32(std::clamp(Count, 0, MAX_STARS));
    if (Count > MAX_STARS)
        Log("Warning : StarField Count %d is more than %d, placing %d stars.", Count, MAX_STARS, MAX_STARS);
    stars.assign(count, StarRecord());
    starVertices.assign(count, Vertex());
    madeEffect = Effect;
    if (Effect == 2 || Effect == 3)
        LoadModel();
    PlaceStars();
    for (Vertex& corner : quad) {
        corner.x *= XScale;
        corner.y *= YScale;
    }
    if (sample && Effect == 2)
        device->sound->BASS_Set3DFactors(-1.0f, 4.0f, -1.0f);
    started = false;
}

// The model, the sound and the three meshes of Effects 2 and 3.
void CStarField::LoadModel()
{
    model = std::make_unique<CMDLScene>(device);
    model->Load(MDLFile.c_str());
    model->LoadHalos();

    const bool stream = Effect == 2;
    SampleSettings settings;
    settings.playbacks = stream ? std::max<u32>(1, u32(stars.size())) : 1;
    settings.loop = Loop != 0;
    settings.minDistance = stream ? 2.0f : 1.0f;
    settings.maxDistance = stream ? 100.0f : 40.0f;
    LoadSample(device->sound, File, settings, soundData, sample);

    const std::string* names[3] = {&Object, &Object2, &Object3};
    for (u32 k = 0; k < 3; ++k) {
        CMesh* mesh = model->FindMesh(names[k]->c_str());
        if (!mesh)
            Error("Cannot find meshe [%s]", names[k]->c_str());
        // Only a ".UserModif" mesh keeps the loaded vertices each tumble starts from.
        if (mesh->isStatic || mesh->keptVertices.size() < mesh->vertices.size())
            Error("Meshe [%s] cannot tumble: its name has no .UserModif", names[k]->c_str());
        mesh->flags |= MESH_USERMODIF;
        mesh->BuildStateBlock();
        meshes[k] = mesh;
    }
    channels.assign(stream ? stars.size() : 1, 0);
}

void CStarField::PlaceStars()
{
    for (StarRecord& star : stars) {
        if (madeEffect == 2) {
            star.position = RingPosition();
        } else {
            star.position = PlanePosition();
            if (madeEffect == 3)
                star.position.z = (Flicker() - 0.5f) * PlaneScale.z - Length;
        }
        star.velocity = Vector4(0.0f, 0.0f, StarSpeedAtBirth(Speed, SpeedDelta, Rand()), 0.0f);
        star.birth = Flicker() * 5.0f - 5.0f;
    }
}

void CStarField::Release()
{
    CLayer::Release();
    texture.Reset();
    meshes[0] = meshes[1] = meshes[2] = nullptr;
    model.reset();
    if (started && sample)
        for (u32 channel : channels)
            device->sound->BASS_ChannelStop(channel);
    sample.Reset();
    channels = {};
    started = false;
    madeEffect = -1;
}

void CStarField::PhaseRender()
{
    if (EffectRoutine)
        (this->*EffectRoutine)();
}

u32 CStarField::ActiveStars() const
{
    return u32(std::clamp<i64>(Count, 0, i64(stars.size())));
}

Vertex& CStarField::MoveStar(u32 i)
{
    const StarRecord& star = stars[i];
    const f32 flown = localTime - star.birth;
    Vertex& vertex = starVertices[i];
    vertex.x = star.position.x + flown * star.velocity.x;
    vertex.y = star.position.y + flown * star.velocity.y;
    vertex.z = star.position.z + flown * star.velocity.z;
    return vertex;
}

// Full brightness at depth Length; a Length of 0 leaves the stars black.
i32 CStarField::DepthLevel(f32 factor, f32 z) const
{
    return Length != 0.0f ? TruncI32(factor * z / Length * envelopeIntensity * 255.0f) : 0;
}

// Routines 0 and 1: moved, coloured by depth, and reborn in the plane once
// past Length; the vertex keeps this frame's place.
Vertex& CStarField::MoveInField(u32 i)
{
    Vertex& vertex = MoveStar(i);
    vertex.diffuse = Grey(DepthLevel(1.0f, vertex.z));
    if (vertex.z > Length)
        Reborn(stars[i], PlanePosition());
    return vertex;
}

Vector4 CStarField::PlanePosition() const
{
    const f32 x = (Flicker() - 0.5f) * PlaneScale.x;
    const f32 y = (Flicker() - 0.5f) * PlaneScale.y;
    return Vector4(x, y, 0.0f, 0.0f);
}

// Two angles drawn apart: the births fill the rectangle, denser at its edges.
Vector4 CStarField::RingPosition() const
{
    const f32 x = std::sin(Flicker() * TWO_PI) * PlaneScale.x;
    const f32 y = std::cos(Flicker() * TWO_PI) * PlaneScale.y;
    return Vector4(x, y, -Length, 0.0f);
}

void CStarField::Reborn(StarRecord& star, const Vector4& position)
{
    star.position = position;
    star.velocity = Vector4(0.0f, 0.0f, StarSpeedAtRebirth(Speed, SpeedDelta, Rand()), 0.0f);
    star.birth = localTime;
}

void CStarField::SetFieldCamera(f32 fov)
{
    SetCamera(device, {Vector4(0.0f, 0.0f, 7.0f, 0.0f), Vector4(0.0f, 0.0f, 0.0f, 0.0f), fov, 0.01f, 70.0f, 0.0f});
}

// Moved by Source first, then turned about the view axis.
void CStarField::SetFieldWorld(f32 angle)
{
    const f32 c = std::cos(angle), s = std::sin(angle);
    Matrix4 world = Matrix4::Identity();
    world.m[0][0] = c;
    world.m[0][1] = s;
    world.m[1][0] = -s;
    world.m[1][1] = c;
    world.m[3][0] = Source.x * c - Source.y * s;
    world.m[3][1] = Source.x * s + Source.y * c;
    world.m[3][2] = Source.z;
    device->SetWorld(world);
}

void CStarField::RenderPoints()
{
    // Until a tenth of the stable phase has passed the turn eases in along a
    // parabola from the end of the rise; without a stable phase it does not.
    const f32 t = localTime, rise = RisingTime, ease = 0.1f * StableTime;
    const f32 angle = ease > 0.0f && t < rise + ease ? Rotate * (t - rise) * (t - rise) / ease : Rotate * (t - rise);
    SetFieldWorld(angle);
    SetFieldCamera(POINTS_FOV);
    device->SetTexture(0, nullptr);
    SetAdditiveBlend(device);

    const u32 n = ActiveStars();
    for (u32 i = 0; i < n; ++i)
        MoveInField(i);
    device->Draw(PRIM_POINTLIST, starVertices.data(), n);
}

void CStarField::RenderSprites()
{
    SetFieldWorld(Rotate * localTime);
    SetFieldCamera(WIDE_FOV);
    device->SetCullMode(CULL_NONE);
    device->SetTexture(0, texture.Get());
    SetAdditiveBlend(device);

    const u32 n = ActiveStars();
    for (u32 i = 0; i < n; ++i) {
        const Vertex& vertex = MoveInField(i);
        Vertex corners[4];
        // The streak first, nearest copy first, each a quarter fainter.
        for (u32 k = 0; k < STREAK_COPIES; ++k) {
            const f32 offset = f32(k + 1) * 0.01f * stars[i].velocity.z;
            const u32 colour = Grey(DepthLevel(1.0f - 0.25f * f32(k), vertex.z));
            for (u32 c = 0; c < 4; ++c) {
                corners[c] = quad[c];
                corners[c].x += vertex.x;
                corners[c].y += vertex.y;
                corners[c].z += vertex.z - offset;
                corners[c].diffuse = colour;
            }
            device->Draw(PRIM_TRIANGLESTRIP, corners, 4);
        }
        for (u32 c = 0; c < 4; ++c) {
            corners[c] = quad[c];
            corners[c].x += vertex.x;
            corners[c].y += vertex.y;
            corners[c].z += vertex.z;
            corners[c].diffuse = vertex.diffuse;
        }
        device->Draw(PRIM_TRIANGLESTRIP, corners, 4);
    }
}

// The mesh of star i turned by its three angles, sized by s and moved to the
// star, drawn, then given its loaded vertices back.
void CStarField::DrawTumbling(u32 i, f32 s)
{
    CMesh* mesh = meshes[i % 3];
    const Vertex& at = starVertices[i];
    const f32 t = localTime, k = f32(i);
    const TumbleMatrix m = Tumble(2.0f * s * t + k, 0.9f * s * t + k, 1.1f * s * t + k);
    for (Vertex& v : mesh->vertices) {
        const f32 x = v.x, y = v.y, z = v.z;
        v.x = s * (m.r[0][0] * x + m.r[0][1] * y + m.r[0][2] * z) + at.x;
        v.y = s * (m.r[1][0] * x + m.r[1][1] * y + m.r[1][2] * z) + at.y;
        v.z = s * (m.r[2][0] * x + m.r[2][1] * y + m.r[2][2] * z) + at.z;
    }
    model->DrawMesh(mesh);
    mesh->RestoreVertices();
}

// The camera, the depth test and the listener of routines 2 and 3; the first
// frame starts the channels. The audio binding, or null when nothing plays.
CSound* CStarField::BeginMeshFrame(u32 playVolume)
{
    SetCamera(device, MESH_CAMERA);
    device->SetZEnable(true);
    CSound* sound = sample ? device->sound : nullptr;
    if (sound) {
        if (!started)
            StartChannels(playVolume);
        SetListener();
    }
    return sound;
}

// The sample played once per channel; playVolume 0 sets no attributes.
void CStarField::StartChannels(u32 playVolume)
{
    CSound* sound = device->sound;
    for (u32& channel : channels) {
        channel = sound->BASS_SamplePlay3D(sample.Get(), nullptr, nullptr, nullptr);
        if (playVolume)
            sound->BASS_ChannelSetAttributes(channel, 0, i32(playVolume), 0);
    }
    started = true;
}

// The listener stands where the camera does and looks the same way.
void CStarField::SetListener()
{
    const BASS_3DVECTOR position = SoundVector(0.0f, 0.0f, 0.0f), velocity = SoundVector(0.0f, 0.0f, 0.0f);
    const BASS_3DVECTOR front = SoundVector(0.0f, 0.0f, -2.0f), top = SoundVector(0.0f, 1.0f, 0.0f);
    device->sound->BASS_Set3DPosition(&position, &velocity, &front, &top);
}

void CStarField::RenderMeshStream()
{
    if (madeEffect != 2 || !model)
        return;   // Init made no model or channels for it
    CSound* sound = BeginMeshFrame(100);
    const BASS_3DVECTOR still = SoundVector(0.0f, 0.0f, 0.0f);
    const u32 n = ActiveStars();
    for (u32 i = 0; i < n; ++i) {
        const Vertex& vertex = MoveStar(i);
        StarRecord& star = stars[i];
        // Reborn at the back of the field until the stable phase ends; then it empties.
        if (vertex.z > STREAM_REBIRTH_DEPTH && localTime < envelope.stableEnd)
            Reborn(star, RingPosition());
        DrawTumbling(i, 0.1f * star.velocity.z);
        if (sound) {
            // Heard a tenth as far to the side as it is drawn.
            const BASS_3DVECTOR heard = SoundVector(0.1f * vertex.x, 0.1f * vertex.y, vertex.z);
            sound->BASS_ChannelSet3DPosition(channels[i], &heard, &still, &still);
        }
    }
    if (sound)
        sound->BASS_Apply3D();
}

void CStarField::RenderMeshCloud()
{
    if (madeEffect != 3 || !model)
        return;   // Init made no model or channel for it
    CSound* sound = BeginMeshFrame(0);
    const u32 n = ActiveStars();
    for (u32 i = 0; i < n; ++i) {
        const Vertex& vertex = MoveStar(i);
        if (vertex.z < CLOUD_DRAW_DEPTH)
            DrawTumbling(i, 0.01f * stars[i].velocity.z);
    }
    if (!sound)
        return;
    // The sound follows star 0, drawn or not; without stars it stays put.
    if (n > 0) {
        const Vertex& first = starVertices[0];
        const BASS_3DVECTOR heard = SoundVector(first.x, first.y, first.z), still = SoundVector(0.0f, 0.0f, 0.0f);
        sound->BASS_ChannelSet3DPosition(channels[0], &heard, &still, &still);
    }
    sound->BASS_Apply3D();
}
