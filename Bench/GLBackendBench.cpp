// 10,000 textured 4-vertex strips a frame through IDirect3DDevice7::DrawPrimitive
// on the OpenGL backend, against the same drawing made straight with OpenGL in
// the same run: the "ratio" counter is the backend's frame time over GL's.
// "allocations_per_draw" counts the C++ allocations of the backend's frame.
// The pixel-test locks: a point drawn, a read-only lock, another point, a
// writing lock, as the visibility tests do, of a square of the given side in
// the back buffer or (side 0) of all of it.
#include "FrameComparison.h"
#include "BenchWindow.h"
#include "Foundation/Types.h"
#include "Platform/DirectX/D3D.h"
#include "Platform/DirectX/GL/GLBackend.h"
#include "Platform/DirectX/PixelFormats.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// The field order is the one Direct3D expects for VertexFormat: position, normal, diffuse colour,
// then two texture coordinate pairs, 44 bytes in all. Change the two together, as DrawPrimitive
// gets no stride and works it out from the format.
struct Vertex {
    float x, y, z;
    float nx, ny, nz;
    DWORD diffuse;
    float u, v, u2, v2;
};
constexpr DWORD VertexFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2;
constexpr int Strips = 10000;
constexpr DWORD Width = 640, Height = 480;

// Holds the window, the DirectDraw objects and the geometry that both ways of drawing share. Open
// comes first; Close must follow even when Open fails, as there is no destructor to release what
// was made.
struct Scene {
    SDL_Window*          window = nullptr;
    IDirectDraw7*        directDraw = nullptr;
    IDirectDrawSurface7* back = nullptr;
    IDirectDrawSurface7* texture = nullptr;
    IDirect3D7*          direct3D = nullptr;
    IDirect3DDevice7*    device = nullptr;
    std::vector<Vertex>  vertices;      // Strips x 4

    // Returns false at the first missing piece and leaves the earlier ones in their fields for
    // Close to release.
    bool Open()
    {
        window = OpenBenchWindow(Width, Height);
        void* object = nullptr;
        if (!window || DirectDrawCreateEx(nullptr, &object, IID_IDirectDraw7, nullptr) != DD_OK)
            return false;
        directDraw = static_cast<IDirectDraw7*>(object);
        directDraw->SetCooperativeLevel(reinterpret_cast<HWND>(window), DDSCL_NORMAL);
        back = Create(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY | DDSCAPS_3DDEVICE, Width, Height, nullptr);
        const DDPIXELFORMAT format = DxFormatA8R8G8B8();
        texture = Create(DDSCAPS_TEXTURE, 64, 64, &format);
        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof(desc);
        texture->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
        // Rows are stepped by lPitch, which may be wider than 64 * 4 bytes. Red grows with x and
        // blue with y: the texel at x = 63, y = 0 is 0xFFFC0000.
        for (DWORD y = 0; y < 64; ++y)
            for (DWORD x = 0; x < 64; ++x)
                reinterpret_cast<DWORD*>(static_cast<u8*>(desc.lpSurface) + y * desc.lPitch)[x] = 0xFF000000 | (x * 4 << 16) | (y * 4);
        texture->Unlock(nullptr);
        directDraw->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&direct3D));
        if (!back || !direct3D || direct3D->CreateDevice(IID_IDirect3DHALDevice, back, &device) != D3D_OK)
            return false;
        device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
        device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE);
        device->SetTexture(0, texture);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
        device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
        vertices.resize(Strips * 4);
        for (int i = 0; i < Strips; ++i) {
            // Lays the strips out as 100 columns by 100 rows over the -1 to 1 range, with i / 100
            // a whole-number row: strip 250 is column 50, row 2, so x = 0 and y = -0.96. The side
            // s of 0.02 is exactly one cell, so neighbours meet without overlapping.
            const float x = -1.0f + 2.0f * float(i % 100) / 100.0f, y = -1.0f + 2.0f * float(i / 100) / 100.0f;
            const float s = 0.02f;
            // The multiplication wraps at 32 bits and scatters the colours; the mask keeps the low
            // 24 bits under an opaque alpha. Strip 1 gives 0xFF3779B1.
            const DWORD color = 0xFF000000 | DWORD(i * 2654435761u & 0x00FFFFFF);
            Vertex* quad = &vertices[size_t(i) * 4];
            quad[0] = {x, y + s, 0.5f, 0, 0, -1, color, 0, 0, 0, 0};
            quad[1] = {x + s, y + s, 0.5f, 0, 0, -1, color, 1, 0, 1, 0};
            quad[2] = {x, y, 0.5f, 0, 0, -1, color, 0, 1, 0, 1};
            quad[3] = {x + s, y, 0.5f, 0, 0, -1, color, 1, 1, 1, 1};
        }
        return true;
    }

    // Without a format the pixel format flag stays off, leaving the choice to DirectDraw. The
    // result of CreateSurface is not returned; surface starts null so that a caller can test the
    // pointer.
    IDirectDrawSurface7* Create(DWORD caps, DWORD width, DWORD height, const DDPIXELFORMAT* format)
    {
        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | (format ? DDSD_PIXELFORMAT : 0);
        desc.ddsCaps.dwCaps = caps;
        desc.dwWidth = width;
        desc.dwHeight = height;
        if (format)
            desc.ddpfPixelFormat = *format;
        IDirectDrawSurface7* surface = nullptr;
        directDraw->CreateSurface(&desc, &surface, nullptr);
        return surface;
    }

    void Close()
    {
        // Objects go before those they were made from: the device first, DirectDraw last, and the
        // window after them all. Null entries are skipped, which lets this run after a failed
        // Open.
        for (IUnknown* object : std::initializer_list<IUnknown*>{device, direct3D, texture, back, directDraw})
            if (object)
                object->Release();
        if (window)
            SDL_DestroyWindow(window);
    }

    void BackendFrame()
    {
        device->BeginScene();
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        for (int i = 0; i < Strips; ++i)
            device->DrawPrimitive(D3DPT_TRIANGLESTRIP, VertexFormat, &vertices[size_t(i) * 4], 4, D3DDP_WAIT);
        device->EndScene();
        // OpenGL may only queue the draws, so the frame waits for them to finish; both ways of
        // drawing end like this to be timed alike.
        glFinish();
    }

    // The same strips with the GL state the device left: only the arrays and the draw per strip.
    void StraightFrame()
    {
        // Nothing here binds the texture, enables the arrays or sets the clear colour, so a
        // BackendFrame has to come first; CompareFrames runs the two in that order.
        glClear(GL_COLOR_BUFFER_BIT);
        for (int i = 0; i < Strips; ++i) {
            const Vertex* quad = &vertices[size_t(i) * 4];
            glVertexPointer(3, GL_FLOAT, sizeof(Vertex), &quad->x);
            glNormalPointer(GL_FLOAT, sizeof(Vertex), &quad->nx);
            // A DWORD colour of 0xAARRGGBB lies in memory as blue, green, red, alpha on a
            // little-endian machine, hence GL_BGRA.
            glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, sizeof(Vertex), &quad->diffuse);
            glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &quad->u);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        glFinish();
    }
};

