// Texture-loading converters and the mipmap resampler on a 1024 x 1024 picture,
// each against a plain loop that copies the same bytes. The "vs_copy" counter is
// the converter's time over the copy's: how far the conversion is from memory speed.
#include "Foundation/PixelConvert.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

constexpr i32 SIDE = 1024;
constexpr u32 COUNT = u32(SIDE) * SIDE;

using Clock = std::chrono::steady_clock;

std::vector<u8> Pattern(std::size_t bytes)
{
    std::vector<u8> data(bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        data[i] = u8(i * 131 + (i >> 10));
    return data;
}

// The baseline: a byte loop over the bytes the converter reads.
f64 TimeCopy(const u8* source, u8* target, std::size_t bytes)
{
    const auto start = Clock::now();
    for (std::size_t i = 0; i < bytes; ++i)
        target[i] = source[i];
    benchmark::DoNotOptimize(target);
    benchmark::ClobberMemory();
    return std::chrono::duration<f64>(Clock::now() - start).count();
}

// Runs work (timed) against the copy of copyBytes from the picture; prepare is untimed.
template <typename Prepare, typename Work>
void RunAgainstCopy(benchmark::State& state, std::size_t copyBytes, Prepare prepare, Work work)
{
    const std::vector<u8> picture = Pattern(copyBytes);
    std::vector<u8> copy(copyBytes);
    f64 convertSeconds = 0;
    f64 copySeconds = 0;
    for (auto _ : state) {
        prepare(picture);
        const auto start = Clock::now();
        work();
        benchmark::ClobberMemory();
        const f64 elapsed = std::chrono::duration<f64>(Clock::now() - start).count();
        state.SetIterationTime(elapsed);
        convertSeconds += elapsed;
        copySeconds += TimeCopy(picture.data(), copy.data(), copyBytes);
    }
    state.counters["vs_copy"] = convertSeconds / copySeconds;
    state.counters["copy_ms"] = 1000 * copySeconds / f64(state.iterations());
    state.SetBytesProcessed(i64(state.iterations()) * i64(copyBytes));
}

void BM_ConvertRgb24To32(benchmark::State& state)
{
    u8* pixels = nullptr;
    RunAgainstCopy(
        state, std::size_t(COUNT) * 3,
        [&](const std::vector<u8>& picture) {
            FreePixels(pixels);
            pixels = AllocPixels(picture.size());
            std::memcpy(pixels, picture.data(), picture.size());
        },
        [&] { ConvertRgb24To32(&pixels, COUNT, 1); });
    FreePixels(pixels);
}

void BM_ConvertRgb24To16(benchmark::State& state)
{
    std::vector<u8> pixels(std::size_t(COUNT) * 3);
    RunAgainstCopy(
        state, pixels.size(),
        [&](const std::vector<u8>& picture) { std::memcpy(pixels.data(), picture.data(), picture.size()); },
        [&] { ConvertRgb24To16(RED_MASK_565, pixels.data(), COUNT, 1); });
}

// One mipmap step: 1024 x 1024 to 512 x 512; the copy moves the 512 x 512 pixels written.
void BM_Rescale32(benchmark::State& state)
{
    const std::vector<u8> bytes = Pattern(std::size_t(COUNT) * 4);
    std::vector<u32> source(COUNT);
    std::memcpy(source.data(), bytes.data(), bytes.size());
    std::vector<u32> target(COUNT / 4);
    RunAgainstCopy(
        state, target.size() * sizeof(u32), [](const std::vector<u8>&) {},
        [&] { Rescale32(source.data(), target.data(), SIDE, SIDE, SIDE / 2, SIDE / 2); });
}

} // namespace

BENCHMARK(BM_ConvertRgb24To32)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertRgb24To16)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rescale32)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
