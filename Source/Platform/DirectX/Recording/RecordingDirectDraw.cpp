#include "Platform/DirectX/Recording/RecordingDirectDraw.h"

#include "Platform/DirectX/PixelFormats.h"
#include "Platform/DirectX/Recording/RecordingClipper.h"
#include "Platform/DirectX/Recording/RecordingDirect3D.h"
#include "Platform/DirectX/Recording/RecordingSurface.h"

#include <bit>

namespace {

bool IsValidFormat(const DDPIXELFORMAT& format)
{
    if (format.dwSize != sizeof(DDPIXELFORMAT))
        return false;
    if (format.dwFlags & DDPF_FOURCC)
        return format.dwFourCC == FOURCC_DXT5;
    if (format.dwFlags & DDPF_ZBUFFER)
        return format.dwZBufferBitDepth == 16 || format.dwZBufferBitDepth == 24 || format.dwZBufferBitDepth == 32;
    const DWORD bits = format.dwRGBBitCount;
    return (format.dwFlags & DDPF_RGB) && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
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

CRecordingDirectDraw::CRecordingDirectDraw(CRecordingBackend& backend, const DxScriptedDriver& driver)
    : CRecordingObject(backend, "IDirectDraw7"), driver(driver)
{
}

CRecordingDirectDraw* AsRecording(IDirectDraw7* directDraw)
{
    return dynamic_cast<CRecordingDirectDraw*>(directDraw);
}

HRESULT CRecordingDirectDraw::QueryInterface(REFIID iid, void** object)
{
    return AnswerQuery(iid, object, [&]() -> HRESULT {
        if (iid == IID_IDirectDraw7)
            return DxHandOut<IDirectDraw7>(this, object);
        if (iid == IID_IDirect3D7) {
            *object = static_cast<IDirect3D7*>(new CRecordingDirect3D(*this));
            return S_OK;
        }
        return E_NOINTERFACE;
    });
}

HRESULT CRecordingDirectDraw::SetCooperativeLevel(HWND window, DWORD flags)
{
    CRecordedCall call(*this, "SetCooperativeLevel", {DxArg(window), flags});
    if (call.Injected())
        return call.Result();
    const bool fullScreen = flags & DDSCL_FULLSCREEN, exclusive = flags & DDSCL_EXCLUSIVE, normal = flags & DDSCL_NORMAL;
    if (fullScreen != exclusive || normal == exclusive)
        return call.Return(DDERR_INVALIDPARAMS);
    if (exclusive && !window)
        return call.Return(DDERR_NOHWND);
    cooperativeLevel = flags;
    this->window = window;
    if (!exclusive)
        modeSet = false;
    return call.Return(DD_OK);
}

HRESULT CRecordingDirectDraw::SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate, DWORD flags)
{
    CRecordedCall call(*this, "SetDisplayMode", {width, height, bitsPerPixel, refreshRate, flags});
    if (call.Injected())
        return call.Result();
    if (!IsExclusive())
        return call.Return(DDERR_NOEXCLUSIVEMODE);
    for (const DxScriptedMode& listed : Backend().Script().modes) {
        if (listed.width == width && listed.height == height && listed.bitsPerPixel == bitsPerPixel) {
            mode = listed;
            modeSet = true;
            return call.Return(DD_OK);
        }
    }
    return call.Return(DDERR_INVALIDMODE);
}

DxScriptedMode CRecordingDirectDraw::DisplayMode() const
{
    return IsExclusive() && modeSet ? mode : Backend().Script().desktop;
}

DDPIXELFORMAT CRecordingDirectDraw::FormatForDepth(DWORD bitsPerPixel) const
{
    switch (bitsPerPixel) {
    case 8:  return DxFormatPalette8();
    case 16: return Backend().Script().format16;
    case 24: return DxRgbFormat(24, 0x00FF0000, 0x0000FF00, 0x000000FF);
    default: return DxFormatX8R8G8B8();
    }
}

HRESULT CRecordingDirectDraw::CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** surface, IUnknown* outer)
{
    CRecordedCall call(*this, "CreateSurface", {DxArg(desc), DxArg(surface), DxArg(outer)});
    call.Data(desc);
    if (surface)
        *surface = nullptr;
    if (call.Injected())
        return call.Result();
    if (!desc || !surface || outer || desc->dwSize != sizeof(DDSURFACEDESC2) || !(desc->dwFlags & DDSD_CAPS))
        return call.Return(DDERR_INVALIDPARAMS);
    if (!cooperativeLevel)
        return call.Return(DDERR_NOCOOPERATIVELEVELSET);
    CRecordingSurface* made = nullptr;
    const HRESULT result = (desc->ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE) ? CreatePrimary(*desc, &made)
                                                                           : CreateOffscreen(*desc, &made);
    *surface = made;
    return call.Return(result);
}

