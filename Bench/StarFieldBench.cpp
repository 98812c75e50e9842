// One frame of the star field at Count 100, 1000 and 10000 for its points
// (routine 0), streaked sprites (1) and tumbling rocks with a sound each (2),
// on a device and an audio table that only count what they are asked: the
// time is the layer's own work, "device_calls" and "sound_calls" are per frame.
#include "Foundation/Log.h"
#include "Foundation/Random.h"
#include "Foundation/Sound.h"
#include "Foundation/TimeBase.h"
#include "Script/LayerFactory.h"
#include "Support/EffectDevice.h"
#include "Support/ModelFixture.h"
#include "Support/ShowDir.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// The lambdas in the sound table capture nothing, so their count has to live outside them.
u64 g_soundCalls = 0;

// The calls a frame of the field makes many times are counted, not written.
class CCountingDevice : public CEffectDevice {
public:
    // The overrides below raise this without calling the base, so one call is not counted here and
    // in calls as well; the frame loop adds the two.
    u64     counted = 0;                 // besides the calls written out

    void    Draw(PrimitiveType, const Vertex*, u32) override { ++counted; }
    void    DrawIndexed(PrimitiveType, const std::vector<Vertex>*, const std::vector<u16>*) override { ++counted; }
    // Stored as well as counted, so that a reader of world sees the last matrix set; fogEnabled
    // and lighting are kept likewise.
    void    SetWorld(const Matrix4& m) override
    {
        world = m;
        ++counted;
    }
    void    SetTexture(u32, CTexture*) override { ++counted; }
    void    ApplyStateBlock(u32) override { ++counted; }
    void    SetFogEnable(bool enable) override
    {
        fogEnabled = enable;
        ++counted;
    }
    void    SetLighting(bool enable) override
    {
        lighting = enable;
        ++counted;
    }
    void    SetAlphaBlendEnable(bool) override { ++counted; }
    void    SetZWriteEnable(bool) override { ++counted; }
    void    SetMaterial(const f32*) override { ++counted; }
};

// Every entry the field uses answers at once and counts itself.
void FillCountingSound(CSound& sound)
{
    // BASS reports a failed load or play as 0, so these entries give nonzero handles and the int
    // entries give 1; after a 0 the caller could drop the sound and make fewer calls.
    sound.BASS_SampleLoad = [](i32, const void*, u32, u32, u32, u32) -> u32 { ++g_soundCalls; return 13; };
    // The sample record is left as the caller passed it.
    sound.BASS_SampleGetInfo = [](u32, BASS_SAMPLE*) -> int { ++g_soundCalls; return 1; };
    sound.BASS_SampleSetInfo = [](u32, const BASS_SAMPLE*) -> int { ++g_soundCalls; return 1; };
    sound.BASS_Set3DFactors = [](float, float, float) -> int { ++g_soundCalls; return 1; };
    sound.BASS_SamplePlay3D = [](u32, const BASS_3DVECTOR*, const BASS_3DVECTOR*, const BASS_3DVECTOR*) -> u32 {
        ++g_soundCalls;
        return 14;
    };
    sound.BASS_ChannelSetAttributes = [](u32, i32, i32, i32) -> int { ++g_soundCalls; return 1; };
    sound.BASS_Set3DPosition = [](const BASS_3DVECTOR*, const BASS_3DVECTOR*, const BASS_3DVECTOR*,
                                  const BASS_3DVECTOR*) -> int {
        ++g_soundCalls;
        return 1;
    };
    sound.BASS_ChannelSet3DPosition = [](u32, const BASS_3DVECTOR*, const BASS_3DVECTOR*,
                                         const BASS_3DVECTOR*) -> int {
        ++g_soundCalls;
        return 1;
    };
    sound.BASS_Apply3D = [] { ++g_soundCalls; };
    sound.BASS_ChannelStop = [](u32) -> int { ++g_soundCalls; return 1; };
    sound.BASS_SampleFree = [](u32) { ++g_soundCalls; };
}

void BM_StarFieldFrame(benchmark::State& state)
{
    const i32 effect = i32(state.range(0));
    const i32 count = i32(state.range(1));
    // Declared ahead of the layer, as are device and sound, so that all three outlive it.
    CShowDir dir;
    MakeShowModel("rocks.keldamdl4", dir.Path());
    dir.WriteFile("rumble.wav", "RIFF");
    CCountingDevice device;
    CSound sound{CSound::EmptyTable{}};
    FillCountingSound(sound);
    device.sound = &sound;
    // An empty callback drops the log lines, so that writing them is not part of the time.
    SetLogCallback([](const char*) {});
    // Step, frame and seed are set before the layer is made, so that each run starts from the same
    // clock and the same random numbers.
    SetFixedStep(1, 25.0f);
    SetFrame(0);
    SRand(1);

    std::unique_ptr<CLayer> layer(CLayerFactory::CreateLayer("StarField", &device, nullptr));
    // Apart from Effect and Count the routines differ just in Length: 60 for the rocks, 6.8 for
    // points and sprites.
    const std::pair<const char*, std::string> params[] = {
        {"Effect", std::to_string(effect)}, {"Count", std::to_string(count)}, {"Speed", "14"}, {"SpeedDelta", "4"},
        {"Length", effect == 2 ? "60" : "6.8"}, {"PlaneScale", "9,6,1"}, {"Texture", "star.png"},
        {"MDLFile", "rocks.keldamdl4"}, {"Object", "Rock1.UserModif"}, {"Object2", "Rock2.UserModif"},
        {"Object3", "Rock3.UserModif"}, {"File", "rumble.wav"}, {"StableTime", "100000"}};
    for (const auto& [name, value] : params)
        layer->SetParameter(name, value);
    // Init follows the parameters, so that it can work from the Count just set, and stands outside
    // the loop, so that its cost is not timed.
    layer->Init();

    i32 frame = 0;
    u64 calls = 0, sounds = 0;
    for (auto _ : state) {
        // All three tallies restart here, which also drops the calls made during Init and keeps
        // the written list from growing with the iterations.
        device.ClearCalls();
        device.counted = 0;
        g_soundCalls = 0;
        // Setup left the frame at 0, so the first one measured is 1 and every iteration moves the
        // clock on.
        SetFrame(++frame);
        layer->RenderIfActive();
        calls += device.counted + device.calls.size();
        sounds += g_soundCalls;
    }
    // The sums cover all iterations and kAvgIterations divides by their number: 3 frames of 200
    // calls add up to 600 and are reported as 200.
    state.counters["device_calls"] = benchmark::Counter(double(calls), benchmark::Counter::kAvgIterations);
    state.counters["sound_calls"] = benchmark::Counter(double(sounds), benchmark::Counter::kAvgIterations);
    state.SetLabel(effect == 0 ? "points" : effect == 1 ? "sprites" : "rocks");
    layer->Release();
    layer.reset();
    // Step and callback are global and nine argument pairs run in one process, so they are put
    // back before the next one.
    SetFixedStep(0, 0.0f);
    SetLogCallback(nullptr);
}

} // namespace

BENCHMARK(BM_StarFieldFrame)
    ->ArgsProduct({{0, 1, 2}, {100, 1000, 10000}})
    ->ArgNames({"effect", "count"})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
