/*
 * Plays one sound file at a mesh's position in the scene and keeps the BASS listener on the
 * device's camera. Init loads the bytes, tries them as music and then as a sample, and looks up
 * the mesh; the first AfterDraw that has a sound starts it. Each such AfterDraw then moves the
 * sound and the listener and commits both together. The shared channel handle is filled by Init
 * for music, but by Start for a sample.
 */
#include "Effects/Modifiers/3DSound.h"

#include "Effects/Common/SoundFile.h"
#include "Foundation/Log.h"
#include "Foundation/Sound.h"
#include "Render/RenderDevice.h"
#include "Scene/MDLScene.h"
#include "Scene/Mesh.h"
#include "Script/ModifiersFactory.h"

#include <cmath>

namespace {

TModifierRegistration<C3DSound> registration("3DSound");

constexpr f32 FRAMES_PER_SECOND = 30.0f;
constexpr BASS_3DVECTOR STILL = {0.0f, 0.0f, 0.0f};

} // namespace

C3DSound::C3DSound(CRenderDevice* device, CMDLScene* model) : CModifier(device, model)
{
    AddBoolParameter("Loop", &Loop);
    AddStringParameter("File", &File);
    AddStringParameter("Object", &Object);
}

C3DSound::~C3DSound() = default;

void C3DSound::Init()
{
    music.Reset();
    sample.Reset();      // before the bytes they play from change
    data = ReadSoundFile(File);
    const u32 size = u32(data.size());
    const u32 loop = Loop ? LOOP_FLAG : 0;
    channel = 0;
    started = false;
    // Without an audio binding the sound is silent; the mesh is still required.
    if (CSound* sound = device->sound) {
        music.Reset(sound, sound->BASS_MusicLoad(TRUE, data.data(), 0, size, MUSIC_FLAGS | loop));
        isSample = !music;
        if (isSample) {
            sample.Reset(sound, sound->BASS_SampleLoad(TRUE, data.data(), 0, size, 1, SAMPLE_FLAGS | loop));
            if (!sample)
                Error("Unknown SoundSystem error.");
            // A sample's channels take these distances when they are created, so they must be set
            // before Start plays it. Music is its own channel and takes them directly, where -1
            // leaves an attribute unchanged.
            BASS_SAMPLE info{};
            sound->BASS_SampleGetInfo(sample.Get(), &info);
            info.mindist = MIN_DISTANCE;
            info.maxdist = MAX_DISTANCE;
            sound->BASS_SampleSetInfo(sample.Get(), &info);
        } else {
            channel = music.Get();
            sound->BASS_ChannelSet3DAttributes(channel, -1, MIN_DISTANCE, MAX_DISTANCE, -1, -1, -1);
        }
    }
    mesh = model->FindMesh(Object.c_str());
    if (!mesh)
        Error("Cannot find meshe [%s]", Object.c_str());
}

void C3DSound::Release()
{
    CModifier::Release();
    music.Reset();
    sample.Reset();
    channel = 0;
}

void C3DSound::Start()
{
    CSound* sound = device->sound;
    if (isSample) {
        // Playing a sample creates the channel, or returns 0 on failure. The started flag is set
        // either way, so a failed start is not tried again in later frames.
        channel = sound->BASS_SamplePlay3D(sample.Get(), nullptr, nullptr, nullptr);
        if (channel)
            sample.Playing(channel);
    } else {
        sound->BASS_MusicPlay(channel);
    }
    started = true;
}

void C3DSound::AfterDraw()
{
    CSound* sound = device->sound;
    // Start uses device->sound without a check, so this return has to stay ahead of it.
    if (!sound || (!music && !sample))
        return;
    if (!started)
        Start();
    // Local seconds become an animation frame: 2 s reads the mesh at frame 60.
    const Vector3 at = mesh->GetPosition(FRAMES_PER_SECOND * localTime);
    PlaceListener();
    const BASS_3DVECTOR position = {at.x, at.y, at.z};
    sound->BASS_ChannelSet3DPosition(channel, &position, &STILL, &STILL);
    // BASS holds back 3D changes until this call, so it follows both the listener's and the
    // channel's placement.
    sound->BASS_Apply3D();
}

void C3DSound::PlaceListener()
{
    const Vector4& eye = device->cameraPosition;
    const Vector4& target = device->cameraTarget;
    const BASS_3DVECTOR position = {eye.x, eye.y, eye.z};
    BASS_3DVECTOR front = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
    const f32 length = std::sqrt(front.x * front.x + front.y * front.y + front.z * front.z);
    if (!(length > 0.0f)) {
        // A camera on its target faces nowhere: the listener keeps its facing.
        device->sound->BASS_Set3DPosition(&position, &STILL, nullptr, nullptr);
        return;
    }
    front = {front.x / length, front.y / length, front.z / length};
    // The view's second column: the camera's up axis in the world, rolled.
    const Matrix4 view = ComputeViewMatrix(eye, target, device->roll);
    const BASS_3DVECTOR top = {view.m[0][1], view.m[1][1], view.m[2][1]};
    device->sound->BASS_Set3DPosition(&position, &STILL, &front, &top);
}
