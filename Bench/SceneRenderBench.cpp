// A scene of 100 and of 1000 static boxes drawn through CMDLScene::Render on
// the engine's Direct3D 7 device and the OpenGL backend, against the same
// draws (a world matrix and an indexed vertex-buffer draw per box) issued
// straight to the DirectX stand-in in the same run: the "ratio" counter is
// Render's frame time over the straight one's (the goal is at most 1.2).
// "allocations_per_mesh" counts the C++ allocations of a Render frame per box.
#include "BenchWindow.h"
#include "FrameComparison.h"
#include "Platform/DirectX/GL/GLBackend.h"
#include "Render/D3D7VertexBuffer.h"
#include "Render/Direct3D7Device.h"
#include "Scene/MDLScene.h"

#include <GL/gl.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr u32 Width = 64, Height = 64;  // small: the ratio is about the work per mesh, not filling pixels
constexpr f32 Spacing = 4.0f;            // between box centres; each box is 2 units across
constexpr u32 BoxVertices = 24;

// A box of 24 vertices and 12 faces about the origin.
void MakeBox(CMesh& mesh)
{
    const f32 axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int side = 0; side < 6; ++side) {
        const int a = side / 2, u = (a + 1) % 3, v = (a + 2) % 3;
        const f32 sign = side % 2 ? -1.0f : 1.0f;
        const u32 first = u32(mesh.vertices.size());
        const f32 su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
        for (int k = 0; k < 4; ++k) {
            Vertex vertex;
            f32 p[3];
            for (int i = 0; i < 3; ++i)
                p[i] = axes[a][i] * sign + axes[u][i] * su[k] + axes[v][i] * sv[k];
            vertex.x = p[0], vertex.y = p[1], vertex.z = p[2];
            vertex.nx = axes[a][0] * sign, vertex.ny = axes[a][1] * sign, vertex.nz = axes[a][2] * sign;
            vertex.diffuse = 0xFF000000u | (first * 2654435761u & 0x00FFFFFFu);
            mesh.vertices.push_back(vertex);
        }
        mesh.faces.push_back(Face{first, first + 1, first + 2});
        mesh.faces.push_back(Face{first, first + 2, first + 3});
    }
    mesh.faceCount = u32(mesh.faces.size());
}

// One window and device for the whole run, shared by both scene sizes and by
// every run the benchmark library makes of them.
struct Display {
    SDL_Window*     window = nullptr;
    std::unique_ptr<CDirect3D7Device> device;

    bool Open()
    {
        window = OpenBenchWindow(Width, Height);
        if (!window)
            return false;
        device = std::make_unique<CDirect3D7Device>();
        if (!InitBenchDevice(*device, window, Width, Height))
            return false;
        device->SetNearPlane(1);
        device->SetFarPlane(4000);
        device->SetClearColor(0, 0, 0.2f, 0);
        device->EnableColorClear(true);
        device->SetLighting(false);
        device->fontCache["font1.png"] = nullptr;   // no face counter, so no font picture
        return true;
    }

    static CDirect3D7Device* Get()
    {
        static Display display;
        static const bool opened = display.Open();
        return opened ? display.device.get() : nullptr;
    }
};

// meshes boxes in a square grid facing a camera far enough back to see them all.
std::unique_ptr<CMDLScene> MakeScene(CDirect3D7Device* device, u32 meshes)
{
    auto scene = std::make_unique<CMDLScene>(device);
    scene->ShowMesheCount = 0;
    scene->animationLength = 100;
    const u32 columns = u32(std::ceil(std::sqrt(f32(meshes))));
    for (u32 i = 0; i < meshes; ++i) {
        scene->meshes.push_back(std::make_unique<CMesh>(device));
        CMesh& mesh = *scene->meshes.back();
        scene->nodes.push_back(&mesh);
        mesh.SetName("Box" + std::to_string(i));
        mesh.pivot = Vector3((f32(i % columns) - f32(columns) / 2) * Spacing,
                             (f32(i / columns) - f32(columns) / 2) * Spacing, 0);
        MakeBox(mesh);
        SetBoxFromFile(mesh, Vector3(mesh.pivot.x - 1, mesh.pivot.y - 1, -1),
                       Vector3(mesh.pivot.x + 1, mesh.pivot.y + 1, 1));
        mesh.ParseNameFlags();
    }
    scene->cameraTargets.push_back(std::make_unique<CCameraTarget>());
    scene->cameras.push_back(std::make_unique<CCamera>(scene->cameraTargets.back().get()));
    for (const char* name : {"Cam", "Cam.Target"}) {
        scene->trackSets.push_back(std::make_unique<CTrackSet>());
        scene->trackSets.back()->SetName(name);
        scene->trackSets.back()->SetPositionKeyCount(1);
    }
    scene->trackSets[0]->SetPositionKey(0, 0, 0, 0, -2.5f * Spacing * f32(columns) - 20);
    scene->trackSets[1]->SetPositionKey(0, 0, 0, 0, 0);
    scene->cameras[0]->trackSet = scene->trackSets[0].get();
    scene->cameraTargets[0]->trackSet = scene->trackSets[1].get();
    scene->cameras[0]->fov = 0.9f;
    scene->SetCamera(scene->cameras[0].get());
    scene->SetupRenderStates();
    scene->SplitMeshLists();
    for (const auto& mesh : scene->meshes)
        mesh->Prepare();
    return scene;
}

void RenderFrame(CDirect3D7Device* device, CMDLScene& scene)
{
    device->BeginScene();
    device->Clear(0);
    scene.Render(0);
    device->EndScene();
    glFinish();
}

// What Render comes to for these boxes without the scene: a world matrix and
// a vertex-buffer draw each, in the states Render left.
void StraightFrame(CDirect3D7Device* device, const CMDLScene& scene)
{
    IDirect3DDevice7* d3d = device->GetD3DDevice();
    device->BeginScene();
    device->Clear(0);
    for (const auto& mesh : scene.meshes) {
        auto* buffer = static_cast<CD3D7VertexBuffer*>(mesh->vertexBuffer.Get());
        D3DMATRIX world;
        std::memcpy(&world, &mesh->world, sizeof(world));
        d3d->SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
        d3d->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, buffer->GetBuffer(), 0, BoxVertices, buffer->GetIndexData(),
                                    buffer->GetIndexCount(), D3DDP_WAIT);
    }
    device->EndScene();
    glFinish();
}

void BM_SceneRender(benchmark::State& state)
{
    const u32 meshes = u32(state.range(0));
    CDirect3D7Device* device = Display::Get();
    if (!device) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    const std::unique_ptr<CMDLScene> scene = MakeScene(device, meshes);
    RenderFrame(device, *scene);   // warm up: uploads and first states
    StraightFrame(device, *scene);
    if (scene->drawnMeshes != meshes) {
        state.SkipWithError("not every box is in view");
        return;
    }
    const FrameComparison frame = CompareFrames(
        state, [&] { RenderFrame(device, *scene); }, [&] { StraightFrame(device, *scene); });
    state.counters["render_ms"] = frame.measuredMs;
    state.counters["straight_ms"] = frame.referenceMs;
    state.counters["ratio"] = frame.ratio;
    state.counters["allocations_per_mesh"] = frame.allocationsPerFrame / meshes;
}
BENCHMARK(BM_SceneRender)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
