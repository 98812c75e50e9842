// The Direct3D 7 device's start-up and end, its capabilities and z-buffer,
// scenes and clears, the objects it makes, and render targets. Its states
// are in Direct3D7DeviceStates.cpp, its transforms and lights in
// Direct3D7DeviceTransforms.cpp.
#include "Render/Direct3D7Device.h"

#include "Foundation/Log.h"
#include "Render/D3D7Texture.h"
#include "Render/D3D7VertexBuffer.h"
#include "Render/DisplayEnumeration.h"

#include <cstring>
#include <iterator>
#include <new>
#include <vector>

CDirect3D7Device::CDirect3D7Device()
{
    device3D = true;
}

CDirect3D7Device::~CDirect3D7Device()
{
    // The fonts go first, while the device and its surfaces still exist. The Direct3D device then
    // goes before the z-buffer it draws with and before the interface that created it.
    ReleaseFonts();
    if (directDraw)
        directDraw->SetCooperativeLevel(window, DDSCL_NORMAL);
    if (d3dDevice)
        d3dDevice->Release();
    d3dDevice = nullptr;
    if (zBuffer)
        zBuffer->Release();
    zBuffer = nullptr;
    if (direct3D)
        direct3D->Release();
    direct3D = nullptr;
}

const char* CDirect3D7Device::GetDescription()
{
    return "Direct 3D v7.0 Module for Kelda! Library";
}

GUID CDirect3D7Device::SelectedDeviceGuid() const
{
    // CreateZBuffer and Init both use this GUID, so the z-buffer formats listed belong to the same
    // device that is created afterwards.
    return selectedDeviceInfo ? selectedDeviceInfo->guid : GUID{};
}

