// The "Particles" modifier with NBParticle 15, 200, 2000 and 20000 over the
// drift, the bounce and the points, AlphaType 0 and 1, drawn by the engine's
// Direct3D 7 device on the OpenGL backend, against the same device calls (a
// material and a four-vertex strip per sprite, one point list) issued
// straight to the DirectX stand-in in the same run. Counters: "cpu_ms" the
// frame's CPU time, "device_calls" the calls one frame makes of the render
// device, "ratio" the frame's time over the straight one's (the goal is at
// most 1.15), "per_draw_us" the time of one draw, "allocations_per_draw"
// what the modifier allocates (the stand-in's Clear allocates once a frame).
#include "BenchWindow.h"
#include "AllocationCount.h"
#include "FrameComparison.h"
#include "Foundation/TimeBase.h"
#include "Render/Direct3D7Device.h"
#include "Scene/MDLScene.h"
#include "Scene/Mesh.h"
#include "Script/Modifier.h"
#include "Script/ModifiersFactory.h"
#include "Support/EffectDevice.h"
#include "Support/PictureWriter.h"
#include "Support/ShowDir.h"

#include <GL/gl.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <array>
#include <ctime>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr u32 Width = 64, Height = 64;  // small: the cost is the calls, not filling pixels
constexpr DWORD FVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2;

// The engine's device that can also keep the draws and materials of one
// frame, to issue them again straight to the stand-in.
class CCapturingDevice : public CDirect3D7Device {
public:
    struct Call {
        bool            material = false;
        PrimitiveType   primitive = PRIM_TRIANGLESTRIP;
        u32             first = 0, count = 0;    // into vertices
        std::array<f32, 12> levels = {};
    };

    void            Draw(PrimitiveType type, const Vertex* v, u32 count) override
    {
        if (capturing) {
            captured.push_back({false, type, u32(vertices.size()), count, {}});
            vertices.insert(vertices.end(), v, v + count);
        }
        if (!skipping)
            CDirect3D7Device::Draw(type, v, count);
    }
    void            SetMaterial(const f32 m[12]) override
    {
        if (capturing) {
            Call call;
            call.material = true;
            std::memcpy(call.levels.data(), m, sizeof(call.levels));
            captured.push_back(call);
        }
        if (!skipping)
            CDirect3D7Device::SetMaterial(m);
    }

    bool            capturing = false;
    bool            skipping = false;        // the calls are not passed on
    std::vector<Call> captured;
    std::vector<Vertex> vertices;
};

struct Display {
    SDL_Window*     window = nullptr;
    std::unique_ptr<CCapturingDevice> device;
    std::unique_ptr<CShowDir> dir;               // the sprite's picture

    bool Open()
    {
        window = OpenBenchWindow(Width, Height);
        if (!window)
            return false;
        device = std::make_unique<CCapturingDevice>();
        if (!InitBenchDevice(*device, window, Width, Height))
            return false;
        device->SetClearColor(0, 0, 0, 0);
        device->EnableColorClear(true);
        dir = std::make_unique<CShowDir>();
        PngPicture sprite;
        sprite.width = sprite.height = 8;
        sprite.samples.assign(8 * 8 * 3, 0xFF);
        dir->WriteFile("sprite.png", EncodePng(sprite));
        return true;
    }

    static Display* Get()
    {
        static Display display;
        static const bool opened = display.Open();
        return opened ? &display : nullptr;
    }
};

// A model of one mesh at the origin, seen from a camera 60 units back.
std::unique_ptr<CMDLScene> MakeScene(CRenderDevice* device)
{
    device->fontCache["font1.png"] = nullptr;   // no face counter, so no font picture
    auto scene = std::make_unique<CMDLScene>(device);
    scene->meshes.push_back(std::make_unique<CMesh>(device));
    scene->nodes.push_back(scene->meshes.back().get());
    scene->meshes.back()->SetName("Source");
    device->SetCameraPosition(Vector4(0, 20, -60, 0));
    device->SetCameraTarget(Vector4(0, 5, 0, 0));
    device->SetFov(0.9f);
    device->SetNearPlane(1);
    device->SetFarPlane(1000);
    device->ApplyCamera();
    return scene;
}

// Drift, bounce and points as the show would set them.
std::vector<std::pair<std::string, std::string>> Parameters(i64 routine, i64 alphaType, i64 count)
{
    std::vector<std::pair<std::string, std::string>> params = {
        {"ObjetName", "Source"}, {"ForceVisible", "Yes"}, {"Texture", "sprite.png"},
        {"NBParticle", std::to_string(count)}, {"AlphaType", std::to_string(alphaType)},
        {"AmplitudeX", "4"}, {"AmplitudeY", "4"}, {"AmplitudeZ", "4"}, {"SensY", "1"}, {"MaxIntensity", "1"},
        // Sprites under a pixel: a frame costs its calls, not its fill.
        {"XScale", "0.05"}, {"YScale", "0.05"}};
    const char* effects[] = {"0", "5", "8"};
    params.push_back({"Effect", effects[routine]});
    if (routine == 1) {
        // Spread wide: piled up at one place, the software rasteriser's cost
        // would be its fill, not the calls.
        params.insert(params.end(), {{"Gravity", "-10"}, {"Radius", "0"}, {"AmplitudeX", "30"}, {"AmplitudeZ", "30"}});
    }
    return params;
}

