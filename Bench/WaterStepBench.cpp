// The water text's simulation: one step over its 64 x 64 height field (every
// 0.3 s), and the per-frame rewrite of the surface (interpolation between the
// last two steps, face normals, the environment map's coordinates) without
// the device's draw. "pct_of_60fps_frame" is how much of a 60 fps frame
// (16.7 ms) one call takes, in percent.
#include "Effects/Layers/WaterSurface.h"
#include "Foundation/TimeBase.h"
#include "Support/RecordingRenderDevice.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace {

constexpr i32 SIDE = CWaterSurface::SIDE;

using Clock = std::chrono::steady_clock;

void CountFrameShare(benchmark::State& state, Clock::duration spent)
{
    const f64 perCall = std::chrono::duration<f64>(spent).count() / f64(state.iterations());
    state.counters["pct_of_60fps_frame"] = perCall * 60.0 * 100.0;
}

void WaterStep64(benchmark::State& state)
{
    std::vector<f32> heights[2] = {std::vector<f32>(SIDE * SIDE), std::vector<f32>(SIDE * SIDE)};
    for (i32 p = 0; p < SIDE * SIDE; ++p) {
        heights[0][p] = std::sin(f32(p) * 0.37f);
        heights[1][p] = std::cos(f32(p) * 0.11f);
    }
    i32 current = 0;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        WaterStep(heights[current].data(), heights[1 - current].data(), SIDE);
        current = 1 - current;
        benchmark::DoNotOptimize(heights[current].data());
        benchmark::ClobberMemory();
    }
    CountFrameShare(state, Clock::now() - start);
}
BENCHMARK(WaterStep64);

// A device that makes no vertex buffer: the surface computes its frame and
// draws nothing.
void WaterSurfaceFrame64(benchmark::State& state)
{
    CRecordingRenderDevice device;
    CWaterSurface surface(&device);
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        surface.Update();
        benchmark::ClobberMemory();
    }
    CountFrameShare(state, Clock::now() - start);
}
BENCHMARK(WaterSurfaceFrame64);

} // namespace

BENCHMARK_MAIN();
