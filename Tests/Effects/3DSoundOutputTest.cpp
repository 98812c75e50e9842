// The 3D sound heard through the audio stand-in, whose output goes to a wave
// file: a sound at a mesh to the camera's right comes out of the right
// speaker, one to its left out of the left, and one farther away more quietly,
// as music and as a sample.
#include "AssetMaker/Models.h"
#include "Effects/Modifiers/3DSound.h"
#include "Foundation/Log.h"
#include "Foundation/Sound.h"
#include "Foundation/TimeBase.h"
#include "Scene/MDLScene.h"
#include "Script/ModifiersFactory.h"
#include "Support/BassLoader.h"
#include "Support/EffectDevice.h"
#include "Support/ShowDir.h"
#include "Support/SoundFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace soundfiles;

namespace {

constexpr int RATE = 44100;
constexpr f32 LOUD = 10000.0f;              // the tone's amplitude

// A box standing still at x on the camera's x axis, for the model's length.
ModelMesh StandingBox(const std::string& name, f32 x, u32 length)
{
    ModelMesh mesh = BoxMesh(name, "Plain", Vector3(0, 0, 0), Vector3(1, 1, 1));
    mesh.track.name = name;
    for (const u32 frame : {0u, length})
        mesh.track.positions.push_back({frame, {x, 0, 0, 0}});
    return mesh;
}

struct Peaks {
    int left = 0;
    int right = 0;
};

class ThreeDSoundOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetFixedStep(1, 8.0f);
        SetFrame(0);
        ClearErrorForTest();
        const BassEntries& bass = CBassLoader::Get().Entries();
        sound.BASS_Init = bass.BASS_Init;
        sound.BASS_Free = bass.BASS_Free;
        sound.BASS_MusicLoad = bass.BASS_MusicLoad;
        sound.BASS_MusicPlay = bass.BASS_MusicPlay;
        sound.BASS_MusicFree = bass.BASS_MusicFree;
        sound.BASS_ChannelStop = bass.BASS_ChannelStop;
        sound.BASS_Set3DPosition = bass.BASS_Set3DPosition;
        sound.BASS_ChannelSet3DPosition = bass.BASS_ChannelSet3DPosition;
        sound.BASS_ChannelSet3DAttributes = bass.BASS_ChannelSet3DAttributes;
        sound.BASS_SampleLoad = bass.BASS_SampleLoad;
        sound.BASS_SamplePlay3D = bass.BASS_SamplePlay3D;
        sound.BASS_SampleFree = bass.BASS_SampleFree;
        sound.BASS_SampleGetInfo = bass.BASS_SampleGetInfo;
        sound.BASS_SampleSetInfo = bass.BASS_SampleSetInfo;
        sound.BASS_Apply3D = bass.BASS_Apply3D;
        device.sound = &sound;
        // The camera at the origin faces +z: +x is to its right.
        device.cameraPosition = Vector4(0, 0, 0, 0);
        device.cameraTarget = Vector4(0, 0, 50, 0);

        ModelDesc model;
        model.meshes = {StandingBox("Right", 60, model.length), StandingBox("FarRight", 240, model.length),
                        StandingBox("Left", -60, model.length)};
        ModelMaterial plain;
        plain.name = "Plain";
        model.materials = {plain};
        const std::vector<u8> bytes = WriteModel(model);
        dir.WriteFile("boxes.keldamdl4", std::string(bytes.begin(), bytes.end()));
        dir.WriteFile("tone.wav", MakeWave(RATE, 1, Sine(RATE, 1, 0.4, 440.0, LOUD)));
        dir.WriteFile("tone.mod", MakeModule());
    }
    void TearDown() override
    {
        SetFixedStep(0, 0.0f);
        SetFrame(0);
        ClearErrorForTest();
    }

    // The loudest value on each side while the file plays at the mesh for half a second.
    Peaks Play(const char* file, const char* object)
    {
        EXPECT_TRUE(sound.BASS_Init(-1, RATE, BASS_DEVICE_3D, nullptr));
        {
            CMDLScene scene(&device);
            scene.Load("boxes.keldamdl4");
            std::unique_ptr<CModifier> modifier(CModifiersFactory::CreateModifier("3DSound", &device, &scene, nullptr));
            modifier->SetParameter("File", file);
            modifier->SetParameter("Object", object);
            modifier->Init();
            modifier->SetStartTime(-1.0f);
            modifier->AfterDrawIfActive();
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            modifier->Release();
        }
        sound.BASS_Free();
        const Wave wave = ReadWave(ReadFile(CBassLoader::Get().OutputFile()));
        EXPECT_EQ(wave.channels, 2);
        Peaks peaks;
        for (size_t i = 0; i + 1 < wave.values.size(); i += 2) {
            peaks.left = std::max(peaks.left, std::abs(int(wave.values[i])));
            peaks.right = std::max(peaks.right, std::abs(int(wave.values[i + 1])));
        }
        return peaks;
    }

    CShowDir        dir;
    CEffectDevice   device;
    CSound          sound{CSound::EmptyTable{}};
};

} // namespace

TEST_F(ThreeDSoundOutputTest, ASampleToTheRightIsLouderOnTheRightAndQuieterFartherAway)
{
    const Peaks near = Play("tone.wav", "Right");
    const Peaks far = Play("tone.wav", "FarRight");
    const Peaks left = Play("tone.wav", "Left");
    // Full volume up to 35 units, then as 35 / distance.
    EXPECT_NEAR(near.right, LOUD * 35.0f / 60.0f, LOUD * 0.08f);
    EXPECT_LT(near.left, near.right / 4);
    EXPECT_NEAR(far.right, LOUD * 35.0f / 240.0f, LOUD * 0.03f);
    EXPECT_LT(far.left, far.right / 4);
    EXPECT_NEAR(left.left, near.right, LOUD * 0.03f) << "the mirror image";
    EXPECT_LT(left.right, left.left / 4);
}

TEST_F(ThreeDSoundOutputTest, ModuleMusicIsPlacedInSpaceAsWell)
{
    const Peaks right = Play("tone.mod", "Right");
    const Peaks far = Play("tone.mod", "FarRight");
    const Peaks left = Play("tone.mod", "Left");
    EXPECT_GT(right.right, 500);
    EXPECT_LT(right.left, right.right / 4);
    EXPECT_LT(left.right, left.left / 4);
    EXPECT_LT(far.right, right.right / 2);
}
