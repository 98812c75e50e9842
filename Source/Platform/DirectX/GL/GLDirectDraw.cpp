#include "Platform/DirectX/GL/GLDirectDraw.h"

#include "Platform/DirectX/GL/GLClipper.h"
#include "Platform/DirectX/GL/GLContext.h"
#include "Platform/DirectX/GL/GLDirect3D.h"
#include "Platform/DirectX/GL/GLSurface.h"
#include "Platform/DirectX/PixelFormats.h"

#include <SDL.h>

#include <algorithm>
#include <bit>

namespace {

bool IsValidFormat(const DDPIXELFORMAT& format)
{
    if (format.dwSize != sizeof(DDPIXELFORMAT))
        return false;
    if (format.dwFlags & DDPF_FOURCC)
        return format.dwFourCC == FOURCC_DXT5 && CGLContext::Get()->Caps().s3tc;
    if (format.dwFlags & DDPF_ZBUFFER)
        return format.dwZBufferBitDepth == 16 || format.dwZBufferBitDepth == 24 || format.dwZBufferBitDepth == 32;
    if (format.dwFlags & DDPF_PALETTEINDEXED8)
        return false;       // no palettes here
    const DWORD bits = format.dwRGBBitCount;
    return (format.dwFlags & DDPF_RGB) && (bits == 16 || bits == 24 || bits == 32);
}

DWORD WithMemory(DWORD caps)
{
    if (!(caps & (DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY)))
        caps |= DDSCAPS_VIDEOMEMORY;
    if (caps & DDSCAPS_VIDEOMEMORY)
        caps |= DDSCAPS_LOCALVIDMEM;
    return caps;
}

} // namespace

CGLDirectDraw::CGLDirectDraw(CGLBackend& backend)
    : backend(backend)
{
}

CGLDirectDraw::~CGLDirectDraw()
{
    LeaveFullScreen();
}

HRESULT CGLDirectDraw::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (iid == IID_IDirectDraw7) {
        AddRef();
        *object = static_cast<IDirectDraw7*>(this);
        return S_OK;
    }
    if (iid == IID_IDirect3D7) {
        *object = static_cast<IDirect3D7*>(new CGLDirect3D(*this));
        return S_OK;
    }
    return E_NOINTERFACE;
}

bool CGLDirectDraw::MakeCurrent() const
{
    return CGLContext::Get()->MakeCurrent(window);
}

void CGLDirectDraw::LeaveFullScreen()
{
    if (window && IsExclusive()) {
        SDL_SetWindowFullscreen(window, 0);
        backend.WatchWindow(nullptr);
    }
}

HRESULT CGLDirectDraw::SetCooperativeLevel(HWND handle, DWORD flags)
{
    const bool fullScreen = flags & DDSCL_FULLSCREEN, exclusive = flags & DDSCL_EXCLUSIVE, normal = flags & DDSCL_NORMAL;
    if (fullScreen != exclusive || normal == exclusive)
        return DDERR_INVALIDPARAMS;
    if (exclusive && !handle)
        return DDERR_NOHWND;
    SDL_Window* target = ResolveGLWindow(handle);
    if (handle && !target)
        return DDERR_INVALIDPARAMS;     // not a window with a picture
    if (target && !(SDL_GetWindowFlags(target) & SDL_WINDOW_OPENGL))
        return DDERR_INVALIDPARAMS;     // the window must be made for OpenGL
    if (!CGLContext::Get()->MakeCurrent(target))
        return DDERR_GENERIC;
    if (!exclusive) {
        LeaveFullScreen();
        modeSet = false;
    }
    cooperativeLevel = flags;
    window = target;
    if (exclusive)
        backend.WatchWindow(window);
    return DD_OK;
}

HRESULT CGLDirectDraw::SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate, DWORD flags)
{
    if (!IsExclusive())
        return DDERR_NOEXCLUSIVEMODE;
    const std::vector<GLDisplayMode> modes = backend.DisplayModes();
    const bool listed = std::any_of(modes.begin(), modes.end(), [&](const GLDisplayMode& m) {
        return m.width == width && m.height == height && m.bitsPerPixel == bitsPerPixel;
    });
    if (!listed)
        return DDERR_INVALIDMODE;
    SDL_DisplayMode wanted{}, closest{};
    wanted.w = int(width);
    wanted.h = int(height);
    SDL_SetWindowSize(window, int(width), int(height));
    if (SDL_GetClosestDisplayMode(0, &wanted, &closest))
        SDL_SetWindowDisplayMode(window, &closest);
    if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0)
        return DDERR_UNSUPPORTEDMODE;
    mode = {width, height, bitsPerPixel};
    modeSet = true;
    return DD_OK;
}

GLDisplayMode CGLDirectDraw::DisplayMode() const
{
    return IsExclusive() && modeSet ? mode : backend.Desktop();
}

DDPIXELFORMAT CGLDirectDraw::FormatForDepth(DWORD bitsPerPixel) const
{
    return bitsPerPixel == 16 ? DxFormatR5G6B5() : DxFormatX8R8G8B8();
}

HRESULT CGLDirectDraw::CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** surface, IUnknown* outer)
{
    if (surface)
        *surface = nullptr;
    if (!desc || !surface || outer || desc->dwSize != sizeof(DDSURFACEDESC2) || !(desc->dwFlags & DDSD_CAPS))
        return DDERR_INVALIDPARAMS;
    if (!cooperativeLevel)
        return DDERR_NOCOOPERATIVELEVELSET;
    if (!MakeCurrent())
        return DDERR_GENERIC;
    return (desc->ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE) ? CreatePrimary(*desc, surface) : CreateOffscreen(*desc, surface);
}

