/*
 * Checks that textures and sound samples are given back exactly once, and that SetCamera hands its
 * values to the device. The recording device and audio table keep a list of the calls they
 * receive, and the cases judge by the counts and order in it. Owners live in inner scopes so that
 * their destructors have run before the list is read.
 */
#include "Render/DeviceOwner.h"

#include "Foundation/Sound.h"
#include "Foundation/SoundSample.h"
#include "Render/RenderCamera.h"
#include "Render/Texture.h"
#include "Support/RecordingAudio.h"
#include "Support/RecordingRenderDevice.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Textures that only count themselves; the device frees them.
class CCountedTexture : public CTexture {
public:
    explicit CCountedTexture(CRenderDevice* device) : CTexture(device) {}
    // No case here loads or locks a texture, so the overrides do nothing and return fixed values.
    u8      CreateRenderTarget(u32, const char*, u8) override { return 1; }
    void*   Lock(u32) override { return nullptr; }
    void    Unlock() override {}
    void    LoadTexture(u8**, u32**) override {}
    u8      FindCached(std::string) override { return 1; }
    void    DitherToDevice(u8**, u8) override {}
};

class DeviceOwnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The new here is paired with the delete in freeTexture, so giving a texture back twice
        // would delete it twice.
        device.makeTexture = [this] { return new CCountedTexture(&device); };
        device.freeTexture = [](CTexture* texture) { delete texture; };
    }

    CRecordingRenderDevice device;
};

} // namespace

TEST_F(DeviceOwnerTest, GivesItsTextureBackOnceWhateverEndsIt)
{
    {
        CTextureOwner owner(&device, device.CreateTexture());
        owner.Reset();
        owner.Reset();                          // a Release called twice
    }                                           // and the destructor after it
    EXPECT_EQ(device.Count("DeleteTexture("), 1u);

    device.ClearCalls();
    {
        CTextureOwner first(&device, device.CreateTexture());
        // Moving hands the texture over without giving it back, and the source must end up empty
        // or both owners would release it.
        CTextureOwner second = std::move(first);
        EXPECT_FALSE(first);
        first = std::move(second);
        // Assigning over a full owner must release its texture at once, so the count is already 1
        // inside the scope.
        first = CTextureOwner();                // the one it held goes back
        EXPECT_EQ(device.Count("DeleteTexture("), 1u);
    }
    EXPECT_EQ(device.Count("DeleteTexture("), 1u) << "an empty owner gives back nothing";

    device.ClearCalls();
    {
        std::vector<CTextureOwner> pictures;
        // No space is reserved, so growth moves the owners already stored. The emptied sources are
        // then destroyed and must not call the device.
        for (int i = 0; i < 5; ++i)
            pictures.emplace_back(&device, device.CreateTexture());   // moved as the vector grows
    }
    EXPECT_EQ(device.Count("DeleteTexture(1)"), 5u);
    EXPECT_EQ(device.Count("DeleteTexture(0)"), 0u);
}

TEST(SoundSample, StopsTheChannelItPlaysOnThenFreesOnce)
{
    CRecordingAudio audio;
    CSound* sound = audio.Table();
    {
        CSoundSample sample;
        sample.Reset(sound, sound->BASS_SampleLoad(1, "abc", 0, 3, 1, 0));
        // The sample remembers the channel, so that Reset can stop it before freeing the sample it
        // plays.
        sample.Playing(sound->BASS_SamplePlay3D(sample.Get(), nullptr, nullptr, nullptr));
        sample.Reset();
    }
    {
        CSoundSample unplayed;
        unplayed.Reset(sound, sound->BASS_SampleLoad(1, "abc", 0, 3, 1, 0));
    }
    CSoundSample refused;
    // BASS returns handle 0 when a load fails, so there is nothing to free and no call may appear.
    refused.Reset(sound, 0);
    refused.Reset();
    std::vector<std::string> frees;
    for (const std::string& call : audio.Calls())
        if (call.rfind("BASS_SampleLoad", 0) != 0 && call.rfind("BASS_SamplePlay3D", 0) != 0)
            frees.push_back(call);
    // The first two calls come from the played sample, whose destructor adds nothing after Reset.
    // The last is the unplayed one, which has no channel to stop; the recorder gave it handle 13
    // too.
    EXPECT_EQ(frees, (std::vector<std::string>{"BASS_ChannelStop(14)", "BASS_SampleFree(13)", "BASS_SampleFree(13)"}));
}

TEST(RenderCamera, SetsTheSevenStepsInOrderAndAppliesTheView)
{
    CRecordingRenderDevice device;
    // The fractions are powers of two, which floats hold exactly, so the checks can compare for
    // equality.
    SetCamera(&device, {Vector4(1, 2, 3, 0), Vector4(0, 0, 0, 0), 0.5f, 0.25f, 100.0f, 0.125f});
    EXPECT_EQ(device.cameraPosition.z, 3.0f);
    EXPECT_EQ(device.fov, 0.5f);
    EXPECT_EQ(device.nearPlane, 0.25f);
    EXPECT_EQ(device.farPlane, 100.0f);
    EXPECT_EQ(device.roll, 0.125f);
    EXPECT_EQ(device.calls, (std::vector<std::string>{"SetView()"}));
    const Matrix4 expected = ComputeViewMatrix(Vector4(1, 2, 3, 0), Vector4(0, 0, 0, 0), 0.125f);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(device.view.m[r][c], expected.m[r][c]);
}
