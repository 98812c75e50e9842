/*
 * Tracks the cooperative level, window, display mode and primary surface, and builds surfaces with
 * their back buffers or mipmap levels. A cooperative level has to be set before any surface is
 * made, and an exclusive one before a mode change or a flipping primary. The current display mode
 * then gives a primary its size and format, and an offscreen surface its format when the caller
 * names none. Backend hooks supply the limits and the objects, and can refuse a level or mode
 * before it is stored.
 */
#include "Platform/DirectX/Common/DxDirectDraw.h"

#include "Platform/DirectX/Common/DxObject.h"
#include "Platform/DirectX/D3D.h"
#include "Platform/DirectX/PixelFormats.h"

#include <algorithm>
#include <bit>

namespace {

// The kinds are tested in turn, so a FOURCC or depth format returns before its RGB fields are
// looked at. An 8-bit palette format must carry DDPF_RGB as well, and passes only where
// rules.eightBit is set.
bool IsValidFormat(const DDPIXELFORMAT& format, const DxSurfaceRules& rules)
{
    if (format.dwSize != sizeof(DDPIXELFORMAT))
        return false;
    if (format.dwFlags & DDPF_FOURCC)
        return format.dwFourCC == FOURCC_DXT5 && rules.compressed;
    if (format.dwFlags & DDPF_ZBUFFER)
        return format.dwZBufferBitDepth == 16 || format.dwZBufferBitDepth == 24 || format.dwZBufferBitDepth == 32;
    if ((format.dwFlags & DDPF_PALETTEINDEXED8) && !rules.eightBit)
        return false;
    const DWORD bits = format.dwRGBBitCount;
    return (format.dwFlags & DDPF_RGB) && ((bits == 8 && rules.eightBit) || bits == 16 || bits == 24 || bits == 32);
}

// Video memory is the default when the caller names no memory: DDSCAPS_TEXTURE alone gains both
// VIDEOMEMORY and LOCALVIDMEM, while SYSTEMMEMORY alone comes back unchanged.
DWORD WithMemory(DWORD caps)
{
    if (!(caps & (DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY)))
        caps |= DDSCAPS_VIDEOMEMORY;
    if (caps & DDSCAPS_VIDEOMEMORY)
        caps |= DDSCAPS_LOCALVIDMEM;
    return caps;
}

} // namespace

HRESULT CDxDirectDraw::QueryInterface(REFIID iid, void** object)
{
    return DxQueryInterface(object, [&]() -> HRESULT {
        if (iid == IID_IDirectDraw7)
            return DxHandOut<IDirectDraw7>(this, object);
        if (iid == IID_IDirect3D7) {
            *object = NewDirect3D();
            return S_OK;
        }
        return E_NOINTERFACE;
    });
}

HRESULT CDxDirectDraw::SetCooperativeLevel(HWND newWindow, DWORD flags)
{
    const bool fullScreen = flags & DDSCL_FULLSCREEN, exclusive = flags & DDSCL_EXCLUSIVE, normal = flags & DDSCL_NORMAL;
    // Two combinations pass: full screen with exclusive, or normal without either. Flags of 0 fail
    // because normal and exclusive are then equal, so a stored level is never 0, which
    // CreateSurface relies on.
    if (fullScreen != exclusive || normal == exclusive)
        return DDERR_INVALIDPARAMS;
    if (exclusive && !newWindow)
        return DDERR_NOHWND;
    // The backend is asked before anything is stored, so a refusal leaves the old level and window
    // in force.
    if (const HRESULT taken = Cooperating(newWindow, flags); FAILED(taken))
        return taken;
    cooperativeLevel = flags;
    window = newWindow;
    // Leaving exclusive mode forgets the chosen mode; a later return to it shows the desktop mode
    // until SetDisplayMode succeeds again.
    if (!exclusive)
        modeSet = false;
    return DD_OK;
}

