// 100 pictures of 256 x 256 loaded through CTexture::Load (decode, convert,
// upload, cache) against decoding them alone, on the recording stand-in and
// on the OpenGL backend the program draws with; "ratio" is load time over
// decode time. The argument is the display's bits per pixel.
#include "OpenGLDevice.h"
#include "Foundation/Log.h"
#include "Foundation/PngLoader.h"
#include "Render/D3D7Texture.h"
#include "Support/D3DTestDevice.h"
#include "Support/PictureWriter.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr u32 COUNT = 100, SIDE = 256;

std::string NameOf(u32 i) { return "bench" + std::to_string(i) + ".png"; }

void WritePictures(const CTempDir& dir)
{
    for (u32 i = 0; i < COUNT; ++i) {
        PngPicture picture;
        picture.width = picture.height = SIDE;
        for (u32 y = 0; y < SIDE; ++y)
            for (u32 x = 0; x < SIDE; ++x) {
                const u32 c = (x * 2654435761u ^ y * 40503u ^ i) & 0xFFFFFF;
                picture.samples.insert(picture.samples.end(), {u8(c >> 16), u8(c >> 8), u8(c)});
            }
        dir.WriteFile(NameOf(i), EncodePng(picture));
    }
}

double Seconds(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// finish: waits until the device has taken the pictures in.
void LoadPictures(benchmark::State& state, CRenderDevice& device, void (*finish)())
{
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
            textures.push_back(std::make_unique<CD3D7Texture>(&device));
            textures.back()->Load(NameOf(i), 0, 1);
        }
        if (finish)
            finish();
        const double seconds = Seconds(start);
        textures.clear();   // empties the cache: the next pass decodes again
        loading += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["ratio"] = decoding > 0 ? loading / decoding : 0;
    state.counters["textures/s"] = benchmark::Counter(double(COUNT) * double(state.iterations()) / loading);
}

void TextureLoadRecording(benchmark::State& state)
{
    CD3DTestDevice test(D3DTestOptions(u32(state.range(0))));
    test.Backend().SetRecording(false);
    WritePictures(test.Dir());
    SetLogCallback(nullptr);   // the loads' log lines are not kept
    LoadPictures(state, test.Device(), nullptr);
}

void TextureLoadOpenGL(benchmark::State& state)
{
    CShowDir dir;
    COpenGLDevice device;
    if (!device.Open(SIDE, SIDE, u32(state.range(0)))) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    WritePictures(dir);
    LoadPictures(state, device.Get(), [] { glFinish(); });
}

} // namespace

BENCHMARK(TextureLoadRecording)->Arg(32)->Arg(16)->UseManualTime()->Unit(benchmark::kMillisecond);
// The OpenGL backend offers only the desktop's depth.
BENCHMARK(TextureLoadOpenGL)->Arg(32)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
