#include "Support/BassLoader.h"
#include "Support/SoundFiles.h"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace soundfiles;

namespace {

constexpr int RATE = 44100;

struct Levels {
    double left = 0.0;
    double right = 0.0;
};

// Plays through one opened output and gives back what it wrote.
class BassTest : public ::testing::Test {
protected:
    const BassEntries& bass = CBassLoader::Get().Entries();

    void SetUp() override { ASSERT_TRUE(bass.BASS_Init(-1, RATE, BASS_DEVICE_3D, nullptr)); }
    void TearDown() override { bass.BASS_Free(); }

    // Closes the output (which completes its file) and reads it.
    Wave Finish()
    {
        bass.BASS_Free();
        return ReadWave(ReadFile(CBassLoader::Get().OutputFile()));
    }

    // RMS of each side over the frames where either side is audible.
    static Levels Measure(const Wave& wave)
    {
        Levels levels;
        std::size_t count = 0;
        for (std::size_t i = 0; i + 1 < wave.values.size(); i += 2) {
            const int l = wave.values[i], r = wave.values[i + 1];
            if (std::abs(l) < 64 && std::abs(r) < 64)
                continue;
            levels.left += double(l) * l;
            levels.right += double(r) * r;
            count++;
        }
        if (count) {
            levels.left = std::sqrt(levels.left / count);
            levels.right = std::sqrt(levels.right / count);
        }
        return levels;
    }

    // Waits until the channel has stopped; false after the time-out.
    bool WaitUntilStopped(DWORD channel, double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (bass.BASS_ChannelIsActive(channel) == BASS_ACTIVE_STOPPED)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    static void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }
};

TEST_F(BassTest, WaveSamplePlaysToItsEndAtItsLevel)
{
    const std::string wave = MakeWave(RATE, 1, Sine(RATE, 1, 0.3, 440.0, 10000.0));
    const HSAMPLE sample = bass.BASS_SampleLoad(1, wave.data(), 0, DWORD(wave.size()), 1, 0);
    ASSERT_NE(sample, 0u);
    const HCHANNEL channel = bass.BASS_SamplePlay(sample);
    ASSERT_NE(channel, 0u);
    EXPECT_EQ(bass.BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
    EXPECT_TRUE(WaitUntilStopped(channel, 3.0));
    EXPECT_EQ(bass.BASS_ChannelGetPosition(channel), DWORD(0.3 * RATE) * 2);
    Sleep(0.1);
    const Levels levels = Measure(Finish());
    EXPECT_NEAR(levels.left, 10000.0 / std::sqrt(2.0), 300.0);
    EXPECT_NEAR(levels.right, 10000.0 / std::sqrt(2.0), 300.0);
}

} // namespace
