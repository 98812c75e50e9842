// The built-in show played headless on the OpenGL backend at a fixed step of
// 60 frames a show second, one benchmark per part and size. The parts of one
// size play in order on one device, as the program plays them. Each part
// plays twice: the counters are those of the second play, after the driver
// has compiled the shaders of everything the part shows (on Mesa's software
// renderer a state first seen costs some milliseconds once a run), and
// "cold_max_ms" and "cold_max/mean" are the first play's. Each frame is
// timed from its start to the end of GL's work on it; "fps" counts frames a
// second of wall time, "p99_ms" and "max_ms" are the 99th-percentile and the
// longest frame, "max/mean" the longest over the mean. Frames that run time
// blocks make layers, and so decode their pictures: "draw_max/mean" is the
// longest of the other frames over the same mean. The part's start is timed
// apart in "start_ms": its loading picture and music, and its first frame,
// which makes the layers of the blocks before its time 0. The longest frame
// counts the host too: on a virtual machine a frame whose core the host takes
// for some milliseconds is slow here, so measure on a quiet machine.
#include "Foundation/File.h"
#include "Foundation/Log.h"
#include "Foundation/Sound.h"
#include "Foundation/TimeBase.h"
#include "OpenGLDevice.h"
#include "Script/Demo.h"
#include "Support/ShowDir.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr f32 STEPS_PER_SECOND = 60.0f;

struct ShowSize {
    u32 width, height;
};
constexpr ShowSize SIZES[] = {{640, 480}, {1024, 768}};

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// The sound binding of the run, initialised once: the show plays its music.
CSound* Sound()
{
    static CSound* const sound = [] {
        auto made = new CSound();
        made->BASS_Init(-1, 44100, 0, nullptr);
        made->BASS_Start();
        return made;
    }();
    return sound;
}

struct FrameTime {
    double seconds;
    bool   ranBlocks;     // made, changed or deleted layers
};

double LongestOverMean(const std::vector<FrameTime>& frames, double* longest)
{
    double total = 0;
    *longest = 0;
    for (const FrameTime& frame : frames) {
        total += frame.seconds;
        *longest = std::max(*longest, frame.seconds);
    }
    return total > 0 ? *longest * double(frames.size()) / total : 0.0;
}

void ReportFrames(benchmark::State& state, const std::vector<FrameTime>& played, double start)
{
    std::vector<double> frames;
    double total = 0, longestDraw = 0;
    for (const FrameTime& frame : played) {
        frames.push_back(frame.seconds);
        total += frame.seconds;
        if (!frame.ranBlocks)
            longestDraw = std::max(longestDraw, frame.seconds);
    }
    const double mean = frames.empty() ? 0.0 : total / double(frames.size());
    std::sort(frames.begin(), frames.end());
    const auto percentile = [&](double p) {
        return frames.empty() ? 0.0 : frames[std::min(frames.size() - 1, size_t(p * double(frames.size())))];
    };
    state.counters["frames"] = double(frames.size());
    state.counters["fps"] = total > 0 ? double(frames.size()) / total : 0.0;
    state.counters["p99_ms"] = 1000.0 * percentile(0.99);
    state.counters["max_ms"] = frames.empty() ? 0.0 : 1000.0 * frames.back();
    double longest = 0;
    state.counters["max/mean"] = LongestOverMean(played, &longest);
    state.counters["draw_max/mean"] = mean > 0 ? longestDraw / mean : 0.0;
    state.counters["start_ms"] = 1000.0 * start;
    state.SetIterationTime(total);
}

size_t BlocksRun(const CPart& part)
{
    const std::vector<TimeBlock>& blocks = part.GetTimeBlocks();
    return size_t(std::count_if(blocks.begin(), blocks.end(), [](const TimeBlock& block) { return block.done; }));
}

// The device of the size being played, opened by the first part of that size.
struct OpenedDevice {
    ShowSize size{0, 0};
    std::unique_ptr<COpenGLDevice> device;
};

OpenedDevice& Opened()
{
    static OpenedDevice opened;
    return opened;
}

