/*
 * Reports one display driver and two Direct3D devices on top of SDL and OpenGL, and creates the
 * DirectDraw objects that lead to them. Those objects come back here for display modes, formats
 * and device caps, which are worked out afresh on each call. Live surfaces register in a set, and
 * an SDL event watch marks them lost when the render device is reset or the watched full-screen
 * window goes away. CreateDirectDraw refuses to work without an OpenGL context; the device caps
 * and texture formats rely on that and use the context unchecked.
 */
#include "Platform/DirectX/GL/GLBackend.h"

#include "Platform/DirectX/GL/GLContext.h"
#include "Platform/DirectX/GL/GLDirectDraw.h"
#include "Platform/DirectX/GL/GLSurface.h"
#include "Platform/DirectX/PixelFormats.h"

#include <SDL.h>

#include <algorithm>
#include <string>

namespace {

struct DeviceName {
    const GUID* guid;
    const char* name;
    const char* description;
};

// Devices() keeps this order, so the T&L device is listed first.
const DeviceName deviceNames[] = {
    {&IID_IDirect3DTnLHalDevice, "Direct3D T&L HAL", "Hardware T&L through OpenGL"},
    {&IID_IDirect3DHALDevice, "Direct3D HAL", "Hardware acceleration through OpenGL"},
};

} // namespace

CGLBackend::CGLBackend()
{
    // SDL calls a watch as an event is added to its queue, not when the program polls, so surfaces
    // can be lost before the program reads the event.
    SDL_AddEventWatch(reinterpret_cast<SDL_EventFilter>(&CGLBackend::OnEvent), this);
}

CGLBackend::~CGLBackend()
{
    // SDL finds the watch by its function and pointer together, so both must match those given in
    // the constructor.
    SDL_DelEventWatch(reinterpret_cast<SDL_EventFilter>(&CGLBackend::OnEvent), this);
}

int CGLBackend::OnEvent(void* backend, void* data)
{
    auto self = static_cast<CGLBackend*>(backend);
    const SDL_Event& event = *static_cast<SDL_Event*>(data);
    if (event.type == SDL_RENDER_DEVICE_RESET) {
        self->LoseSurfaces();
    } else if (event.type == SDL_WINDOWEVENT && self->watchedWindow) {
        // An exclusive full-screen display is taken away when its window goes to the background.
        SDL_Window* window = SDL_GetWindowFromID(event.window.windowID);
        const bool away = event.window.event == SDL_WINDOWEVENT_MINIMIZED ||
                          event.window.event == SDL_WINDOWEVENT_FOCUS_LOST;
        // A window ID that SDL no longer knows gives null, which cannot match because
        // watchedWindow is set on this path.
        if (away && window == self->watchedWindow)
            self->LoseSurfaces();
    }
    // SDL ignores what a watch returns; the event reaches the queue either way.
    return 1;
}

void CGLBackend::LoseSurfaces()
{
    // SetLost must not create or destroy a surface, since that would change the set during the
    // walk.
    for (CGLSurface* surface : surfaces)
        surface->SetLost(true);
}

HRESULT CGLBackend::EnumerateDrivers(LPDDENUMCALLBACKEXA callback, LPVOID context, DWORD flags)
{
    if (!callback)
        return DDERR_INVALIDPARAMS;
    if (!CGLContext::Get())
        return DDERR_NODIRECTDRAWHW;
    // The callback takes writable strings, so these are local copies that are gone once this
    // returns; a callback that wants to keep them must copy them. With a single driver, its answer
    // changes nothing.
    std::string description = "Primary Display Driver", name = "display";
    callback(nullptr, description.data(), name.data(), context, nullptr);
    return DD_OK;
}

