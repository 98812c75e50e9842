// The show's sample scene loaded whole by CMDLScene::Load (chunk walk,
// post-load steps, uploads on the recording device) against reading the same
// file's bytes through the file layer; "ratio" is load time over read time.
#include "AssetMaker/Models.h"
#include "Foundation/File.h"
#include "Scene/MDLScene.h"
#include "Support/MemoryVertexBuffer.h"
#include "Support/RecordingRenderDevice.h"
#include "Support/ShowDir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

constexpr const char* FILE_NAME = "sample.keldamdl4";

double Seconds(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void SampleSceneLoad(benchmark::State& state)
{
    CShowDir dir;
    const std::vector<u8> model = WriteModel(MakeModel("sample"));
    dir.WriteFile(FILE_NAME, std::string(model.begin(), model.end()));
    CRecordingRenderDevice device;
    device.width = 640;
    device.height = 480;
    // The device is given both halves of a buffer's life: what this makes with new, the next
    // function deletes.
    device.makeVertexBuffer = [&device] { return new CMemoryVertexBuffer(&device); };
    device.freeVertexBuffer = [](CVertexBuffer* buffer) { delete buffer; };

    // Sized before the loop so that the reading time holds no allocation for the bytes.
    std::vector<u8> bytes(model.size());
    double reading = 0, loading = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        {
            // The inner block ends the file's life before the clock is read, so closing it counts
            // as reading time.
            CFile file;
            file.Open(FILE_NAME);
            file.Read(bytes.data(), file.GetSize());
            benchmark::DoNotOptimize(bytes.data());
        }
        reading += Seconds(start);

        start = std::chrono::steady_clock::now();
        {
            // Building and destroying the scene fall inside the timed part too, along with Load.
            CMDLScene scene(&device);
            scene.Load(FILE_NAME);
            benchmark::DoNotOptimize(scene.totalFaces);
        }
        const double seconds = Seconds(start);
        loading += seconds;
        state.SetIterationTime(seconds);
        // Drops the calls recorded by this load, after the time is taken, so they do not pile up
        // from one iteration to the next.
        device.ClearCalls();
    }
    // Compares the summed times: 50 ms of loading over 5 ms of reading gives 10.
    state.counters["ratio"] = reading > 0 ? loading / reading : 0;
    state.SetBytesProcessed(i64(state.iterations()) * i64(model.size()));
}

} // namespace

BENCHMARK(SampleSceneLoad)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