// Start-up runs in a fixed order: DirectDraw surfaces, the Direct3D interface, the z-buffer, the
// device, then viewport, default states and capabilities. Each step uses what the one before it
// made.
bool CDirect3D7Device::Init(HWND targetWindow, bool full, u32 w, u32 h, u32 bits)
{
    if (!InitDirectDraw(targetWindow, full, w, h, bits))
        return true;
    // Height over width, so 640 by 480 gives 0.75.
    aspect = f32(height) / f32(width);

    lastResult = directDraw->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&direct3D));
    if (FAILED(lastResult) || !direct3D)
        Error("Can't create Query Direct3D.\n[%s]", D3DErrorText(lastResult));

    // Must come before CreateDevice: the device picks up the z-buffer attached to its render
    // target when it is created.
    CreateZBuffer();

    lastResult = direct3D->CreateDevice(SelectedDeviceGuid(), backBuffer, &d3dDevice);
    if (FAILED(lastResult) || !d3dDevice)
        Error("Can't create Direct3D Device.\n[%s]\n[%s]", D3DErrorText(lastResult), DDErrorText(lastResult));

    // Covers the whole back buffer with depths from 0 to 1. This copy is what SetRenderTarget goes
    // back to, while sceneViewport is what BeginScene applies.
    backBufferViewport = {0, 0, width, height, 0.0f, 1.0f};
    sceneViewport = backBufferViewport;
    lastResult = d3dDevice->SetViewport(&sceneViewport);
    if (FAILED(lastResult))
        Error("Can't set view port.\n[%s]", D3DErrorText(lastResult));

    d3dDevice->SetRenderState(D3DRENDERSTATE_AMBIENT, 0);
    // One and one add the source to what is already drawn, but this has no effect until alpha
    // blending is switched on.
    d3dDevice->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    d3dDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    d3dDevice->SetRenderState(D3DRENDERSTATE_DITHERENABLE, TRUE);
    d3dDevice->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, FALSE);
    d3dDevice->SetRenderState(D3DRENDERSTATE_ANTIALIAS, D3DANTIALIAS_NONE);
    d3dDevice->SetRenderState(D3DRENDERSTATE_EDGEANTIALIAS, FALSE);
    d3dDevice->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD);
    // With lighting off, the colours stored in the vertices are used as they are.
    d3dDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
    d3dDevice->SetRenderState(D3DRENDERSTATE_COLORVERTEX, TRUE);
    d3dDevice->SetRenderState(D3DRENDERSTATE_LOCALVIEWER, FALSE);
    d3dDevice->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CW);
    // Keeps the remembered mode in step with the render state set just above.
    cullMode = CULL_CW;
    d3dDevice->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE);

    d3dDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d3dDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    // Stage 0 multiplies the texture by the vertex colour.
    d3dDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d3dDevice->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    d3dDevice->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    d3dDevice->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    d3dDevice->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_LINEAR);
    // Stage 1 reads the second pair of texture coordinates, which the vertex format of
    // CD3D7VertexBuffer provides.
    d3dDevice->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    d3dDevice->SetTextureStageState(1, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    d3dDevice->SetTextureStageState(1, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    d3dDevice->SetTextureStageState(1, D3DTSS_MIPFILTER, D3DTFP_LINEAR);

    // Has to follow the filter settings above, because it replaces the linear minifying and
    // magnifying filters where the device offers anisotropic ones.
    LogCapabilities();
    return true;
}

namespace {

struct ZBufferFormats {
    std::vector<DDPIXELFORMAT> formats;
};

HRESULT CollectZBufferFormat(DDPIXELFORMAT* format, LPVOID context)
{
    // The format is copied, so the list does not depend on the caller's pointer after the callback
    // returns.
    if (format && (format->dwFlags & DDPF_ZBUFFER))
        static_cast<ZBufferFormats*>(context)->formats.push_back(*format);
    // Asks for the next format; any other result would end the enumeration early.
    return D3DENUMRET_OK;
}

bool HasStencil(const DDPIXELFORMAT& format)
{
    return (format.dwFlags & DDPF_STENCILBUFFER) != 0;
}

// The deepest format that passes the filter; the last one offered wins a tie.
const DDPIXELFORMAT* Deepest(const std::vector<DDPIXELFORMAT>& formats, bool (*filter)(const DDPIXELFORMAT&))
{
    const DDPIXELFORMAT* best = nullptr;
    for (const DDPIXELFORMAT& format : formats)
        if (filter(format) && (!best || format.dwZBufferBitDepth >= best->dwZBufferBitDepth))
            best = &format;
    return best;
}

} // namespace

// A 16-bit display takes a 16-bit z-buffer, without stencil where it can;
// otherwise the deepest format with stencil, or the deepest of all when none
// has stencil. The stencil flag follows the format chosen.
DDPIXELFORMAT ChooseZBufferFormat(const std::vector<DDPIXELFORMAT>& offered, u32 displayBits, bool* found)
{
    // Filters again because a caller may pass a list that did not come through
    // CollectZBufferFormat.
    std::vector<DDPIXELFORMAT> formats;
    for (const DDPIXELFORMAT& format : offered)
        if (format.dwFlags & DDPF_ZBUFFER)
            formats.push_back(format);

    const DDPIXELFORMAT* chosen = nullptr;
    if (displayBits == 16) {
        // At 16 bits, a plain 16-bit format beats a deeper one: offered 16 and 32 with stencil,
        // this takes the 16.
        chosen = Deepest(formats, [](const DDPIXELFORMAT& f) { return f.dwZBufferBitDepth == 16 && !HasStencil(f); });
        if (!chosen)
            chosen = Deepest(formats, [](const DDPIXELFORMAT& f) { return f.dwZBufferBitDepth == 16; });
    }
    // Reached for other display depths, and for a 16-bit display when no 16-bit format was
    // offered. Stencil counts before depth here, so a 24-bit format with stencil beats a 32-bit
    // one without.
    if (!chosen)
        chosen = Deepest(formats, HasStencil);
    if (!chosen)
        chosen = Deepest(formats, [](const DDPIXELFORMAT&) { return true; });
    *found = chosen != nullptr;
    // Returned by value, since chosen points into the local vector.
    return chosen ? *chosen : DDPIXELFORMAT{};
}

void CDirect3D7Device::CreateZBuffer()
{
    ZBufferFormats offered;
    direct3D->EnumZBufferFormats(SelectedDeviceGuid(), CollectZBufferFormat, &offered);
    bool found = false;
    zBufferFormat = ChooseZBufferFormat(offered.formats, bitsPerPixel, &found);
    if (!found)
        Error("Can't initialise ZBuffer. [%s]", DDErrorText(DDERR_NOZBUFFERHW));
    // Clear and LogCapabilities rely on this flag matching the z-buffer really in use.
    stencil = HasStencil(zBufferFormat);

    const bool hardware = selectedDeviceInfo && selectedDeviceInfo->hardware;
    surfaceDesc = {};
    surfaceDesc.dwSize = sizeof(surfaceDesc);
    surfaceDesc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    // The same size as the back buffer it is attached to below.
    surfaceDesc.dwWidth = width;
    surfaceDesc.dwHeight = height;
    surfaceDesc.ddpfPixelFormat = zBufferFormat;
    // A hardware device needs its z-buffer in video memory, while a software rasteriser works on
    // one in system memory.
    surfaceDesc.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | (hardware ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
    lastResult = directDraw->CreateSurface(&surfaceDesc, &zBuffer, nullptr);
    if (FAILED(lastResult) || !zBuffer)
        Error("Can't initialise ZBuffer. [%s]", DDErrorText(lastResult));

    // The attachment holds a reference of its own, so the destructor still has to release the one
    // kept in zBuffer.
    lastResult = backBuffer->AddAttachedSurface(zBuffer);
    if (FAILED(lastResult))
        Error("Can't attach ZBuffer to Backbuffer. [%s]", DDErrorText(lastResult));
}

// Does more than write to the log: it fills the capability flags and texture limits, switches on
// anisotropic filtering and sets the pixel depth, so Init depends on it.
void CDirect3D7Device::LogCapabilities()
{
    D3DDEVICEDESC7 caps = {};
    d3dDevice->GetCaps(&caps);
    maxTextureWidth = caps.dwMaxTextureWidth;
    minTextureWidth = caps.dwMinTextureWidth;

    const D3DPRIMCAPS& tri = caps.dpcTriCaps;
    tableFog = (tri.dwRasterCaps & D3DPRASTERCAPS_FOGTABLE) != 0;
    vertexFog = (tri.dwRasterCaps & D3DPRASTERCAPS_FOGVERTEX) != 0;
    wBuffer = (tri.dwRasterCaps & D3DPRASTERCAPS_WBUFFER) != 0;
    squareTexturesOnly = (tri.dwTextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0;
    trilinear = (tri.dwTextureFilterCaps & D3DPTFILTERCAPS_LINEARMIPLINEAR) != 0;

    Log("----------------------------------------");
    Log("Used capabilities :");
    Log("%s", "");
    if (tableFog)
        Log("Using Fog Table.");
    if (vertexFog)
        Log("Using Fog Vertex.");
    if (!squareTexturesOnly)
        Log("Can use non-square textures.");
    if (trilinear)
        Log("Using Trilinear MipMap.");
    // The reported depth counts the stencil bits too.
    const u32 stencilBits = stencil ? (zBufferFormat.dwStencilBitDepth ? zBufferFormat.dwStencilBitDepth : 8) : 0;
    // A format reporting 32 bits with 8 of stencil is logged as 24. When stencil is present but
    // its size is given as 0, 8 bits are assumed.
    Log("Using %d Bit ZBuffer depth.", int(zBufferFormat.dwZBufferBitDepth - stencilBits));
    if (wBuffer)
        Log("Using WBuffer.");
    if (stencil)
        Log("Using Stencil Buffer.");

    // A maximum of 1 means no anisotropic filtering. Above that, both texture stages move from
    // linear to anisotropic at the highest level the device allows.
    if (caps.dwMaxAnisotropy > 1) {
        anisotropic = true;
        Log("Using Anisotropic Filtering.");
        for (DWORD stage = 0; stage < 2; ++stage) {
            d3dDevice->SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTFN_ANISOTROPIC);
            d3dDevice->SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTFG_ANISOTROPIC);
            d3dDevice->SetTextureStageState(stage, D3DTSS_MAXANISOTROPY, caps.dwMaxAnisotropy);
        }
    }
    hardwareRasterisation = selectedDeviceInfo && selectedDeviceInfo->hardware;
    // CDDSurfaceTexture::Create copies this value as the depth of the surfaces it makes.
    pixelDepth = bitsPerPixel;
}

bool CDirect3D7Device::Clear(u32 flags)
{
    if (!d3dDevice)
        return true;
    // Ends the running scene for the clear and opens a new one after it, so the caller is still
    // inside a scene on return.
    if (flags & CLEAR_RESTART_SCENE)
        d3dDevice->EndScene();
    // Depth is cleared on every call. Stencil is added only when the format has it, because asking
    // to clear a missing stencil buffer makes the whole clear fail.
    DWORD what = D3DCLEAR_ZBUFFER | (stencil ? D3DCLEAR_STENCIL : 0);
    if (colorClear && !(flags & CLEAR_DEPTH_ONLY))
        what |= D3DCLEAR_TARGET;
    // No rectangles means the whole viewport; depth goes to the far end, 1.0, and stencil to 0.
    if (FAILED(d3dDevice->Clear(0, nullptr, what, clearColor, 1.0f, 0)))
        Log("Clear Failed");
    // Calls the Direct3D device directly rather than this class's BeginScene, which would put
    // sceneViewport back and lose the viewport of a render target.
    if (flags & CLEAR_RESTART_SCENE)
        d3dDevice->BeginScene();
    return true;
}

void CDirect3D7Device::SetClearColor(f32 red, f32 green, f32 blue, f32)
{
    clearColor = PackRgb(red, green, blue);
}

i32 CDirect3D7Device::BeginScene()
{
    d3dDevice->SetViewport(&sceneViewport);
    return d3dDevice->BeginScene();
}

i32 CDirect3D7Device::EndScene()
{
    return d3dDevice->EndScene();
}

CVertexBuffer* CDirect3D7Device::CreateVertexBuffer()
{
    // Gives null when memory runs out, so callers must check before using the result. The object
    // has no Direct3D buffer until its own Create is called.
    return new (std::nothrow) CD3D7VertexBuffer(this);
}

void CDirect3D7Device::DeleteVertexBuffer(CVertexBuffer* buffer)
{
    delete buffer;
}

CTexture* CDirect3D7Device::CreateTexture()
{
    return new (std::nothrow) CD3D7Texture(this);
}

void CDirect3D7Device::DeleteTexture(CTexture* texture)
{
    delete texture;
}

void CDirect3D7Device::EvictManagedTextures()
{
    if (direct3D)
        direct3D->EvictManagedTextures();
}

// ---- render targets ----

void CDirect3D7Device::SetRenderTarget(CTexture* target, u32)
{
    // The target is changed between two scenes: the caller must be inside one when calling and is
    // inside a new one on return.
    if (FAILED(d3dDevice->EndScene()))
        Log("Error While EndScene");
    D3DVIEWPORT7 viewport = backBufferViewport;
    if (target) {
        if (FAILED(d3dDevice->SetRenderTarget(TextureSurface(target), 0)))
            Log("SetRenderTarget Error");
        // A viewport has to fit its target, so a 256 by 256 texture gets {0, 0, 256, 256}.
        // sceneViewport is left alone, and the next BeginScene applies it again.
        viewport = {0, 0, target->GetWidth(), target->GetHeight(), 0.0f, 1.0f};
    } else if (FAILED(d3dDevice->SetRenderTarget(backBuffer, 0))) {
        Log("SetRenderTarget Error (2)");
    }
    d3dDevice->SetViewport(&viewport);
    if (FAILED(d3dDevice->BeginScene()))
        Log("Error While BeginScene");
}

void CDirect3D7Device::CopyBackBufferToTexture(CTexture* texture)
{
    IDirectDrawSurface7* surface = TextureSurface(texture);
    if (!surface || !backBuffer)
        return;
    // Without rectangles the whole back buffer is copied over the whole texture, stretched or
    // shrunk when their sizes differ.
    lastResult = surface->Blt(nullptr, backBuffer, nullptr, 0, nullptr);
    if (FAILED(lastResult))
        Log("CopyBackBufferToTexture : %s", DDErrorText(lastResult));
}

bool CDirect3D7Device::DrawTestQuad(u32)
{
    // Two triangles share the diagonal from (-10, -10) to (10, 10). The vertices carry their own
    // colours and still pass through the world, view and projection matrices.
    D3DLVERTEX quad[6] = {
        {-10, -10, 0, 0, 0xFFFF0000, 0, 1, 1}, {10, 10, 0, 0, 0xFF0000FF, 0, 0, 0},
        {10, -10, 0, 0, 0xFF00FF00, 0, 0, 1},  {-10, -10, 0, 0, 0xFFFF0000, 0, 1, 1},
        {10, 10, 0, 0, 0xFF0000FF, 0, 0, 0},   {-10, 10, 0, 0, 0xFF00FF00, 0, 1, 0},
    };
    lastResult = d3dDevice->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, quad, 6, 0);
    return true;
}