HRESULT CDxDirectDraw::SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate, DWORD flags)
{
    if (!IsExclusive())
        return DDERR_NOEXCLUSIVEMODE;
    const std::vector<DxDisplayMode> modes = DisplayModes();
    // Size and depth must match a listed mode exactly; the first match wins and the refresh rate
    // plays no part.
    const auto listed = std::find_if(modes.begin(), modes.end(), [&](const DxDisplayMode& m) {
        return m.width == width && m.height == height && m.bitsPerPixel == bitsPerPixel;
    });
    if (listed == modes.end())
        return DDERR_INVALIDMODE;
    if (const HRESULT changed = ChangingMode(*listed); FAILED(changed))
        return changed;
    // Copied, because listed points into a local list that ends with this call.
    mode = *listed;
    modeSet = true;
    return DD_OK;
}

DxDisplayMode CDxDirectDraw::DisplayMode() const
{
    return IsExclusive() && modeSet ? mode : Desktop();
}

HRESULT CDxDirectDraw::EnumDisplayModes(DWORD flags, DDSURFACEDESC2* filter, LPVOID context, LPDDENUMMODESCALLBACK2 callback)
{
    return DxEnumerateModes(DisplayModes(), [&](DWORD bits) { return FormatForDepth(bits); }, callback, context);
}

HRESULT CDxDirectDraw::CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer)
{
    if (clipper)
        *clipper = nullptr;
    if (!clipper || outer)
        return DDERR_INVALIDPARAMS;
    *clipper = NewClipper();
    return DD_OK;
}

HRESULT CDxDirectDraw::CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** surface, IUnknown* outer)
{
    if (surface)
        *surface = nullptr;
    if (!desc || !surface || outer || desc->dwSize != sizeof(DDSURFACEDESC2) || !(desc->dwFlags & DDSD_CAPS))
        return DDERR_INVALIDPARAMS;
    // Level 0 means SetCooperativeLevel has not yet succeeded.
    if (!cooperativeLevel)
        return DDERR_NOCOOPERATIVELEVELSET;
    if (!MakeReady())
        return DDERR_GENERIC;
    // Stays null when creation fails, so the caller's pointer does too.
    CDxSurface* made = nullptr;
    const HRESULT result = (desc->ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE) ? CreatePrimary(*desc, &made)
                                                                           : CreateOffscreen(*desc, &made);
    *surface = made;
    return result;
}

HRESULT CDxDirectDraw::CreatePrimary(const DDSURFACEDESC2& desc, CDxSurface** surface)
{
    if (primary)
        return DDERR_PRIMARYSURFACEALREADYEXISTS;
    // A primary takes its size and format from the display mode, so a description that sets them
    // is refused.
    if (desc.dwFlags & (DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT))
        return DDERR_INVALIDPARAMS;
    const DxSurfaceRules rules = SurfaceRules();
    DWORD caps = desc.ddsCaps.dwCaps;
    DWORD backBuffers = 0;
    if (caps & DDSCAPS_FLIP) {
        if (!IsExclusive())
            return DDERR_NOEXCLUSIVEMODE;
        backBuffers = (desc.dwFlags & DDSD_BACKBUFFERCOUNT) ? desc.dwBackBufferCount : 0;
        // A rules.backBuffers of 0 allows any count but 0; a value of 1 would refuse a request for
        // 2. A missing count reads as 0 and fails.
        if (!(caps & DDSCAPS_COMPLEX) || backBuffers == 0 || (rules.backBuffers && backBuffers != rules.backBuffers))
            return DDERR_INVALIDCAPS;
        caps |= DDSCAPS_FRONTBUFFER;
    }
    const DxDisplayMode shown = DisplayMode();
    const DDPIXELFORMAT format = FormatForDepth(shown.bitsPerPixel);
    caps = WithMemory(caps | DDSCAPS_VISIBLE);
    // Without targetFront only the front loses DDSCAPS_3DDEVICE; the back buffers below still take
    // it from caps.
    CDxSurface* front = NewSurface(shown.width, shown.height, format, rules.targetFront ? caps : caps & ~DDSCAPS_3DDEVICE,
                                   desc.ddsCaps.dwCaps2, nullptr, 0);
    CDxSurface* previous = front;
    for (DWORD i = 0; i < backBuffers; ++i) {
        // Only the first back buffer is marked DDSCAPS_BACKBUFFER. With two, the chain runs from
        // the front to the marked one to an unmarked one, each attached to the surface before it.
        const DWORD backCaps = (caps & ~(DDSCAPS_FRONTBUFFER | DDSCAPS_VISIBLE | DDSCAPS_PRIMARYSURFACE)) |
                               (i == 0 ? DDSCAPS_BACKBUFFER : 0);
        CDxSurface* back = NewSurface(shown.width, shown.height, format, backCaps, desc.ddsCaps.dwCaps2, nullptr, 0);
        previous->AttachImplicit(back);
        previous = back;
    }
    front->SetBackBufferCount(backBuffers);
    primary = front;
    *surface = front;
    return DD_OK;
}