HRESULT CGLDirectDraw::CreatePrimary(const DDSURFACEDESC2& desc, IDirectDrawSurface7** surface)
{
    if (primary)
        return DDERR_PRIMARYSURFACEALREADYEXISTS;
    if (desc.dwFlags & (DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT))
        return DDERR_INVALIDPARAMS;
    DWORD caps = desc.ddsCaps.dwCaps;
    const bool flipping = caps & DDSCAPS_FLIP;
    if (flipping) {
        if (!IsExclusive())
            return DDERR_NOEXCLUSIVEMODE;
        // One back buffer: the window's own buffers do the rest.
        if (!(caps & DDSCAPS_COMPLEX) || !(desc.dwFlags & DDSD_BACKBUFFERCOUNT) || desc.dwBackBufferCount != 1)
            return DDERR_INVALIDCAPS;
        caps |= DDSCAPS_FRONTBUFFER;
    }
    const GLDisplayMode shown = DisplayMode();
    const DDPIXELFORMAT format = FormatForDepth(shown.bitsPerPixel);
    caps = WithMemory(caps | DDSCAPS_VISIBLE);
    auto front = new CGLSurface(*this, shown.width, shown.height, format, caps & ~DDSCAPS_3DDEVICE, desc.ddsCaps.dwCaps2);
    if (flipping) {
        const DWORD backCaps = (caps & ~(DDSCAPS_FRONTBUFFER | DDSCAPS_VISIBLE | DDSCAPS_PRIMARYSURFACE)) | DDSCAPS_BACKBUFFER;
        front->AttachImplicit(new CGLSurface(*this, shown.width, shown.height, format, backCaps, desc.ddsCaps.dwCaps2));
        front->SetBackBufferCount(1);
    }
    primary = front;
    *surface = front;
    return DD_OK;
}

HRESULT CGLDirectDraw::CreateOffscreen(const DDSURFACEDESC2& desc, IDirectDrawSurface7** surface)
{
    if ((desc.dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT) || desc.dwWidth == 0 || desc.dwHeight == 0)
        return DDERR_INVALIDPARAMS;
    DWORD caps = desc.ddsCaps.dwCaps;
    if (caps & (DDSCAPS_FLIP | DDSCAPS_BACKBUFFER | DDSCAPS_FRONTBUFFER))
        return DDERR_INVALIDCAPS;
    const DWORD largest = DWORD(CGLContext::Get()->Caps().maxTextureSize);
    if (desc.dwWidth > largest || desc.dwHeight > largest)
        return (caps & DDSCAPS_TEXTURE) ? DDERR_TOOBIGSIZE : DDERR_OUTOFVIDEOMEMORY;
    DDPIXELFORMAT format{};
    if (desc.dwFlags & DDSD_PIXELFORMAT) {
        format = desc.ddpfPixelFormat;
        if (!IsValidFormat(format) || bool(format.dwFlags & DDPF_ZBUFFER) != bool(caps & DDSCAPS_ZBUFFER))
            return DDERR_INVALIDPIXELFORMAT;
        if (DxIsCompressed(format) && (caps & DDSCAPS_3DDEVICE))
            return DDERR_INVALIDCAPS;
    } else {
        if (caps & DDSCAPS_ZBUFFER)
            return DDERR_INVALIDPIXELFORMAT;
        format = FormatForDepth(DisplayMode().bitsPerPixel);
    }
    DWORD levels = 1;
    if (caps & DDSCAPS_MIPMAP) {
        if (!(caps & DDSCAPS_TEXTURE) || !(caps & DDSCAPS_COMPLEX))
            return DDERR_INVALIDCAPS;
        const DWORD possible = DWORD(std::bit_width(std::min(desc.dwWidth, desc.dwHeight)));
        levels = (desc.dwFlags & DDSD_MIPMAPCOUNT) ? desc.dwMipMapCount : possible;
        if (levels == 0 || levels > possible)
            return DDERR_INVALIDPARAMS;
    }
    caps = WithMemory(caps);
    auto top = new CGLSurface(*this, desc.dwWidth, desc.dwHeight, format, caps, desc.ddsCaps.dwCaps2);
    top->SetMipMapCount(levels);
    CGLSurface* previous = top;
    for (DWORD level = 1; level < levels; ++level) {
        auto next = new CGLSurface(*this, std::max(1u, desc.dwWidth >> level), std::max(1u, desc.dwHeight >> level),
                                   format, caps, desc.ddsCaps.dwCaps2 | DDSCAPS2_MIPMAPSUBLEVEL, top, level);
        previous->AttachImplicit(next);
        previous = next;
    }
    *surface = top;
    return DD_OK;
}

HRESULT CGLDirectDraw::CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer)
{
    if (clipper)
        *clipper = nullptr;
    if (!clipper || outer)
        return DDERR_INVALIDPARAMS;
    *clipper = new CGLClipper;
    return DD_OK;
}

HRESULT CGLDirectDraw::EnumDisplayModes(DWORD flags, DDSURFACEDESC2* filter, LPVOID context, LPDDENUMMODESCALLBACK2 callback)
{
    if (!callback)
        return DDERR_INVALIDPARAMS;
    for (const GLDisplayMode& listed : backend.DisplayModes()) {
        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
        desc.dwWidth = listed.width;
        desc.dwHeight = listed.height;
        desc.ddpfPixelFormat = FormatForDepth(listed.bitsPerPixel);
        desc.lPitch = LONG(listed.width * DxBytesPerPixel(desc.ddpfPixelFormat));
        if (callback(&desc, context) == DDENUMRET_CANCEL)
            break;
    }
    return DD_OK;
}
