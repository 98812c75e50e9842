#pragma once
// Two ways of drawing the same frame timed against each other in one run:
// each iteration draws the measured way, then the reference way; the
// iteration's time is the measured way's, and the allocations counted are
// the measured way's (link allocation_count).
#include "AllocationCount.h"
#include "Foundation/Types.h"

#include <benchmark/benchmark.h>

#include <chrono>

struct FrameComparison {
    double          measuredMs = 0;      // per frame
    double          referenceMs = 0;
    double          ratio = 0;           // measured over reference
    double          allocationsPerFrame = 0;
};

template <class Measured, class Reference>
FrameComparison CompareFrames(benchmark::State& state, Measured measured, Reference reference)
{
    const auto seconds = [](std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); };
    double measuredTime = 0, referenceTime = 0;
    u64 allocated = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const u64 before = AllocationCount();
        measured();
        allocated += AllocationCount() - before;
        const auto middle = std::chrono::steady_clock::now();
        reference();
        const auto end = std::chrono::steady_clock::now();
        measuredTime += seconds(middle - start);
        referenceTime += seconds(end - middle);
        state.SetIterationTime(seconds(middle - start));
    }
    FrameComparison result;
    const double frames = double(state.iterations());
    if (frames == 0)
        return result;
    result.measuredMs = 1000.0 * measuredTime / frames;
    result.referenceMs = 1000.0 * referenceTime / frames;
    result.ratio = referenceTime > 0 ? measuredTime / referenceTime : 0.0;
    result.allocationsPerFrame = double(allocated) / frames;
    return result;
}