std::unique_ptr<CModifier> MakeParticles(CRenderDevice* device, CMDLScene* scene, i64 routine, i64 alphaType,
                                         i64 count)
{
    std::unique_ptr<CModifier> particles(CModifiersFactory::CreateModifier("Particles", device, scene, nullptr));
    for (const auto& [name, value] : Parameters(routine, alphaType, count))
        particles->SetParameter(name, value);
    particles->Init();
    return particles;
}

// The device calls of one frame, counted on the recording device.
size_t DeviceCallsPerFrame(i64 routine, i64 alphaType, i64 count)
{
    CEffectDevice recorder;
    const std::unique_ptr<CMDLScene> scene = MakeScene(&recorder);
    const std::unique_ptr<CModifier> particles = MakeParticles(&recorder, scene.get(), routine, alphaType, count);
    SetFrame(1);
    recorder.ClearCalls();
    particles->AfterDrawIfActive();
    const size_t calls = recorder.calls.size();
    particles->Release();
    return calls;
}

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

void BM_Particles(benchmark::State& state)
{
    const i64 routine = state.range(0), alphaType = state.range(1), count = state.range(2);
    Display* display = Display::Get();
    if (!display) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    SetFixedStep(1, 64.0f);   // frame times exact in binary
    SetFrame(0);
    CCapturingDevice* device = display->device.get();
    const size_t calls = DeviceCallsPerFrame(routine, alphaType, count);
    const std::unique_ptr<CMDLScene> scene = MakeScene(device);
    const std::unique_ptr<CModifier> particles = MakeParticles(device, scene.get(), routine, alphaType, count);
    // Each measured frame keeps its calls, and the straight frame after it
    // issues the same ones.
    // Measured from 5 s on, when the bouncing particles have spread out: the
    // seconds before go by in eighths, without drawing.
    device->skipping = true;
    for (i32 f = 8; f < 320; f += 8) {
        SetFrame(f);
        particles->AfterDrawIfActive();
    }
    device->skipping = false;
    i32 frame = 320;
    double cpu = 0;
    u64 allocations = 0;
    auto drawFrame = [&] {
        device->captured.clear();
        device->vertices.clear();
        device->capturing = true;
        SetFrame(frame++);
        const double start = ThreadSeconds();
        device->BeginScene();
        device->Clear(0);
        const u64 before = AllocationCount();
        particles->AfterDrawIfActive();
        allocations += AllocationCount() - before;
        device->EndScene();
        glFinish();
        cpu += ThreadSeconds() - start;
        device->capturing = false;
    };
    drawFrame();   // warm up: the picture's upload, the capture's storage
    IDirect3DDevice7* d3d = device->GetD3DDevice();
    // The frame left the texture, the blend factors and the depth test as
    // they were for its draws; these four it switched back.
    auto straightFrame = [&] {
        device->BeginScene();
        device->Clear(0);
        device->SetZWriteEnable(false);
        device->SetAlphaOp(0, ALPHAOP_MODULATE);
        device->SetLighting(alphaType == 1);
        device->SetAlphaBlendEnable(true);
        for (const CCapturingDevice::Call& call : device->captured) {
            if (call.material) {
                D3DMATERIAL7 material = {};
                const f32* m = call.levels.data();
                material.diffuse = {{m[0]}, {m[1]}, {m[2]}, {0}};
                material.ambient = {{m[3]}, {m[4]}, {m[5]}, {0}};
                material.emissive = {{m[6]}, {m[7]}, {m[8]}, {0}};
                material.specular = {{m[9]}, {m[10]}, {m[11]}, {0}};
                material.power = 1.0f;
                d3d->SetMaterial(&material);
            } else {
                d3d->DrawPrimitive(call.primitive == PRIM_POINTLIST ? D3DPT_POINTLIST : D3DPT_TRIANGLESTRIP, FVF,
                                   &device->vertices[call.first], call.count, D3DDP_WAIT);
            }
        }
        device->SetZWriteEnable(true);
        device->SetAlphaOp(0, ALPHAOP_DISABLE);
        device->SetLighting(false);
        device->SetAlphaBlendEnable(false);
        device->EndScene();
        glFinish();
    };
    straightFrame();
    cpu = 0;
    allocations = 0;
    const FrameComparison compared = CompareFrames(state, drawFrame, straightFrame);
    size_t draws = 0;
    for (const CCapturingDevice::Call& call : device->captured)
        draws += !call.material;
    const double frames = double(state.iterations());
    state.counters["cpu_ms"] = frames > 0 ? 1000.0 * cpu / frames : 0.0;
    state.counters["device_calls"] = double(calls);
    state.counters["ratio"] = compared.ratio;
    state.counters["per_draw_us"] = draws ? 1000.0 * compared.measuredMs / double(draws) : 0.0;
    state.counters["allocations_per_draw"] = draws && frames > 0 ? double(allocations) / frames / double(draws) : 0.0;
    particles->Release();
    device->captured.clear();
    device->vertices.clear();
    SetFixedStep(0, 0.0f);
}

// Routine 0 drift, 1 bounce, 2 points; AlphaType 0 and 1; NBParticle.
BENCHMARK(BM_Particles)
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {15, 200, 2000, 20000}})
    ->ArgNames({"routine", "alpha", "n"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

} // namespace

BENCHMARK_MAIN();
