/*
 * Plays generated sounds through the BASS entry points that CBassLoader supplies, and checks them
 * by return values, positions, error codes and, in some tests, by the samples that the output
 * wrote to its file. The fixture opens the output before a test and closes it afterwards; a test
 * that wants the recording calls Finish first, since the file is complete only once the output is
 * closed, and hands the result to the measuring helpers. Playback runs in real time, so the tests
 * sleep or poll, and their limits leave room for delays. The case without a sound device runs in
 * its own process, because it needs a different audio configuration.
 */
#include "Support/BassLoader.h"
#include "Support/SoundFiles.h"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <tuple>
#include <thread>

using namespace soundfiles;

namespace {

// Serves for the output and for nearly all generated waves, so a frame of those inputs lasts as
// long as a frame of the recording. CrossingsPerSecond also relies on it to turn frames into
// seconds.
constexpr int RATE = 44100;

// Levels are in units of sample values: a sine with a peak of 10000 gives 10000 / sqrt(2), about
// 7071. Both stay 0 when nothing audible was recorded.
struct Levels {
    double left = 0.0;
    double right = 0.0;
};

// Plays through one opened output and gives back what it wrote.
class BassTest : public ::testing::Test {
protected:
    const BassEntries& bass = CBassLoader::Get().Entries();

    // The assertion keeps the test body from running when the output cannot be opened. The 3D flag
    // is needed by the tests that place sounds.
    void SetUp() override { ASSERT_TRUE(bass.BASS_Init(-1, RATE, BASS_DEVICE_3D, nullptr)); }
    // Also runs after Finish or a test's own BASS_Free. The second call then only leaves
    // BASS_ERROR_INIT behind, which nothing reads any more.
    void TearDown() override { bass.BASS_Free(); }

    // Closes the output (which completes its file) and reads it.
    Wave Finish()
    {
        // Handles stop working here, so a test has to query states and positions before it calls
        // this.
        bass.BASS_Free();
        return ReadWave(ReadFile(CBassLoader::Get().OutputFile()));
    }

