// CPU time of the audio stand-in per second of mixed audio, as a ratio to real
// time: one looping MP3 stream and sixteen 3D samples moved every frame, beside
// the cost of an idle output. The output mixes on OpenAL Soft's null backend.
#include "Support/BassLoader.h"
#include "Support/SoundFiles.h"
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

namespace {

constexpr int RATE = 44100;
constexpr int SAMPLES = 16;

// CPU seconds used by all threads of the process together, so mixing done on a thread of the
// output's own is counted while the benchmark thread sleeps.
double ProcessSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Runs the output for one second per iteration, moving the 3D channels every 20 ms.
void MeasureMixing(benchmark::State& state, const BassEntries& bass, const std::vector<HCHANNEL>& moving)
{
    double cpu = 0.0, wall = 0.0;
    for (auto _ : state) {
        const double cpuStart = ProcessSeconds();
        const auto wallStart = std::chrono::steady_clock::now();
        for (int frame = 0; frame < 50; frame++) {
            for (std::size_t i = 0; i < moving.size(); i++) {
                // Each channel circles the listener's origin at a radius of 5, one radian ahead of
                // the channel before it, so every frame gives every channel a new position.
                const float angle = float(frame) * 0.05f + float(i);
                const BASS_3DVECTOR p{5.0f * std::sin(angle), 0.0f, 5.0f * std::cos(angle)}, zero{};
                bass.BASS_ChannelSet3DPosition(moving[i], &p, &zero, &zero);
            }
            bass.BASS_Apply3D();
            // The deadline is counted from the start of the second, not from the last wake-up, so
            // a late frame does not push back the later ones: frame 49 ends at 20 * 50 = 1000 ms.
            std::this_thread::sleep_until(wallStart + std::chrono::milliseconds(20 * (frame + 1)));
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        state.SetIterationTime(seconds);
        cpu += ProcessSeconds() - cpuStart;
        wall += seconds;
    }
    // Totals are divided, not per-iteration ratios averaged: 0.06 s of CPU over 3 s of wall time
    // gives 0.02, or 2% of one core.
    state.counters["cpu_per_audio_second"] = cpu / wall;
}

void BM_IdleOutput(benchmark::State& state)
{
    const BassEntries& bass = CBassLoader::Get("null").Entries();
    if (!bass.BASS_Init(-1, RATE, BASS_DEVICE_3D, nullptr)) {
        state.SkipWithError("no output");
        return;
    }
    // With no channels to move, the loop still calls BASS_Apply3D and sleeps as before, which
    // gives the baseline for the other benchmark.
    MeasureMixing(state, bass, {});
    bass.BASS_Free();
}

void BM_OneStreamAndSixteenSamples(benchmark::State& state)
{
    using namespace soundfiles;
    const CBassLoader& loader = CBassLoader::Get("null");
    const BassEntries& bass = loader.Entries();
    const std::string mp3 = MakeMp3(loader.Dir(), MakeWave(RATE, 2, Sine(RATE, 2, 5.0, 440.0, 8000.0)));
    const std::string wave = MakeWave(RATE, 1, Sine(RATE, 1, 0.7, 660.0, 3000.0));
    if (mp3.empty() || !bass.BASS_Init(-1, RATE, BASS_DEVICE_3D, nullptr)) {
        state.SkipWithError("no lame or no output");
        return;
    }
    // The stream plays from the memory of mp3, which therefore has to outlive it; the string is a
    // local that lasts past BASS_Free.
    const HSTREAM stream = bass.BASS_StreamCreateFile(1, mp3.data(), 0, DWORD(mp3.size()), 0x20000);
    bass.BASS_StreamPlay(stream, 1, BASS_SAMPLE_LOOP);
    // SAMPLES is also the limit on simultaneous playbacks, so the sixteen plays below can each
    // hold a channel instead of taking one from another.
    const HSAMPLE sample = bass.BASS_SampleLoad(1, wave.data(), 0, DWORD(wave.size()), SAMPLES,
                                                0x48 | BASS_SAMPLE_LOOP);
    std::vector<HCHANNEL> channels;
    for (int i = 0; i < SAMPLES; i++)
        channels.push_back(bass.BASS_SamplePlay3D(sample, nullptr, nullptr, nullptr));
    if (!stream || !sample || channels.back() == 0) {
        state.SkipWithError("the stand-in refused the test sounds");
        bass.BASS_Free();
        return;
    }
    MeasureMixing(state, bass, channels);
    bass.BASS_Free();
}

} // namespace

// An iteration lasts a real second, so the count is fixed at three.
BENCHMARK(BM_IdleOutput)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneStreamAndSixteenSamples)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
