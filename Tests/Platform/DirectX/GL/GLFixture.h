/*
 * SetUp builds a chain in which each step needs the one before: backend, window, DirectDraw
 * object, surfaces, Direct3D, device. It leaves a scene open with states that show the plain
 * diffuse colour, so a test changes only the states it is about. ClearTo, DrawQuad and DrawFull
 * draw into the current target, and Pixel locks a surface to read the result. Surfaces passed
 * through Keep are released by TearDown ahead of the fixture's own objects.
 */
#pragma once
// A window, DirectDraw in window mode, a 64x64 back buffer with a z-buffer
// (24 bits + 8 stencil) and a device on the OpenGL backend; scenes are read
// back through back-buffer locks. Skipped where no GL context can be had.
#include "Platform/DirectX/D3D.h"
#include "Platform/DirectX/GL/GLBackend.h"
#include "Platform/DirectX/PixelFormats.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <vector>

// The 44-byte vertex every draw of the engine uses.
struct GLTestVertex {
    float x, y, z;
    float nx, ny, nz;
    DWORD diffuse;
    float u, v;
    float u2, v2;
};
// The device reads vertices by the layout the format flags imply, so padding or a moved field
// would shift what follows: 3 + 3 + 1 + 2 + 2 four-byte values give 44.
static_assert(sizeof(GLTestVertex) == 44);
constexpr DWORD GLTestVertexFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2;

// Float-valued render states travel in a DWORD as their bit pattern, not as a converted number:
// 1.0f is passed as 0x3F800000.
inline DWORD GLFloatBits(float value) { return std::bit_cast<DWORD>(value); }

// The top byte of the result is zero. t must lie in 0..1, or a channel could spill into its
// neighbour. GLLerp(0x0000FF, 0xFF0000, 128/255) gives 0x80007F.
inline DWORD GLLerp(DWORD a, DWORD b, float t)   // a*(1-t) + b*t per channel
{
    DWORD out = 0;
    for (int shift : {16, 8, 0}) {
        const float ca = float((a >> shift) & 0xFF), cb = float((b >> shift) & 0xFF);
        out |= DWORD(std::lround(ca * (1 - t) + cb * t)) << shift;
    }
    return out;
}

// Laid out as D3DFVF_TLVERTEX: positions are already in screen pixels, so transforms and lighting
// are skipped.
struct GLTestTLVertex {
    float sx, sy, sz, rhw;
    DWORD diffuse;
    DWORD specular;
    float u, v;
};

class GLTest : public ::testing::Test {
protected:
    static constexpr DWORD Size = 64;

