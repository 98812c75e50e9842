// Recording 640 x 480 frames to Motion JPEG through the AVI writer, against
// the ffmpeg program encoding the same raw frames to the same codec, pixel
// format and quantiser in the same run.
#include "MainApp/AviWriter.h"
#include "Support/TempDir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr u32 WIDTH = 640;
constexpr u32 HEIGHT = 480;
constexpr u32 FRAME_COUNT = 250;
constexpr u32 DISTINCT_FRAMES = 16;
constexpr size_t FRAME_BYTES = size_t(WIDTH) * HEIGHT * 3;
// The default choice: Motion JPEG at quality 7500, quantiser 9.
constexpr const char* FFMPEG_QUANTISER = "9";

// Smooth gradients with a moving pattern and a little noise, like a show's frames.
std::vector<std::vector<u8>> MakeFrames()
{
    std::vector<std::vector<u8>> frames(DISTINCT_FRAMES, std::vector<u8>(FRAME_BYTES));
    u32 seed = 1;
    for (u32 f = 0; f < DISTINCT_FRAMES; ++f)
        for (u32 y = 0; y < HEIGHT; ++y)
            for (u32 x = 0; x < WIDTH; ++x) {
                seed = seed * 1103515245u + 12345u;
                u8* p = &frames[f][(size_t(y) * WIDTH + x) * 3];
                const u32 noise = (seed >> 16) & 15;
                p[0] = u8(x / 3 + f * 8 + noise);
                p[1] = u8(y / 2 + noise);
                p[2] = u8(((x + f * 12) ^ y) & 0xFF);
            }
    return frames;
}

struct FfmpegRun {
    bool   ok = false;
    double wallSeconds = 0;    // the whole command
    double loopSeconds = 0;    // ffmpeg's own "rtime": the transcoding without start-up
};

FfmpegRun RunFfmpeg(const std::string& raw, const std::string& out)
{
    const std::string command = "ffmpeg -nostdin -hide_banner -nostats -loglevel info -benchmark -y -f rawvideo"
                                " -pix_fmt bgr24 -s 640x480 -r 25 -i '" + raw + "' -vf vflip -c:v mjpeg -q:v " +
                                FFMPEG_QUANTISER + " -pix_fmt yuvj420p -f avi '" + out + "' 2>&1";
    FfmpegRun run;
    const auto start = std::chrono::steady_clock::now();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    run.ok = pclose(pipe) == 0;
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const size_t at = output.find("rtime=");
    if (at != std::string::npos)
        run.loopSeconds = std::atof(output.c_str() + at + 6);
    return run;
}

void BM_AviWriterMjpeg640x480(benchmark::State& state)
{
    CTempDir dir;
    const std::vector<std::vector<u8>> frames = MakeFrames();
    double ourSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CAviWriter writer;
        writer.Open(WIDTH, HEIGHT, 25, "bench.avi");
        for (u32 i = 0; i < FRAME_COUNT; ++i)
            writer.WriteFrame(frames[i % DISTINCT_FRAMES].data());
        writer.Close();
        ourSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetItemsProcessed(state.iterations() * FRAME_COUNT);
    const double ourFps = double(state.iterations()) * FRAME_COUNT / ourSeconds;

    // The same frames as one raw file, for the ffmpeg program. The frames are
    // bottom-up; ffmpeg flips them as the writer does.
    {
        std::ofstream raw("frames.bgr", std::ios::binary);
        for (u32 i = 0; i < FRAME_COUNT; ++i)
            raw.write(reinterpret_cast<const char*>(frames[i % DISTINCT_FRAMES].data()), FRAME_BYTES);
    }
    FfmpegRun best;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const FfmpegRun run = RunFfmpeg((dir.Path() / "frames.bgr").string(), (dir.Path() / "ffmpeg.avi").string());
        if (!run.ok) {
            state.SkipWithError("the ffmpeg program failed or is missing");
            return;
        }
        if (!best.ok || run.wallSeconds < best.wallSeconds)
            best = run;
    }
    state.counters["fps"] = ourFps;
    state.counters["ffmpeg_fps"] = FRAME_COUNT / best.wallSeconds;
    state.counters["ratio_to_ffmpeg"] = ourFps / (FRAME_COUNT / best.wallSeconds);
    if (best.loopSeconds > 0)
        state.counters["ratio_to_ffmpeg_loop"] = ourFps / (FRAME_COUNT / best.loopSeconds);
}

} // namespace

BENCHMARK(BM_AviWriterMjpeg640x480)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(4);

BENCHMARK_MAIN();