void BM_DrawPrimitiveFrame(benchmark::State& state)
{
    Scene scene;
    if (!scene.Open()) {
        scene.Close();
        state.SkipWithError("no OpenGL context");
        return;
    }
    scene.BackendFrame();   // warm up: uploads and first state
    const FrameComparison frame =
        CompareFrames(state, [&] { scene.BackendFrame(); }, [&] { scene.StraightFrame(); });
    state.counters["backend_ms"] = frame.measuredMs;
    state.counters["straight_gl_ms"] = frame.referenceMs;
    state.counters["ratio"] = frame.ratio;
    // Averaged over the strips, so 10 allocations in a frame show as 0.001.
    state.counters["allocations_per_draw"] = frame.allocationsPerFrame / Strips;
    scene.Close();
}
// The minimum time is counted in the backend's manual time alone, so the real run lasts longer by
// the straight frames.
BENCHMARK(BM_DrawPrimitiveFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_PixelTestLocks(benchmark::State& state)
{
    Scene scene;
    if (!scene.Open()) {
        scene.Close();
        state.SkipWithError("no OpenGL context");
        return;
    }
    const LONG side = LONG(state.range(0));
    RECT square = {100, 100, 100 + side, 100 + side};
    // A null area locks the whole surface. The largest square, 256, ends at 356 and so stays
    // inside the 480 rows.
    RECT* area = side ? &square : nullptr;
    D3DTLVERTEX point = {100.0f, 100.0f, 0.5f, 1.0f, 0xFFFFFFFF, 0, 0, 0};
    // One scene stays open over the whole loop, so its begin and end are not in the timings and
    // the locks happen inside it.
    scene.device->BeginScene();
    scene.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof(desc);
    for (auto _ : state) {
        scene.device->DrawPrimitive(D3DPT_POINTLIST, D3DFVF_TLVERTEX, &point, 1, 0);
        scene.back->Lock(area, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr);
        // Reads a pixel through the locked pointer and keeps the compiler from dropping the read.
        benchmark::DoNotOptimize(*static_cast<DWORD*>(desc.lpSurface));
        scene.back->Unlock(area);
        // Drawing again puts new rendering between the two locks, so the second one cannot simply
        // follow the first on an unchanged surface.
        scene.device->DrawPrimitive(D3DPT_POINTLIST, D3DFVF_TLVERTEX, &point, 1, 0);
        // Without DDLOCK_READONLY the pixel written next has to reach the surface by Unlock, so
        // this half of the pass covers the way back as well.
        scene.back->Lock(area, &desc, DDLOCK_WAIT, nullptr);
        *static_cast<DWORD*>(desc.lpSurface) = 0;
        scene.back->Unlock(area);
    }
    scene.device->EndScene();
    scene.Close();
}
BENCHMARK(BM_PixelTestLocks)->Arg(0)->Arg(1)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