    void SetUp() override
    {
        // Set before the backend starts, so that Mesa finds it when it loads; the last argument
        // keeps a value the environment already has.
        setenv("LP_NUM_THREADS", "0", 0);   // no Mesa worker threads left running at exit
        if (!UseOpenGLBackend())
            GTEST_SKIP() << "no OpenGL context here";
        window = SDL_CreateWindow("test", 0, 0, Size, Size, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr);
        void* object = nullptr;
        ASSERT_EQ(DirectDrawCreateEx(nullptr, &object, IID_IDirectDraw7, nullptr), DD_OK);
        directDraw = static_cast<IDirectDraw7*>(object);
        ASSERT_EQ(directDraw->SetCooperativeLevel(Window(), DDSCL_NORMAL), DD_OK);
        // Without a format the surface takes the display's. DDSCAPS_3DDEVICE is what lets a device
        // render into it.
        back = CreateSurface(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY | DDSCAPS_3DDEVICE, Size, Size);
        zBuffer = CreateSurface(DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY, Size, Size,
                                DxZBufferFormat(32, 0x00FFFFFF, 8, 0xFF000000));
        // Attached before CreateDevice so that the device finds its depth buffer on the target
        // from the start.
        ASSERT_EQ(back->AddAttachedSurface(zBuffer), DD_OK);
        ASSERT_EQ(directDraw->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&direct3D)), S_OK);
        ASSERT_EQ(direct3D->CreateDevice(IID_IDirect3DHALDevice, back, &device), D3D_OK);
        // Direct3D 7 starts with counter-clockwise culling and lighting on; either would hide or
        // recolour the plain quads.
        device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
    }

    // Runs after a skipped or failed SetUp too, hence the null checks. The device goes before the
    // surfaces it draws into, and the window last.
    void TearDown() override
    {
        for (IUnknown* object : made)
            object->Release();
        if (device) {
            device->EndScene();
            device->Release();
        }
        if (direct3D)
            direct3D->Release();
        if (zBuffer)
            zBuffer->Release();
        if (back)
            back->Release();
        if (directDraw)
            directDraw->Release();
        // Null also when a test has destroyed the window itself.
        if (window)
            SDL_DestroyWindow(window);
    }

    // The handle is the SDL_Window pointer under a cast, not a native one.
    HWND Window() const { return reinterpret_cast<HWND>(window); }

    IDirectDrawSurface7* CreateSurface(DWORD caps, DWORD width, DWORD height, const DDPIXELFORMAT* format = nullptr,
                                       DWORD mipCount = 0)
    {
        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof(desc);
        // DirectDraw reads a field only if its flag is set, so a zero width, null format or zero
        // mipCount leaves that choice to it. A primary surface is made with width 0 for this
        // reason.
        desc.dwFlags = DDSD_CAPS | (width ? DDSD_WIDTH | DDSD_HEIGHT : 0) | (format ? DDSD_PIXELFORMAT : 0) |
                       (mipCount ? DDSD_MIPMAPCOUNT : 0);
        desc.ddsCaps.dwCaps = caps;
        desc.dwWidth = width;
        desc.dwHeight = height;
        desc.dwMipMapCount = mipCount;
        if (format)
            desc.ddpfPixelFormat = *format;
        IDirectDrawSurface7* surface = nullptr;
        // An ASSERT macro needs a void function, so this helper records the failure and goes on.
        EXPECT_EQ(directDraw->CreateSurface(&desc, &surface, nullptr), DD_OK);
        return surface;
    }
    IDirectDrawSurface7* CreateSurface(DWORD caps, DWORD width, DWORD height, const DDPIXELFORMAT& format)
    {
        return CreateSurface(caps, width, height, &format);
    }
    // Released by TearDown.
    IDirectDrawSurface7* Keep(IDirectDrawSurface7* surface)
    {
        made.push_back(surface);
        return surface;
    }

    // A texture of one colour (raw value in its format) in every level.
    IDirectDrawSurface7* SolidTexture(const DDPIXELFORMAT& format, DWORD value, DWORD size = 4)
    {
        IDirectDrawSurface7* texture = Keep(CreateSurface(DDSCAPS_TEXTURE, size, size, format));
        Fill(texture, value);
        return texture;
    }

    static void Fill(IDirectDrawSurface7* surface, DWORD value)
    {
        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof(desc);
        ASSERT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        // The low bytes of value are copied, two for a 16-bit format. Rows are stepped by lPitch,
        // which may exceed width times bytes.
        const DWORD bytes = desc.ddpfPixelFormat.dwRGBBitCount / 8;
        for (DWORD y = 0; y < desc.dwHeight; ++y)
            for (DWORD x = 0; x < desc.dwWidth; ++x)
                std::memcpy(static_cast<BYTE*>(desc.lpSurface) + y * desc.lPitch + x * bytes, &value, bytes);
        ASSERT_EQ(surface->Unlock(nullptr), DD_OK);
    }

    // The raw value of a pixel of a surface (its own format).
    static DWORD Pixel(IDirectDrawSurface7* surface, DWORD x, DWORD y)
    {
        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof(desc);
        EXPECT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr), DD_OK);
        // Zeroed first, so a 16-bit pixel comes back with its upper half clear.
        DWORD value = 0;
        std::memcpy(&value, static_cast<BYTE*>(desc.lpSurface) + y * desc.lPitch + x * (desc.ddpfPixelFormat.dwRGBBitCount / 8),
                    desc.ddpfPixelFormat.dwRGBBitCount / 8);
        surface->Unlock(nullptr);
        return value;
    }
    // The top byte of the back buffer holds no colour, so it is masked out of comparisons.
    DWORD Pixel(DWORD x, DWORD y) const { return Pixel(back, x, y) & 0x00FFFFFF; }

    void ClearTo(D3DCOLOR color)
    {
        // Depth 1.0 is the farthest, so the next draw passes the default depth test.
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, color, 1.0f, 0), D3D_OK);
    }

    // A quad in clip space (identity transforms) from (x0, y0) to (x1, y1), y up, at depth z.
    void DrawQuad(float x0, float y0, float x1, float y1, float z, DWORD diffuse, float nz = -1.0f)
    {
        // Strip order: top left, top right, bottom left, bottom right. Texture v is 0 along the
        // upper edge y1. The default normal points towards negative z, the viewer's side.
        GLTestVertex quad[4] = {
            {x0, y1, z, 0, 0, nz, diffuse, 0, 0, 0, 0},
            {x1, y1, z, 0, 0, nz, diffuse, 1, 0, 1, 0},
            {x0, y0, z, 0, 0, nz, diffuse, 0, 1, 0, 1},
            {x1, y0, z, 0, 0, nz, diffuse, 1, 1, 1, 1},
        };
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, GLTestVertexFormat, quad, 4, D3DDP_WAIT), D3D_OK);
    }
    void DrawFull(float z, DWORD diffuse) { DrawQuad(-1, -1, 1, 1, z, diffuse); }

    // A vertex buffer holding count vertices of the format; the caller releases it.
    IDirect3DVertexBuffer7* FilledBuffer(DWORD fvf, const void* vertices, DWORD count)
    {
        D3DVERTEXBUFFERDESC desc = {sizeof(D3DVERTEXBUFFERDESC), 0, fvf, count};
        IDirect3DVertexBuffer7* buffer = nullptr;
        EXPECT_EQ(direct3D->CreateVertexBuffer(&desc, &buffer, 0), D3D_OK);
        void* memory = nullptr;
        EXPECT_EQ(buffer->Lock(DDLOCK_WAIT, &memory, nullptr), D3D_OK);
        // The stride comes from the format, so the caller's struct must match it exactly.
        std::memcpy(memory, vertices, size_t(D3DFvfVertexSize(fvf)) * count);
        EXPECT_EQ(buffer->Unlock(), D3D_OK);
        return buffer;
    }

    // A perspective projection as the engine makes it: a quarter turn of view, near 1, far 100.
    void Perspective()
    {
        D3DMATRIX projection{};
        projection._11 = projection._22 = 1.0f;
        projection._33 = 100.0f / 99.0f;
        // Copies view z into w. With the terms around it, z 1 maps to depth 0, z 100 to 1, and z 5
        // to (500/99 - 100/99) / 5, about 0.81.
        projection._34 = 1.0f;
        projection._43 = -100.0f / 99.0f;
        device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &projection);
    }

    static void ExpectColor(DWORD actual, DWORD expected, int tolerance = 1)
    {
        for (int shift : {16, 8, 0}) {
            // Channels are compared one by one, so a tolerance of 1 cannot carry from one into the
            // next; the top byte is ignored.
            const int a = int((actual >> shift) & 0xFF), e = int((expected >> shift) & 0xFF);
            EXPECT_LE(std::abs(a - e), tolerance) << std::hex << "got 0x" << actual << ", want 0x" << expected;
        }
    }

    SDL_Window*          window = nullptr;
    IDirectDraw7*        directDraw = nullptr;
    IDirectDrawSurface7* back = nullptr;
    IDirectDrawSurface7* zBuffer = nullptr;
    IDirect3D7*          direct3D = nullptr;
    IDirect3DDevice7*    device = nullptr;
    // Holds one reference for each surface given to Keep, so a test must not release those itself.
    std::vector<IUnknown*> made;
};