CRenderDevice* DeviceOfSize(const ShowSize& size)
{
    OpenedDevice& opened = Opened();
    if (opened.device && opened.size.width == size.width && opened.size.height == size.height)
        return &opened.device->Get();
    opened.device.reset();   // one context at a time
    auto device = std::make_unique<COpenGLDevice>();
    if (!device->Open(size.width, size.height))
        return nullptr;
    opened = {size, std::move(device)};
    return &opened.device->Get();
}

// Plays the part once from its start, timing every frame after the first;
// gives the time of the start and that first frame.
double PlayOnce(CRenderDevice* render, size_t partIndex, std::vector<FrameTime>& frames)
{
    SetFixedStep(1, STEPS_PER_SECOND);
    SetFrame(0);
    frames.clear();
    CDemo demo(render);
    demo.LoadScript("Script.txt");
    render->sound->BASS_Start();   // the last show stopped the output
    CPart& part = *demo.GetParts().at(partIndex);
    // One frame as the program draws it; false once the part is over.
    auto frame = [&] {
        render->BeginScene();
        const bool more = part.Run();
        render->EndScene();
        if (more) {
            render->Flip(0);
            render->Clear(0);
        }
        glFinish();
        return more;
    };
    const auto begin = Clock::now();
    render->Clear(0);
    part.Start();
    bool more = frame();
    const double start = Seconds(Clock::now() - begin);
    for (i32 number = 1; more; ++number) {
        SetFrame(number);
        const size_t blocksBefore = BlocksRun(part);
        const auto frameBegin = Clock::now();
        more = frame();
        if (more)
            frames.push_back({Seconds(Clock::now() - frameBegin), BlocksRun(part) != blocksBefore});
    }
    part.Stop();
    return start;
}

void PlayPart(benchmark::State& state, const ShowSize& size, size_t partIndex)
{
    CShowDir dir;   // the script log lands here
    AddSearchPath(SHOW_BUILD_DIR);
    CRenderDevice* render = DeviceOfSize(size);
    if (!render) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    // The program's camera and clear before its show starts.
    render->EnableColorClear(true);
    render->SetClearColor(0, 0, 0, 0);
    render->SetCameraPosition(Vector4(0, 0, -5, 0));
    render->SetCameraTarget(Vector4(0, 0, 0, 0));
    render->SetFov(0.7853982f);
    render->SetNearPlane(1.0f);
    render->SetFarPlane(4000.0f);
    render->SetRoll(0);
    render->ApplyCamera();
    render->sound = Sound();
    for (auto _ : state) {
        std::vector<FrameTime> cold, frames;
        double start = 0;
        try {
            PlayOnce(render, partIndex, cold);
            start = PlayOnce(render, partIndex, frames);
        } catch (const CUserException& failure) {
            state.SkipWithError(failure.text);
            break;
        }
        ReportFrames(state, frames, start);
        double coldLongest = 0;
        state.counters["cold_max/mean"] = LongestOverMean(cold, &coldLongest);
        state.counters["cold_max_ms"] = 1000.0 * coldLongest;
    }
    SetFixedStep(0, 0.0f);
    SetFrame(0);
}

// One benchmark per part of the show's script and size.
void RegisterShow()
{
    size_t parts = 0;
    {
        CShowDir dir;
        AddSearchPath(SHOW_BUILD_DIR);
        try {
            CDemo demo(nullptr);
            demo.LoadScript("Script.txt");
            parts = demo.GetParts().size();
        } catch (const CUserException& failure) {
            std::fprintf(stderr, "The show's script does not load: %s\n", failure.text);
        }
    }
    for (const ShowSize& size : SIZES)
        for (size_t part = 0; part < parts; ++part) {
            const std::string name = "Show/" + std::to_string(size.width) + "x" + std::to_string(size.height) +
                                     "/part:" + std::to_string(part + 1);
            benchmark::RegisterBenchmark(name.c_str(), PlayPart, size, part)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kSecond);
        }
}

} // namespace

int main(int argc, char** argv)
{
    // Headless: the music plays on OpenAL's null output unless a driver is chosen.
    setenv("ALSOFT_DRIVERS", "null", 0);
    benchmark::Initialize(&argc, argv);
    RegisterShow();
    benchmark::RunSpecifiedBenchmarks();
    Opened().device.reset();
    benchmark::Shutdown();
    return 0;
}
