// The picture loaders on a 1024 x 1024 PNG and JPEG, each against plain
// libpng / libjpeg-turbo decoding of the same bytes from memory in the same
// run. The "vs_plain" counter is the loader's time over the plain decoder's:
// what the file layer, the transforms and the loaded JPEG library cost.
#include "Foundation/File.h"
#include "Foundation/JpegLoader.h"
#include "Foundation/PngLoader.h"
#include "Platform/Resources/Resources.h"
#include "Support/PictureWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <png.h>
#include <stdexcept>
#include <vector>

namespace {

// Picture's ramps, the encoders and the loaders' target buffer all depend on this side; at 1024
// the largest x / 4 is 1023 / 4 = 255, so the ramps just fit a byte.
constexpr u32 SIDE = 1024;

using Clock = std::chrono::steady_clock;

// A picture with smooth gradients and some detail, as show textures have.
std::vector<u8> Picture()
{
    std::vector<u8> samples;
    samples.reserve(size_t(SIDE) * SIDE * 3);
    // Red ramps across and green down without wrapping, while the third sample keeps only its low
    // 8 bits: x = 1023, y = 0 gives 255, 0, 255.
    for (u32 y = 0; y < SIDE; ++y)
        for (u32 x = 0; x < SIDE; ++x)
            samples.insert(samples.end(), {u8(x / 4), u8(y / 4), u8((x * y) >> 9 ^ (x + y))});
    return samples;
}

// Holds each picture twice, as bytes for the plain decoders and as a file for the loaders, and
// moves the whole process into its temporary directory.
struct Fixture {
    Fixture()
    {
        // mkdtemp overwrites the six X in place, so the pattern must be a writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "picturebench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        directory = pattern;
        // Must come before the relative file names below; a relative IJL10_PATH would also be
        // looked up from here.
        std::filesystem::current_path(directory);
        std::filesystem::copy_file(IJL10_PATH, directory / "ijl10.dll");
        const std::vector<u8> samples = Picture();
        png = EncodePng({SIDE, SIDE, PNG_COLOR_TYPE_RGB, 8, false, samples});
        jpeg = EncodeJpeg(SIDE, SIDE, 3, samples, 90);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a loader opens it.
        std::ofstream("picture.png", std::ios::binary) << png;
        std::ofstream("picture.jpg", std::ios::binary) << jpeg;
        ResetFileLayerForTest();
        SetResourceTableForTest(&noResources);
        GetPakList().Clear();
        AddSearchPath(".");
    }
    ~Fixture()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }

    ResourceTable         noResources{nullptr, 0};
    std::filesystem::path directory;
    std::string           png;
    std::string           jpeg;
};

Fixture& Files()
{
    // Built by whichever benchmark asks first and destroyed at normal exit, which removes the
    // directory.
    static Fixture fixture;
    return fixture;
}

std::vector<u8> PlainPng(const std::string& bytes)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, bytes.data(), bytes.size());
    // Set after the header read, which fills in the format, and before PNG_IMAGE_SIZE, which
    // depends on it: 1024 * 1024 * 3 = 3145728 bytes.
    image.format = PNG_FORMAT_RGB;
    std::vector<u8> pixels(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    return pixels;
}

template <typename Loader, typename Plain>
void RunAgainstPlain(benchmark::State& state, Loader loader, Plain plain)
{
    // Allocated once outside the timing, whereas the plain decoder's time includes allocating its
    // result.
    std::vector<u8> pixels(size_t(SIDE) * SIDE * 3);
    f64 loaderSeconds = 0;
    f64 plainSeconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        loader(pixels.data());
        benchmark::ClobberMemory();
        const f64 elapsed = std::chrono::duration<f64>(Clock::now() - start).count();
        // Only the loader's time reaches the library, so the benchmarks need UseManualTime.
        state.SetIterationTime(elapsed);
        loaderSeconds += elapsed;
        start = Clock::now();
        std::vector<u8> reference = plain();
        benchmark::DoNotOptimize(reference.data());
        plainSeconds += std::chrono::duration<f64>(Clock::now() - start).count();
    }
    // A ratio of sums over all iterations: 30 ms against 20 ms gives 1.5.
    state.counters["vs_plain"] = loaderSeconds / plainSeconds;
    state.counters["plain_ms"] = 1000 * plainSeconds / f64(state.iterations());
    state.SetBytesProcessed(i64(state.iterations()) * i64(pixels.size()));
}

void BM_PngLoad(benchmark::State& state)
{
    // Fetched before the timed loop, so encoding and writing the files is not measured.
    Fixture& files = Files();
    RunAgainstPlain(
        state,
        [](u8* pixels) {
            CPngLoader loader;
            u32 width = 0, height = 0;
            loader.PngLoad("picture.png", &width, &height);
            loader.PngLoad("picture.png", pixels);
        },
        [&] { return PlainPng(files.png); });
}

void BM_JpegLoad(benchmark::State& state)
{
    Fixture& files = Files();
    RunAgainstPlain(
        state,
        [](u8* pixels) {
            // A new loader each iteration, so its construction, the size query and its destruction
            // count along with the decoding.
            CJpegLoader loader;
            u32 width = 0, height = 0;
            loader.GetSize("picture.jpg", &width, &height);
            loader.Load("picture.jpg", pixels, 1);
        },
        [&] { return DecodeJpegRgb(files.jpeg); });
}

}  // namespace

BENCHMARK(BM_PngLoad)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegLoad)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
