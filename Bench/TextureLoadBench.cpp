// 100 pictures of 256 x 256 loaded through CTexture::Load (decode, convert,
// upload, cache) against decoding them alone; "ratio" is load time over
// decode time.
#include "Foundation/PngLoader.h"
#include "Render/D3D7Texture.h"
#include "Support/D3DTestDevice.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr u32 COUNT = 100, SIDE = 256;

std::string NameOf(u32 i) { return "bench" + std::to_string(i) + ".png"; }

void WritePictures(CD3DTestDevice& test)
{
    for (u32 i = 0; i < COUNT; ++i)
        test.WritePng(NameOf(i), SIDE, SIDE, [i](u32 x, u32 y) { return (x * 2654435761u ^ y * 40503u ^ i) & 0xFFFFFF; });
}

double Seconds(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void TextureLoad(benchmark::State& state)
{
    CD3DTestDevice test({u32(state.range(0))});
    test.Backend().SetRecording(false);
    WritePictures(test);
    std::vector<u8> pixels(SIDE * SIDE * 3);
    double decoding = 0, loading = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (u32 i = 0; i < COUNT; ++i) {
            CPngLoader png;
            u32 w = 0, h = 0;
            png.PngLoad(NameOf(i).c_str(), &w, &h);
            png.PngLoad(NameOf(i).c_str(), pixels.data());
            benchmark::DoNotOptimize(pixels.data());
        }
        decoding += Seconds(start);

        start = std::chrono::steady_clock::now();
        std::vector<std::unique_ptr<CD3D7Texture>> textures;
        for (u32 i = 0; i < COUNT; ++i) {
            textures.push_back(std::make_unique<CD3D7Texture>(&test.Device()));
            textures.back()->Load(NameOf(i), 0, 1);
        }
        textures.clear();   // empties the cache: the next pass decodes again
        const double seconds = Seconds(start);
        loading += seconds;
        state.SetIterationTime(seconds);
        test.log.clear();
    }
    state.counters["ratio"] = decoding > 0 ? loading / decoding : 0;
    state.counters["textures/s"] = benchmark::Counter(double(COUNT) * double(state.iterations()) / loading);
}

} // namespace

BENCHMARK(TextureLoad)->Arg(32)->Arg(16)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