    // RMS of each side over the frames where either side is audible.
    static Levels Measure(const Wave& wave)
    {
        Levels levels;
        std::size_t count = 0;
        // The values are interleaved left, right. The condition i + 1 < size also copes with an
        // empty recording and an odd last value.
        for (std::size_t i = 0; i + 1 < wave.values.size(); i += 2) {
            const int l = wave.values[i], r = wave.values[i + 1];
            // Leaves out the silence around the sound, which would pull the level down. Both sides
            // must be quiet for a frame to be skipped, so a sound panned fully left still counts
            // its silent right side. Frames near a zero crossing drop out too: at a peak of 10000
            // that is about 0.4 % of them, which raises the result by roughly 0.2 %.
            if (std::abs(l) < 64 && std::abs(r) < 64)
                continue;
            levels.left += double(l) * l;
            levels.right += double(r) * r;
            count++;
        }
        // Without an audible frame the division would be 0 / 0 and give NaN instead of the level
        // 0.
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
            // An invalid handle also reports BASS_ACTIVE_STOPPED, so this returns true at once for
            // a channel that never started. Check the handle before waiting on it.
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
    // The first argument 1 says that the second points to data in memory, not to a file name. The
    // fifth is the number of playbacks the sample may have at once.
    const HSAMPLE sample = bass.BASS_SampleLoad(1, wave.data(), 0, DWORD(wave.size()), 1, 0);
    ASSERT_NE(sample, 0u);
    const HCHANNEL channel = bass.BASS_SamplePlay(sample);
    ASSERT_NE(channel, 0u);
    EXPECT_EQ(bass.BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
    EXPECT_TRUE(WaitUntilStopped(channel, 3.0));
    // Positions count bytes in the sample's own format, not in the output's: 0.3 s is 13230
    // frames, at 2 bytes for 16-bit mono 26460.
    EXPECT_EQ(bass.BASS_ChannelGetPosition(channel), DWORD(0.3 * RATE) * 2);
    Sleep(0.1);
    const Levels levels = Measure(Finish());
    // A mono sample comes out on both sides at its full level; it is not split between them.
    EXPECT_NEAR(levels.left, 10000.0 / std::sqrt(2.0), 300.0);
    EXPECT_NEAR(levels.right, 10000.0 / std::sqrt(2.0), 300.0);
}

// Zero crossings per second of the left side where it is audible: the tone's frequency times two.
double CrossingsPerSecond(const Wave& wave)
{
    std::size_t crossings = 0, frames = 0;
    int previous = 0;
    for (std::size_t i = 0; i + 1 < wave.values.size(); i += 2) {
        const int l = wave.values[i];
        // Skipped frames do not count as time either, so silence before and after the tone does
        // not lower the result. They leave previous as it was, so a crossing that passes through
        // quiet frames is still found at the next loud one.
        if (std::abs(l) < 64 && std::abs(wave.values[i + 1]) < 64)
            continue;
        frames++;
        // Zero counts as positive, so a sample of exactly 0 between two positive ones makes no
        // crossing.
        if ((previous < 0) != (l < 0))
            crossings++;
        previous = l;
    }
    // For half a second at 441 Hz: 441 crossings in 22050 frames give 441 * 44100 / 22050 = 882.
    // The skipped quiet frames push this up slightly, by about 0.5 % at a peak of 8000.
    return frames ? double(crossings) * RATE / double(frames) : 0.0;
}

TEST_F(BassTest, Mp3StreamDecodesToItsLengthAndPlays)
{
    const std::string mp3 = MakeMp3(CBassLoader::Get().Dir(), MakeWave(RATE, 2, Sine(RATE, 2, 0.5, 441.0, 8000.0)));
    ASSERT_FALSE(mp3.empty()) << "lame failed";
    const HSTREAM stream = bass.BASS_StreamCreateFile(1, mp3.data(), 0, DWORD(mp3.size()), BASS_STREAM_SEEKABLE);
    ASSERT_NE(stream, 0u) << bass.BASS_ErrorGetCode();
    // The length is that of the decoded 16-bit stereo sound: 22050 frames * 4 = 88200 bytes. An
    // MP3 frame holds 1152 samples, and 22050 is no multiple of that, so a length counted in whole
    // MP3 frames would fail here.
    EXPECT_EQ(bass.BASS_StreamGetLength(stream), DWORD(0.5 * RATE) * 4);
    ASSERT_TRUE(bass.BASS_StreamPlay(stream, 1, 0));
    EXPECT_TRUE(WaitUntilStopped(stream, 3.0));
    EXPECT_EQ(bass.BASS_ChannelGetPosition(stream), bass.BASS_StreamGetLength(stream));
    bass.BASS_StreamFree(stream);
    // BASS_StreamFree has no result to test, so the error code is the only sign that it worked. It
    // has to be read before the next call, which replaces it.
    EXPECT_EQ(bass.BASS_ErrorGetCode(), BASS_OK);
    EXPECT_EQ(bass.BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED);
    EXPECT_EQ(bass.BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    const Wave output = Finish();
    const Levels levels = Measure(output);
    EXPECT_NEAR(levels.left, 8000.0 / std::sqrt(2.0), 400.0);
    EXPECT_NEAR(levels.right, 8000.0 / std::sqrt(2.0), 400.0);
    // The level alone would not notice a stream played at the wrong speed or with the wrong
    // channel count; the pitch does.
    EXPECT_NEAR(CrossingsPerSecond(output), 882.0, 30.0);
}

TEST_F(BassTest, StreamSeeksByBytesAndPlaysAgainFromTheStart)
{
    const std::string mp3 = MakeMp3(CBassLoader::Get().Dir(), MakeWave(RATE, 1, Sine(RATE, 1, 1.0, 300.0, 8000.0)));
    ASSERT_FALSE(mp3.empty());
    const HSTREAM stream = bass.BASS_StreamCreateFile(1, mp3.data(), 0, DWORD(mp3.size()), 0);
    ASSERT_NE(stream, 0u);
    const DWORD length = bass.BASS_StreamGetLength(stream);
    EXPECT_EQ(length, DWORD(RATE) * 2);
    // The stream is mono and lasts one second, so its length is 88200 bytes and the middle lies at
    // 44100, half a second in.
    EXPECT_TRUE(bass.BASS_ChannelSetPosition(stream, length / 2));
    EXPECT_EQ(bass.BASS_ChannelGetPosition(stream), length / 2);
    // One 16-bit mono frame past the end is already refused, so the limit is checked as closely as
    // the format allows.
    EXPECT_FALSE(bass.BASS_ChannelSetPosition(stream, length + 2));
    EXPECT_EQ(bass.BASS_ErrorGetCode(), BASS_ERROR_POSITION);
    ASSERT_TRUE(bass.BASS_StreamPlay(stream, 0, 0));     // resumes at the middle
    Sleep(0.2);
    EXPECT_GT(bass.BASS_ChannelGetPosition(stream), length / 2);
    EXPECT_TRUE(bass.BASS_ChannelStop(stream));
    // Stopping keeps the position, which is what lets a later play without flush go on from there.
    // It is read after the stop because it moves until then.
    const DWORD stopped = bass.BASS_ChannelGetPosition(stream);
    Sleep(0.1);
    EXPECT_EQ(bass.BASS_ChannelGetPosition(stream), stopped);
    ASSERT_TRUE(bass.BASS_StreamPlay(stream, 1, 0));     // flush: from the start
    // The limit is a tenth of a second, 8820 bytes. Going on from the stopped position would give
    // more than 44100, so the two outcomes cannot be confused.
    EXPECT_LT(bass.BASS_ChannelGetPosition(stream), DWORD(RATE / 10) * 2);
}

TEST_F(BassTest, ModuleMusicPlaysAndAWaveFileIsNoMusic)
{
    const std::string module = MakeModule();
    const HMUSIC music = bass.BASS_MusicLoad(1, module.data(), 0, DWORD(module.size()), BASS_MUSIC_RAMP);
    ASSERT_NE(music, 0u) << bass.BASS_ErrorGetCode();
    // BASS_StreamGetLength takes music handles too. The module lasts 2.56 s, which is 112896
    // stereo frames or 451584 bytes.
    EXPECT_EQ(bass.BASS_StreamGetLength(music), DWORD(2.56 * RATE) * 4);
    ASSERT_TRUE(bass.BASS_MusicPlay(music));
    Sleep(0.4);
    EXPECT_EQ(bass.BASS_ChannelIsActive(music), BASS_ACTIVE_PLAYING);
    EXPECT_TRUE(bass.BASS_ChannelStop(music));
    bass.BASS_MusicFree(music);
    EXPECT_EQ(bass.BASS_ErrorGetCode(), BASS_OK);

    const std::string wave = MakeWave(RATE, 1, Sine(RATE, 1, 0.2, 440.0, 8000.0));
    EXPECT_EQ(bass.BASS_MusicLoad(1, wave.data(), 0, DWORD(wave.size()), 0x81), 0u);
    EXPECT_EQ(bass.BASS_ErrorGetCode(), BASS_ERROR_FORMAT);
    const Levels levels = Measure(Finish());
    // Only a lower bound: this shows that the music reached both sides before it was stopped, not
    // how loud it should be.
    EXPECT_GT(levels.left, 1000.0);
    EXPECT_GT(levels.right, 1000.0);
}

// The user pointer must lead to a std::atomic<int> that lives as long as the sync can fire.
// CallEachWithHandle passes nullptr, which is fine only because setting the sync is expected to
// fail there.
void CountCall(HSYNC, DWORD, DWORD, void* user)
{
    ++*static_cast<std::atomic<int>*>(user);
}

TEST_F(BassTest, LoopingSampleRepeatsUntilStoppedAndSignalsEachPass)
{
    const std::string wave = MakeWave(RATE, 1, Sine(RATE, 1, 0.1, 440.0, 8000.0));
    const HSAMPLE sample = bass.BASS_SampleLoad(1, wave.data(), 0, DWORD(wave.size()), 1,
                                                BASS_SAMPLE_LOOP | BASS_SAMPLE_VAM);
    ASSERT_NE(sample, 0u);
    const HCHANNEL channel = bass.BASS_SamplePlay(sample);
    ASSERT_NE(channel, 0u);
    // Declared in the test, so the channel has to be stopped or freed before they go out of scope.
    std::atomic<int> passes = 0, halfway = 0;
    EXPECT_NE(bass.BASS_ChannelSetSync(channel, BASS_SYNC_END, 0, CountCall, &passes), 0u);
    // A WAVE header of 44 bytes precedes the data, so this is the middle of a pass: 0.1 s is 4410
    // frames or 8820 bytes, and the sync sits at 4410.
    EXPECT_NE(bass.BASS_ChannelSetSync(channel, BASS_SYNC_POS, DWORD(wave.size() - 44) / 2, CountCall, &halfway), 0u);
    Sleep(0.55);
    EXPECT_EQ(bass.BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
    // Five passes of 0.1 s fit into 0.55 s. Asking for three leaves room for a late start on a
    // busy machine.
    EXPECT_GE(passes.load(), 3);
    EXPECT_GE(halfway.load(), 3);
    EXPECT_EQ(bass.BASS_SamplePlay(sample), 0u);         // its one playback is busy
    EXPECT_EQ(bass.BASS_ErrorGetCode(), BASS_ERROR_NOCHAN);
    EXPECT_TRUE(bass.BASS_ChannelStop(channel));
    EXPECT_EQ(bass.BASS_ChannelIsActive(channel), BASS_ACTIVE_STOPPED);
    const int counted = passes.load();
    Sleep(0.2);
    EXPECT_EQ(passes.load(), counted);
    const HCHANNEL again = bass.BASS_SamplePlay(sample);  // the stopped one gives up its place
    EXPECT_NE(again, 0u);
    // The new playback has its own handle. The old one is not taken over by it, so a caller still
    // holding the old one cannot stop the new sound by mistake.
    EXPECT_FALSE(bass.BASS_ChannelStop(channel));
    EXPECT_EQ(bass.BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    bass.BASS_SampleFree(sample);
    // Freeing the sample ends its playbacks as well, so the handle of the second one is gone.
    EXPECT_FALSE(bass.BASS_ChannelStop(again));
}

TEST_F(BassTest, OutputStopPausesEveryChannelAndStartResumes)
{
    const std::string wave = MakeWave(RATE, 2, Sine(RATE, 2, 0.5, 440.0, 8000.0));
    const HSAMPLE sample = bass.BASS_SampleLoad(1, wave.data(), 0, DWORD(wave.size()), 1, 0x44);
    const HCHANNEL channel = bass.BASS_SamplePlay(sample);
    ASSERT_TRUE(bass.BASS_Stop());
    EXPECT_EQ(bass.BASS_ChannelIsActive(channel), BASS_ACTIVE_PAUSED);
    // Read after BASS_Stop, as the position would still move before it. The channel reports
    // paused, not stopped, and so can go on from here after BASS_Start.
    const DWORD position = bass.BASS_ChannelGetPosition(channel);
    Sleep(0.1);
    EXPECT_EQ(bass.BASS_ChannelGetPosition(channel), position);
    ASSERT_TRUE(bass.BASS_Start());
    EXPECT_EQ(bass.BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
    Sleep(0.1);
    EXPECT_GT(bass.BASS_ChannelGetPosition(channel), position);
}

// Volume runs from 0 to 100 and pan from -100 for left only to 100 for right only.
struct MixCase {
    const char* name;
    int         volume;
    int         pan;
    double      left;     // expected fractions of the full level
    double      right;
};

class BassMixTest : public BassTest, public ::testing::WithParamInterface<MixCase> {};

TEST_P(BassMixTest, VolumeAndPanScaleEachSide)
{
    const MixCase& mix = GetParam();
    const double full = 10000.0 / std::sqrt(2.0);
    const std::string wave = MakeWave(RATE, 2, Sine(RATE, 2, 0.3, 440.0, 10000.0));
    const HSAMPLE sample = bass.BASS_SampleLoad(1, wave.data(), 0, DWORD(wave.size()), 1, 0);
    const HCHANNEL channel = bass.BASS_SamplePlay(sample);
    // The channel is already playing, and sound mixed before these values take effect counts in
    // Measure too. On a side that should be silent, the tolerance of 250 allows only about 0.4 ms
    // at full level (7071 * sqrt(0.000375 / 0.3) = 250), so nothing slow may come between the play
    // call and this one.
    ASSERT_TRUE(bass.BASS_ChannelSetAttributes(channel, BASS_KEEP_FREQUENCY, mix.volume, mix.pan));
    DWORD freq = 0, volume = 0;
    int pan = 0;
    ASSERT_TRUE(bass.BASS_ChannelGetAttributes(channel, &freq, &volume, &pan));
    EXPECT_EQ(freq, DWORD(RATE));
    EXPECT_EQ(volume, DWORD(mix.volume));
    EXPECT_EQ(pan, mix.pan);
    EXPECT_TRUE(WaitUntilStopped(channel, 3.0));
    const Levels levels = Measure(Finish());
    EXPECT_NEAR(levels.left, full * mix.left, 250.0);
    EXPECT_NEAR(levels.right, full * mix.right, 250.0);
}

// Pan only lowers the side it moves away from, and in a straight line; the other side keeps the
// full volume. Volume 80 with pan -50 gives 0.8 on the left and 0.8 * (1 - 0.5) = 0.4 on the
// right.
INSTANTIATE_TEST_SUITE_P(Cases, BassMixTest, ::testing::Values(
    MixCase{"Full", 100, 0, 1.0, 1.0},
    MixCase{"HalfVolume", 50, 0, 0.5, 0.5},
    MixCase{"Left", 100, -100, 1.0, 0.0},
    MixCase{"Right", 100, 100, 0.0, 1.0},
    MixCase{"HalfRight", 100, 50, 0.5, 1.0},
    MixCase{"QuieterHalfLeft", 80, -50, 0.8, 0.4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BassTest, UnchangedValuesKeepAttributesAndBadOnesAreRefused)
{
    // The sample's rate differs from the output's and from the 30000 set below, so it is clear
    // which of the three a query returns.
    const std::string wave = MakeWave(22050, 1, Sine(22050, 1, 0.5, 440.0, 8000.0));
    const HSAMPLE sample = bass.BASS_SampleLoad(1, wave.data(), 0, DWORD(wave.size()), 1, 0);
    const HCHANNEL channel = bass.BASS_SamplePlay(sample);
    ASSERT_TRUE(bass.BASS_ChannelSetAttributes(channel, 30000, 40, -20));
    ASSERT_TRUE(bass.BASS_ChannelSetAttributes(channel, BASS_KEEP_FREQUENCY, 60, BASS_KEEP_PAN));
    DWORD freq = 0, volume = 0;
    int pan = 0;
    ASSERT_TRUE(bass.BASS_ChannelGetAttributes(channel, &freq, &volume, &pan));
    EXPECT_EQ(freq, 30000u);
    EXPECT_EQ(volume, 60u);
    EXPECT_EQ(pan, -20);
    // Frequency 0 goes back to the rate the sample was loaded with, unlike BASS_KEEP_FREQUENCY,
    // which keeps the 30000 set before.
    ASSERT_TRUE(bass.BASS_ChannelSetAttributes(channel, 0, BASS_KEEP_VOLUME, BASS_KEEP_PAN));
    ASSERT_TRUE(bass.BASS_ChannelGetAttributes(channel, &freq, nullptr, nullptr));
    EXPECT_EQ(freq, 22050u);
    // One value in each set is out of range: frequency 50, volume 101, pan 101, volume -2. Only
    // the first element names its type; the list takes its element type from it, and the braced
    // ones convert to that.
    for (const auto& [f, v, p] : {std::tuple{50, 50, 0}, {1000, 101, 0}, {1000, 50, 101}, {1000, -2, 0}}) {
        EXPECT_FALSE(bass.BASS_ChannelSetAttributes(channel, f, v, p));
        EXPECT_EQ(bass.BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
    }
    ASSERT_TRUE(bass.BASS_ChannelGetAttributes(channel, &freq, &volume, &pan));
    // A refused call changes nothing at all. The first bad set carried the valid volume 50, which
    // would show up here if the values were applied one by one.
    EXPECT_EQ(volume, 60u);
}

TEST_F(BassTest, SampleInfoCarriesTheDistancesIntoNewPlaybacks)
{
    const std::string wave = MakeWave(RATE, 2, Sine(RATE, 2, 0.2, 440.0, 8000.0));
    const HSAMPLE sample = bass.BASS_SampleLoad(1, wave.data(), 0, DWORD(wave.size()), 3, 0x48 | BASS_SAMPLE_LOOP);
    ASSERT_NE(sample, 0u);
    BASS_SAMPLE info{};
    ASSERT_TRUE(bass.BASS_SampleGetInfo(sample, &info));
    EXPECT_EQ(info.freq, DWORD(RATE));
    EXPECT_EQ(info.length, DWORD(wave.size() - 44));
    EXPECT_EQ(info.max, 3u);
    EXPECT_EQ(info.flags, 0x48u | BASS_SAMPLE_LOOP);
    info.mindist = 35.0f;
    info.maxdist = 1000.0f;
    // A wrong length on purpose: the call must succeed and ignore it.
    info.length = 1;
    ASSERT_TRUE(bass.BASS_SampleSetInfo(sample, &info));
    BASS_SAMPLE back{};
    ASSERT_TRUE(bass.BASS_SampleGetInfo(sample, &back));
    EXPECT_EQ(back.mindist, 35.0f);
    EXPECT_EQ(back.maxdist, 1000.0f);
    EXPECT_EQ(back.length, DWORD(wave.size() - 44));   // read-only
    // The minimum is still 35 from above, so the pair is out of order.
    info.maxdist = 10.0f;                              // below the minimum
    EXPECT_FALSE(bass.BASS_SampleSetInfo(sample, &info));
    EXPECT_EQ(bass.BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
    EXPECT_FALSE(bass.BASS_SampleGetInfo(sample, nullptr));
    const HCHANNEL channel = bass.BASS_SamplePlay3D(sample, nullptr, nullptr, nullptr);
    EXPECT_NE(channel, 0u);
    EXPECT_TRUE(bass.BASS_ChannelSet3DAttributes(channel, -1, 35.0f, 1000.0f, -1, -1, -1));
    // The distances are left at -1, so the mode 7 is the only reason for the refusal. The next
    // call has a valid mode and fails for its distances alone.
    EXPECT_FALSE(bass.BASS_ChannelSet3DAttributes(channel, 7, -1.0f, -1.0f, -1, -1, -1));
    EXPECT_FALSE(bass.BASS_ChannelSet3DAttributes(channel, -1, 50.0f, 40.0f, -1, -1, -1));
}

struct PlaceCase {
    const char*   name;
    BASS_3DVECTOR position;
    double        left;    // expected level range of each side, as fractions of the sample's own level
    double        right;
    double        tolerance;
};

class BassPlaceTest : public BassTest, public ::testing::WithParamInterface<PlaceCase> {};

// The listener stands at the origin facing +z; minimum distance 1, so the level
// falls as 1 / distance beyond it.
TEST_P(BassPlaceTest, DistanceDampsAndSideSelectsTheSpeaker)
{
    const PlaceCase& place = GetParam();
    const std::string wave = MakeWave(RATE, 1, Sine(RATE, 1, 0.3, 440.0, 10000.0));
    const HSAMPLE sample = bass.BASS_SampleLoad(1, wave.data(), 0, DWORD(wave.size()), 1, 0x48);
    const BASS_3DVECTOR origin{}, front{0.0f, 0.0f, 1.0f}, top{0.0f, 1.0f, 0.0f};
    // Sets the listener's position, velocity, front and top, in this order.
    ASSERT_TRUE(bass.BASS_Set3DPosition(&origin, &origin, &front, &top));
    // The position goes in with the play call, so there is no stretch of sound from another place
    // that would spoil the measured level.
    const HCHANNEL channel = bass.BASS_SamplePlay3D(sample, &place.position, &origin, &origin);
    ASSERT_NE(channel, 0u);
    bass.BASS_Apply3D();
    EXPECT_TRUE(WaitUntilStopped(channel, 3.0));
    const Levels levels = Measure(Finish());
    const double full = 10000.0 / std::sqrt(2.0);
    EXPECT_NEAR(levels.left / full, place.left, place.tolerance);
    EXPECT_NEAR(levels.right / full, place.right, place.tolerance);
}

// Straight ahead, both speakers share the sound at equal power, 0.707 each. At distance 2 that is
// 0.5 * 0.707 = 0.354 of the full level. To one side, that speaker gets everything: at distance 4
// it has 0.25, about 1768 of 7071, and the other has nothing.
INSTANTIATE_TEST_SUITE_P(Cases, BassPlaceTest, ::testing::Values(
    PlaceCase{"AheadAtTwo", {0.0f, 0.0f, 2.0f}, 0.5 * 0.707, 0.5 * 0.707, 0.08},
    PlaceCase{"AheadAtEight", {0.0f, 0.0f, 8.0f}, 0.125 * 0.707, 0.125 * 0.707, 0.03},
    PlaceCase{"RightAtFour", {4.0f, 0.0f, 0.0f}, 0.0, 0.25, 0.06},
    PlaceCase{"LeftAtFour", {-4.0f, 0.0f, 0.0f}, 0.25, 0.0, 0.06}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BassTest, TwoThreadsCallAtOnce)
{
    const std::string wave = MakeWave(RATE, 1, Sine(RATE, 1, 0.05, 440.0, 4000.0));
    const std::string module = MakeModule();
    // Set from both threads, hence atomic, and checked once after the join. Error codes are not
    // looked at in this test.
    std::atomic<bool> failed = false;
    auto jingle = [&] {
        for (int round = 0; round < 40; round++) {
            const HSAMPLE sample = bass.BASS_SampleLoad(1, wave.data(), 0, DWORD(wave.size()), 1, 0x44);
            const HCHANNEL channel = bass.BASS_SamplePlay(sample);
            if (!sample || !channel)
                failed = true;
            // Twenty volume changes per round on a playing channel, 800 over the test, so that
            // they overlap with the loading, moving and freeing on the other thread.
            for (int volume = 5; volume <= 100; volume += 5)
                bass.BASS_ChannelSetAttributes(channel, -1, volume, -101);
            bass.BASS_ChannelStop(channel);
            bass.BASS_SampleFree(sample);
        }
    };
    auto main = [&] {
        for (int round = 0; round < 40; round++) {
            const HSAMPLE sample = bass.BASS_SampleLoad(1, wave.data(), 0, DWORD(wave.size()), 4, 0x48);
            const HMUSIC music = bass.BASS_MusicLoad(1, module.data(), 0, DWORD(module.size()), 0x81);
            bass.BASS_MusicPlay(music);
            // The sound starts at (0, 0, 1) and moves one unit to the right per round, so the 3D
            // state is different each time it is applied.
            const BASS_3DVECTOR p{float(round), 0.0f, 1.0f}, zero{};
            const HCHANNEL channel = bass.BASS_SamplePlay3D(sample, &p, nullptr, nullptr);
            bass.BASS_ChannelSet3DPosition(channel, &p, &zero, &zero);
            bass.BASS_ChannelSet3DPosition(music, &p, &zero, &zero);
            bass.BASS_Set3DPosition(&zero, &zero, &p, nullptr);
            bass.BASS_Apply3D();
            bass.BASS_ChannelGetPosition(music);
            bass.BASS_ChannelStop(0);
            bass.BASS_ChannelStop(music);
            bass.BASS_MusicFree(music);
            bass.BASS_SampleFree(sample);
            if (!sample || !music || !channel)
                failed = true;
        }
    };
    std::thread other(jingle);
    main();
    // The other thread uses the test's locals by reference, so it must have ended before they are
    // destroyed and before failed is read.
    other.join();
    EXPECT_FALSE(failed);
}

// The kind selects the loading call that gets the bytes. A std::string keeps its length, so data
// with zero bytes in it stays whole.
struct BadData {
    const char* what;
    enum { STREAM, MUSIC, SAMPLE } kind;
    std::string bytes;
};

// A size beyond the end gives back the whole string, so a cut only damages data that is longer
// than the size asked for.
std::string Cut(const std::string& bytes, std::size_t size) { return bytes.substr(0, size); }

std::vector<BadData> BadDataCases()
{
    const std::string wave = MakeWave(RATE, 2, Sine(RATE, 2, 0.3, 440.0, 8000.0));
    // If the encoder fails, this is empty and the cases built from it turn into further cases of
    // empty data, which expect the same error.
    const std::string mp3 = MakeMp3(CBassLoader::Get().Dir(), wave);
    const std::string module = MakeModule();
    std::string wrongFormat = wave;
    // Bytes 20 and 21 of the header hold the format tag, low byte first, and 1 stands for PCM.
    // Bytes 22 and 23 hold the channel count in the same way, so one byte is enough for either
    // change.
    wrongFormat[20] = 2;        // ADPCM
    std::string manyChannels = wave;
    manyChannels[22] = 6;
    // The WAVE cuts end at different places: 30 lies inside the format chunk, 36 right before the
    // data chunk, and at 1000 the header still promises 52920 bytes while only 956 follow.
    std::vector<BadData> cases = {
        {"text as MP3", BadData::STREAM, std::string(4000, 'x')},
        {"empty MP3", BadData::STREAM, ""},
        {"MP3 cut inside its first frame", BadData::STREAM, Cut(mp3, 200)},
        {"text as module", BadData::MUSIC, std::string(4000, 'x')},
        {"module cut in its header", BadData::MUSIC, Cut(module, 600)},
        {"empty module", BadData::MUSIC, ""},
        {"text as WAVE", BadData::SAMPLE, std::string(4000, 'x')},
        {"WAVE cut in its header", BadData::SAMPLE, Cut(wave, 30)},
        {"WAVE cut in its data", BadData::SAMPLE, Cut(wave, 1000)},
        {"WAVE without data", BadData::SAMPLE, Cut(wave, 36)},
        {"WAVE of an unknown coding", BadData::SAMPLE, wrongFormat},
        {"WAVE of six channels", BadData::SAMPLE, manyChannels},
        {"MP3 as WAVE", BadData::SAMPLE, mp3},
    };
    return cases;
}

TEST_F(BassTest, DamagedDataGivesAFormatError)
{
    for (const BadData& bad : BadDataCases()) {
        SCOPED_TRACE(bad.what);
        // A copy of exactly the given size, so that ASan sees every read past it.
        std::vector<char> bytes(bad.bytes.begin(), bad.bytes.end());
        // The empty cases thereby also cover a null pointer with size 0.
        const void* data = bytes.empty() ? nullptr : bytes.data();
        const DWORD size = DWORD(bytes.size());
        DWORD handle = 0;
        switch (bad.kind) {
        case BadData::STREAM: handle = bass.BASS_StreamCreateFile(1, data, 0, size, 0x20000); break;
        case BadData::MUSIC:  handle = bass.BASS_MusicLoad(1, data, 0, size, 0); break;
        case BadData::SAMPLE: handle = bass.BASS_SampleLoad(1, data, 0, size, 1, 0x44); break;
        }
        EXPECT_EQ(handle, 0u);
        EXPECT_EQ(bass.BASS_ErrorGetCode(), BASS_ERROR_FORMAT);
    }
}

TEST_F(BassTest, FilesAreNotRead)
{
    // The first argument 0 makes the second a file name. The call is refused as if the file could
    // not be opened.
    EXPECT_EQ(bass.BASS_StreamCreateFile(0, "music.mp3", 0, 0, 0), 0u);
    EXPECT_EQ(bass.BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
    EXPECT_EQ(bass.BASS_SampleLoad(0, "sample.wav", 0, 0, 1, 0), 0u);
    EXPECT_EQ(bass.BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
}

// Every entry that takes a handle, called with one.
void CallEachWithHandle(const BassEntries& bass, DWORD handle, DWORD expected)
{
    // Each lambda returns true when its call failed in the way that entry reports failure: FALSE,
    // a zero handle, BASS_INVALID or the stopped state. Entries without a result return true
    // regardless, and only the error code judges them.
    BASS_SAMPLE info{};
    const BASS_3DVECTOR zero{};
    DWORD freq = 0;
    // Every lambda has its own type; std::function lets them stand in one array.
    struct Call { const char* name; std::function<bool()> failed; };
    const Call calls[] = {
        {"StreamPlay", [&] { return !bass.BASS_StreamPlay(handle, 1, 0); }},
        {"StreamFree", [&] { bass.BASS_StreamFree(handle); return true; }},
        {"StreamGetLength", [&] { return bass.BASS_StreamGetLength(handle) == BASS_INVALID; }},
        {"MusicPlay", [&] { return !bass.BASS_MusicPlay(handle); }},
        {"MusicFree", [&] { bass.BASS_MusicFree(handle); return true; }},
        {"ChannelIsActive", [&] { return bass.BASS_ChannelIsActive(handle) == BASS_ACTIVE_STOPPED; }},
        {"ChannelStop", [&] { return !bass.BASS_ChannelStop(handle); }},
        {"ChannelSetPosition", [&] { return !bass.BASS_ChannelSetPosition(handle, 0); }},
        {"ChannelGetPosition", [&] { return bass.BASS_ChannelGetPosition(handle) == BASS_INVALID; }},
        {"ChannelSetAttributes", [&] { return !bass.BASS_ChannelSetAttributes(handle, 0, 100, 0); }},
        {"ChannelGetAttributes", [&] { return !bass.BASS_ChannelGetAttributes(handle, &freq, nullptr, nullptr); }},
        {"ChannelSetSync", [&] { return !bass.BASS_ChannelSetSync(handle, BASS_SYNC_END, 0, CountCall, nullptr); }},
        {"ChannelRemoveSync", [&] { return !bass.BASS_ChannelRemoveSync(handle, 1); }},
        {"ChannelSet3DPosition", [&] { return !bass.BASS_ChannelSet3DPosition(handle, &zero, &zero, &zero); }},
        {"ChannelSet3DAttributes", [&] { return !bass.BASS_ChannelSet3DAttributes(handle, -1, 1, 2, -1, -1, -1); }},
        {"SamplePlay", [&] { return !bass.BASS_SamplePlay(handle); }},
        {"SamplePlay3D", [&] { return !bass.BASS_SamplePlay3D(handle, nullptr, nullptr, nullptr); }},
        {"SampleFree", [&] { bass.BASS_SampleFree(handle); return true; }},
        {"SampleGetInfo", [&] { return !bass.BASS_SampleGetInfo(handle, &info); }},
        {"SampleSetInfo", [&] { return !bass.BASS_SampleSetInfo(handle, &info); }},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        EXPECT_TRUE(call.failed());
        // Read straight after the call, before another entry can replace the code. The check
        // continues after a mismatch, and the trace names the entry.
        EXPECT_EQ(bass.BASS_ErrorGetCode(), expected);
    }
}

TEST_F(BassTest, NoOrUnknownHandleIsAnError)
{
    CallEachWithHandle(bass, 0, BASS_ERROR_HANDLE);
    CallEachWithHandle(bass, 0x12345, BASS_ERROR_HANDLE);
    const std::string wave = MakeWave(RATE, 1, Sine(RATE, 1, 0.1, 440.0, 8000.0));
    const HSAMPLE sample = bass.BASS_SampleLoad(1, wave.data(), 0, DWORD(wave.size()), 1, 0);
    EXPECT_FALSE(bass.BASS_ChannelStop(sample));        // a sample is no channel
    EXPECT_EQ(bass.BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    // The sample was loaded without flags, so its channel is valid but has no 3D position, which
    // is a different error from a bad handle.
    const HCHANNEL channel = bass.BASS_SamplePlay(sample);
    EXPECT_FALSE(bass.BASS_ChannelSet3DPosition(channel, nullptr, nullptr, nullptr));
    EXPECT_EQ(bass.BASS_ErrorGetCode(), BASS_ERROR_NO3D);
    bass.BASS_SampleFree(sample);
    // The channel's sample is gone, so a handle that did work a moment ago must now fail like one
    // that was never given out.
    CallEachWithHandle(bass, channel, BASS_ERROR_HANDLE);
}

TEST_F(BassTest, CallsOutsideInitAreErrors)
{
    EXPECT_FALSE(bass.BASS_Init(-1, RATE, 0, nullptr));
    EXPECT_EQ(bass.BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
    bass.BASS_Free();
    // Without an open output the missing init is reported before the handle is judged; otherwise
    // this would be BASS_ERROR_HANDLE.
    CallEachWithHandle(bass, 1, BASS_ERROR_INIT);
    EXPECT_FALSE(bass.BASS_Start());
    EXPECT_EQ(bass.BASS_ErrorGetCode(), BASS_ERROR_INIT);
    bass.BASS_Free();
    EXPECT_EQ(bass.BASS_ErrorGetCode(), BASS_ERROR_INIT);
    // No A3D hardware: the application falls back to plain 3D.
    EXPECT_FALSE(bass.BASS_Init(-1, RATE, BASS_DEVICE_A3D, nullptr));
    EXPECT_EQ(bass.BASS_ErrorGetCode(), BASS_ERROR_NOTAVAIL);
    // Succeeds only if the refused A3D attempt left the library closed; a half-opened one would
    // answer BASS_ERROR_ALREADY. TearDown then closes this output.
    EXPECT_TRUE(bass.BASS_Init(-1, RATE, BASS_DEVICE_3D, nullptr));
}

// Without any sound device (no OpenAL backend by that name) the default
// output is a silent one that still plays in time and pauses; a device asked
// for by number fails. A process of its own: OpenAL reads its configuration once.
int PlayWithoutADevice()
{
    // The result is an exit code: 0 for success, and a different number for each step that failed,
    // as assertions of this child process would not reach the test.
    const BassEntries& bass = CBassLoader::Get("no-such-driver").Entries();
    if (bass.BASS_Init(1, RATE, 0, nullptr) || bass.BASS_ErrorGetCode() != BASS_ERROR_DRIVER)
        return 2;
    if (!bass.BASS_Init(-1, RATE, BASS_DEVICE_3D, nullptr) || !bass.BASS_Start())
        return 3;
    const std::string wave = MakeWave(RATE, 1, Sine(RATE, 1, 0.5, 440.0, 8000.0));
    const HSAMPLE sample = bass.BASS_SampleLoad(1, wave.data(), 0, DWORD(wave.size()), 1, 0);
    // Taken before the play call, so the time measured below cannot come out shorter than the
    // playback itself.
    const auto start = std::chrono::steady_clock::now();
    const HCHANNEL channel = bass.BASS_SamplePlay(sample);
    if (!channel)
        return 4;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    if (!bass.BASS_Stop())
        return 5;
    const DWORD paused = bass.BASS_ChannelGetPosition(channel);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Position 0 would mean that the silent output does not advance at all; a changed one, that it
    // ignores the pause.
    if (paused == 0 || bass.BASS_ChannelGetPosition(channel) != paused || !bass.BASS_Start())
        return 6;
    while (bass.BASS_ChannelIsActive(channel) != BASS_ACTIVE_STOPPED) {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(5))
            return 7;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Half a second of sound and a fifth of a second of pause, not at once.
    if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(650))
        return 8;
    bass.BASS_Free();
    return 0;
}

TEST(BassWithoutDeviceTest, DefaultOutputFallsBackToASilentOneThatKeepsTime)
{
    // In this style the child starts the test program afresh and runs only this test, instead of
    // going on from a copy of the current process. Audio state set up by earlier tests is
    // therefore not carried over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern is matched against what the child writes to stderr, so the fallback must also be
    // announced there.
    EXPECT_EXIT(std::exit(PlayWithoutADevice()), ::testing::ExitedWithCode(0),
                "No sound device could be opened: the sound plays on a silent output\\.");
}

} // namespace