HRESULT CDxDirectDraw::CreateOffscreen(const DDSURFACEDESC2& desc, CDxSurface** surface)
{
    if ((desc.dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT) || desc.dwWidth == 0 || desc.dwHeight == 0)
        return DDERR_INVALIDPARAMS;
    const DxSurfaceRules rules = SurfaceRules();
    DWORD caps = desc.ddsCaps.dwCaps;
    if (caps & (DDSCAPS_FLIP | DDSCAPS_BACKBUFFER | DDSCAPS_FRONTBUFFER))
        return DDERR_INVALIDCAPS;
    if (desc.dwWidth > rules.largest || desc.dwHeight > rules.largest)
        return (caps & DDSCAPS_TEXTURE) ? DDERR_TOOBIGSIZE : DDERR_OUTOFVIDEOMEMORY;
    DDPIXELFORMAT format{};
    if (desc.dwFlags & DDSD_PIXELFORMAT) {
        format = desc.ddpfPixelFormat;
        // The masks are different bits, so both are reduced to bool: a depth format needs
        // DDSCAPS_ZBUFFER, and that cap needs a depth format.
        if (!IsValidFormat(format, rules) || bool(format.dwFlags & DDPF_ZBUFFER) != bool(caps & DDSCAPS_ZBUFFER))
            return DDERR_INVALIDPIXELFORMAT;
        if (!rules.compressedTargets && DxIsCompressed(format) && (caps & DDSCAPS_3DDEVICE))
            return DDERR_INVALIDCAPS;
    } else {
        // The fallback is the display's colour format, so a z-buffer must name its own.
        if (caps & DDSCAPS_ZBUFFER)
            return DDERR_INVALIDPIXELFORMAT;
        format = FormatForDepth(DisplayMode().bitsPerPixel);
    }
    DWORD levels = 1;
    if (caps & DDSCAPS_MIPMAP) {
        if (!(caps & DDSCAPS_TEXTURE) || !(caps & DDSCAPS_COMPLEX))
            return DDERR_INVALIDCAPS;
        // The smaller side sets the limit: 256x64 gives bit_width(64) = 7 levels, the last being
        // 4x1. A caller may ask for fewer, but not 0.
        const DWORD possible = DWORD(std::bit_width(std::min(desc.dwWidth, desc.dwHeight)));
        levels = (desc.dwFlags & DDSD_MIPMAPCOUNT) ? desc.dwMipMapCount : possible;
        if (levels == 0 || levels > possible)
            return DDERR_INVALIDPARAMS;
    }
    caps = WithMemory(caps);
    CDxSurface* top = NewSurface(desc.dwWidth, desc.dwHeight, format, caps, desc.ddsCaps.dwCaps2, nullptr, 0);
    top->SetMipMapCount(levels);
    CDxSurface* previous = top;
    for (DWORD level = 1; level < levels; ++level) {
        // Each sublevel is given the top surface and its level number, but is attached to the
        // level just above it, so the chain is walked one level at a time.
        CDxSurface* next = NewSurface(std::max(1u, desc.dwWidth >> level), std::max(1u, desc.dwHeight >> level), format,
                                      caps, desc.ddsCaps.dwCaps2 | DDSCAPS2_MIPMAPSUBLEVEL, top, level);
        previous->AttachImplicit(next);
        previous = next;
    }
    *surface = top;
    return DD_OK;
}