HRESULT CGLBackend::CreateDirectDraw(GUID* guid, LPVOID* object, REFIID iid, IUnknown* outer)
{
    // Cleared before the checks, so that after any failure the caller finds null and not a stale
    // pointer.
    if (object)
        *object = nullptr;
    if (!object || outer || iid != IID_IDirectDraw7)
        return DDERR_INVALIDPARAMS;
    // A null pointer and an all-zero GUID both choose the one driver; the enumeration hands out
    // the null pointer.
    if (guid && *guid != GUID{})
        return DDERR_INVALIDDIRECTDRAWGUID;
    if (!CGLContext::Get())
        return DDERR_NODIRECTDRAWHW;
    *object = static_cast<IDirectDraw7*>(new CGLDirectDraw(*this));
    return DD_OK;
}

void CGLBackend::GetVersion(DWORD* version, DWORD* platform)
{
    // Without a context both values come out as 0. Either pointer may be null.
    const bool available = CGLContext::Get() != nullptr;
    if (version)
        *version = available ? 0x700 : 0;
    if (platform)
        *platform = available ? 2 : 0;
}

DxDisplayMode CGLBackend::Desktop() const
{
    SDL_DisplayMode mode{};
    // A failed query or an empty size falls back on a fixed mode, so callers always get a usable
    // width and height.
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0)
        return {1024, 768, 32};
    // 24-bit colour is shown as X8R8G8B8.
    const DWORD bits = SDL_BITSPERPIXEL(mode.format) == 16 || SDL_BITSPERPIXEL(mode.format) == 15 ? 16 : 32;
    return {DWORD(mode.w), DWORD(mode.h), bits};
}

std::vector<DxDisplayMode> CGLBackend::DisplayModes() const
{
    std::vector<std::pair<DWORD, DWORD>> sizes;
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode{};
        if (SDL_GetDisplayMode(0, i, &mode) == 0 && mode.w > 0 && mode.h > 0)
            sizes.emplace_back(DWORD(mode.w), DWORD(mode.h));
    }
    // The classic sizes fit in a window on any desktop big enough, as every
    // display adapter lists them; a screen that lists only its own size
    // (a virtual X server) still offers them.
    const DxDisplayMode desktop = Desktop();
    if (sizes.empty())
        sizes.emplace_back(desktop.width, desktop.height);
    for (const auto& [width, height] : {std::pair<DWORD, DWORD>{640, 480}, {800, 600}, {1024, 768}})
        if (width <= desktop.width && height <= desktop.height)
            sizes.emplace_back(width, height);
    // unique drops only neighbouring duplicates, so the sort must come first. An 800x600 desktop
    // that lists only itself collects 800x600, 640x480 and 800x600, which leaves 640x480 and
    // 800x600. That makes four modes: both sizes at 16 bits, then both at 32.
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    std::vector<DxDisplayMode> modes;
    for (DWORD bits : {16u, 32u})
        for (const auto& [width, height] : sizes)
            modes.push_back({width, height, bits});
    return modes;
}

std::vector<DxDeviceEntry> CGLBackend::Devices() const
{
    std::vector<DxDeviceEntry> devices;
    for (const DeviceName& device : deviceNames)
        devices.push_back({device.name, device.description, DeviceCaps(*device.guid)});
    return devices;
}