HRESULT CRecordingDirectDraw::CreatePrimary(const DDSURFACEDESC2& desc, CRecordingSurface** surface)
{
    if (primary)
        return DDERR_PRIMARYSURFACEALREADYEXISTS;
    if (desc.dwFlags & (DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT))
        return DDERR_INVALIDPARAMS;
    DWORD caps = desc.ddsCaps.dwCaps;
    const bool flipping = caps & DDSCAPS_FLIP;
    DWORD backBuffers = 0;
    if (flipping) {
        if (!IsExclusive())
            return DDERR_NOEXCLUSIVEMODE;
        if (!(caps & DDSCAPS_COMPLEX) || !(desc.dwFlags & DDSD_BACKBUFFERCOUNT) || desc.dwBackBufferCount == 0)
            return DDERR_INVALIDCAPS;
        backBuffers = desc.dwBackBufferCount;
        caps |= DDSCAPS_FRONTBUFFER;
    }
    const DxScriptedMode shown = DisplayMode();
    const DDPIXELFORMAT format = FormatForDepth(shown.bitsPerPixel);
    caps = WithMemory(caps | DDSCAPS_VISIBLE);
    auto front = new CRecordingSurface(*this, shown.width, shown.height, format, caps, desc.ddsCaps.dwCaps2);
    CRecordingSurface* previous = front;
    for (DWORD i = 0; i < backBuffers; ++i) {
        const DWORD backCaps = (caps & ~(DDSCAPS_FRONTBUFFER | DDSCAPS_VISIBLE | DDSCAPS_PRIMARYSURFACE)) |
                               (i == 0 ? DDSCAPS_BACKBUFFER : 0);
        auto back = new CRecordingSurface(*this, shown.width, shown.height, format, backCaps, desc.ddsCaps.dwCaps2);
        previous->AttachImplicit(back);
        previous = back;
    }
    front->SetBackBufferCount(backBuffers);
    primary = front;
    *surface = front;
    return DD_OK;
}

HRESULT CRecordingDirectDraw::CreateOffscreen(const DDSURFACEDESC2& desc, CRecordingSurface** surface)
{
    if ((desc.dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT) || desc.dwWidth == 0 || desc.dwHeight == 0)
        return DDERR_INVALIDPARAMS;
    DWORD caps = desc.ddsCaps.dwCaps;
    if (caps & (DDSCAPS_FLIP | DDSCAPS_BACKBUFFER | DDSCAPS_FRONTBUFFER))
        return DDERR_INVALIDCAPS;
    DDPIXELFORMAT format{};
    if (desc.dwFlags & DDSD_PIXELFORMAT) {
        format = desc.ddpfPixelFormat;
        if (!IsValidFormat(format) || bool(format.dwFlags & DDPF_ZBUFFER) != bool(caps & DDSCAPS_ZBUFFER))
            return DDERR_INVALIDPIXELFORMAT;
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
    auto top = new CRecordingSurface(*this, desc.dwWidth, desc.dwHeight, format, caps, desc.ddsCaps.dwCaps2);
    CRecordingSurface* previous = top;
    for (DWORD level = 1; level < levels; ++level) {
        auto next = new CRecordingSurface(*this, std::max(1u, desc.dwWidth >> level), std::max(1u, desc.dwHeight >> level),
                                          format, caps, desc.ddsCaps.dwCaps2 | DDSCAPS2_MIPMAPSUBLEVEL);
        previous->AttachImplicit(next);
        previous = next;
    }
    top->SetMipMapCount(levels);
    *surface = top;
    return DD_OK;
}

HRESULT CRecordingDirectDraw::CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer)
{
    CRecordedCall call(*this, "CreateClipper", {flags, DxArg(clipper), DxArg(outer)});
    if (clipper)
        *clipper = nullptr;
    if (call.Injected())
        return call.Result();
    if (!clipper || outer)
        return call.Return(DDERR_INVALIDPARAMS);
    *clipper = new CRecordingClipper(Backend());
    return call.Return(DD_OK);
}

HRESULT CRecordingDirectDraw::EnumDisplayModes(DWORD flags, DDSURFACEDESC2* filter, LPVOID context, LPDDENUMMODESCALLBACK2 callback)
{
    CRecordedCall call(*this, "EnumDisplayModes", {flags, DxArg(filter), DxArg(context)});
    return call.Run([&] {
        return DxEnumerateModes(Backend().Script().modes, [&](DWORD bits) { return FormatForDepth(bits); }, callback, context);
    });
}