D3DDEVICEDESC7 CGLBackend::DeviceCaps(const GUID& deviceGuid) const
{
    const GLCaps& glCaps = CGLContext::Get()->Caps();
    // The two devices differ only in the T&L flag and the GUID they report.
    const bool transformAndLight = deviceGuid == IID_IDirect3DTnLHalDevice;
    D3DDEVICEDESC7 caps{};
    caps.dwDevCaps = D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_FLOATTLVERTEX | D3DDEVCAPS_DRAWPRIMTLVERTEX |
                     D3DDEVCAPS_TEXTUREVIDEOMEMORY | D3DDEVCAPS_CANRENDERAFTERFLIP | D3DDEVCAPS_DRAWPRIMITIVES2EX |
                     (transformAndLight ? D3DDEVCAPS_HWTRANSFORMANDLIGHT : 0);
    // maxAnisotropy stays 1 when the context was given no anisotropic filtering, and then neither
    // the raster nor the filter flags mention it.
    const bool anisotropic = glCaps.maxAnisotropy > 1.0f;
    D3DPRIMCAPS prim{};
    prim.dwSize = sizeof(D3DPRIMCAPS);
    prim.dwRasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX |
                        D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_FOGRANGE | (anisotropic ? D3DPRASTERCAPS_ANISOTROPY : 0);
    prim.dwTextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA;
    prim.dwTextureFilterCaps = D3DPTFILTERCAPS_NEAREST | D3DPTFILTERCAPS_LINEAR | D3DPTFILTERCAPS_MIPNEAREST |
                               D3DPTFILTERCAPS_MIPLINEAR | D3DPTFILTERCAPS_LINEARMIPNEAREST |
                               D3DPTFILTERCAPS_LINEARMIPLINEAR | D3DPTFILTERCAPS_MINFPOINT |
                               D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR |
                               D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR |
                               (anisotropic ? D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFANISOTROPIC : 0);
    caps.dpcLineCaps = prim;
    caps.dpcTriCaps = prim;
    caps.dwDeviceRenderBitDepth = 0x00000500;   // DDBD_16 | DDBD_32
    caps.dwDeviceZBufferBitDepth = 0x00000500;  // DDBD_16 | DDBD_32
    caps.dwMinTextureWidth = caps.dwMinTextureHeight = 1;
    caps.dwMaxTextureWidth = caps.dwMaxTextureHeight = DWORD(glCaps.maxTextureSize);
    caps.dwMaxTextureRepeat = DWORD(glCaps.maxTextureSize);
    caps.dwMaxTextureAspectRatio = DWORD(glCaps.maxTextureSize);
    caps.dwMaxAnisotropy = DWORD(glCaps.maxAnisotropy);
    caps.dwStencilCaps = 0xFF;                  // every D3DSTENCILCAPS_* operation
    // At most 8 stages are reported: 4 texture units give 4, 32 units give 8.
    caps.wMaxTextureBlendStages = WORD(std::min(glCaps.textureUnits, 8));
    caps.wMaxSimultaneousTextures = WORD(std::min(glCaps.textureUnits, 8));
    caps.dwMaxActiveLights = 8;
    caps.dvMaxVertexW = 1.0e10f;
    caps.deviceGUID = deviceGuid;
    return caps;
}

std::vector<DDPIXELFORMAT> CGLBackend::ZBufferFormats() const
{
    // 24 bits of depth with 8 of stencil count as 32, as DirectX reports them.
    return {DxZBufferFormat(16, 0xFFFF), DxZBufferFormat(32, 0x00FFFFFF, 8, 0xFF000000),
            DxZBufferFormat(32, 0xFFFFFFFF)};
}

std::vector<DDPIXELFORMAT> CGLBackend::TextureFormats() const
{
    std::vector<DDPIXELFORMAT> formats = {DxFormatX8R8G8B8(), DxFormatA8R8G8B8(), DxFormatR5G6B5(),
                                          DxFormatX1R5G5B5(), DxFormatA1R5G5B5(), DxFormatA4R4G4B4()};
    // The same flag sets the compressed rule in CGLDirectDraw::SurfaceRules, so the list and the
    // surface rules agree.
    if (CGLContext::Get()->Caps().s3tc)
        formats.push_back(DxFourCCFormat(FOURCC_DXT5));
    return formats;
}

// Made on the first call and never deleted, so its event watch stays in place for the rest of the
// process.
CGLBackend& OpenGLBackend()
{
    static CGLBackend* backend = new CGLBackend;   // outlives every static object that may hold DirectX objects
    return *backend;
}

bool UseOpenGLBackend()
{
    if (!CGLContext::Get())
        return false;
    SetDxBackend(&OpenGLBackend());
    return true;
}

namespace {
GLWindowResolver g_windowResolver = nullptr;
}

void SetGLWindowResolver(GLWindowResolver resolver)
{
    g_windowResolver = resolver;
}

SDL_Window* ResolveGLWindow(HWND window)
{
    // Null never reaches the resolver. CGLContext::MakeCurrent takes the null result to mean the
    // hidden window.
    if (!window)
        return nullptr;
    return g_windowResolver ? g_windowResolver(window) : reinterpret_cast<SDL_Window*>(window);
}
