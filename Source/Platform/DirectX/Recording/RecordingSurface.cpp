#include "Platform/DirectX/Recording/RecordingSurface.h"

#include "Platform/DirectX/PixelFormats.h"
#include "Platform/DirectX/Recording/RecordingClipper.h"
#include "Platform/DirectX/Recording/RecordingDirectDraw.h"

namespace {

bool Intersect(const RECT& a, const RECT& b, RECT& out)
{
    out = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    return out.left < out.right && out.top < out.bottom;
}

bool IsEmpty(const RECT& rect)
{
    return rect.left >= rect.right || rect.top >= rect.bottom;
}

bool Inside(const RECT& rect, DWORD width, DWORD height)
{
    return rect.left >= 0 && rect.top >= 0 && rect.right <= LONG(width) && rect.bottom <= LONG(height);
}

DWORD BitMask(DWORD bytes)
{
    return bytes >= 4 ? 0xFFFFFFFFu : (1u << (bytes * 8)) - 1;
}

bool SameLayout(const DDPIXELFORMAT& a, const DDPIXELFORMAT& b)
{
    return a.dwRGBBitCount == b.dwRGBBitCount && a.dwRBitMask == b.dwRBitMask && a.dwGBitMask == b.dwGBitMask &&
           a.dwBBitMask == b.dwBBitMask && (a.dwFlags & (DDPF_ZBUFFER | DDPF_PALETTEINDEXED8)) ==
                                               (b.dwFlags & (DDPF_ZBUFFER | DDPF_PALETTEINDEXED8));
}

} // namespace

CRecordingSurface::CRecordingSurface(CRecordingDirectDraw& owner, DWORD width, DWORD height,
                                     const DDPIXELFORMAT& format, DWORD caps, DWORD caps2)
    : CRecordingObject(owner.Backend(), "IDirectDrawSurface7"), owner(&owner), width(width), height(height),
      format(format), caps(caps), caps2(caps2), bytesPerPixel(DxBytesPerPixel(format))
{
    if (DxIsCompressed(format)) {
        pitch = LONG(DxBlockRowBytes(format, width));
        pixels.assign(size_t(pitch) * ((height + 3) / 4), 0);
    } else {
        pitch = LONG(width * bytesPerPixel + Backend().Script().pitchPadding);
        pixels.assign(size_t(pitch) * height, 0);
    }
    Backend().SurfaceCreated(this);
}

CRecordingSurface::~CRecordingSurface()
{
    Backend().SurfaceDestroyed(this);
    attached.clear();
    clipper = {};
    if (caps & DDSCAPS_PRIMARYSURFACE)
        owner->PrimaryDestroyed();
}

CRecordingSurface* AsRecording(IDirectDrawSurface7* surface)
{
    return dynamic_cast<CRecordingSurface*>(surface);
}

HRESULT CRecordingSurface::QueryInterface(REFIID iid, void** object)
{
    return AnswerQuery(iid, object, [&] {
        return iid == IID_IDirectDrawSurface7 ? DxHandOut<IDirectDrawSurface7>(this, object) : E_NOINTERFACE;
    });
}

DWORD CRecordingSurface::ReadPixel(DWORD x, DWORD y) const
{
    const u8* at = pixels.data() + size_t(y) * pitch + size_t(x) * bytesPerPixel;
    DWORD value = 0;
    for (DWORD i = 0; i < bytesPerPixel; ++i)
        value |= DWORD(at[i]) << (8 * i);
    return value;
}

void CRecordingSurface::WritePixel(DWORD x, DWORD y, DWORD value)
{
    u8* at = pixels.data() + size_t(y) * pitch + size_t(x) * bytesPerPixel;
    for (DWORD i = 0; i < bytesPerPixel; ++i)
        at[i] = u8(value >> (8 * i));
}

void CRecordingSurface::Fill(const RECT& rect, DWORD value)
{
    for (LONG y = rect.top; y < rect.bottom; ++y)
        for (LONG x = rect.left; x < rect.right; ++x)
            WritePixel(DWORD(x), DWORD(y), value);
}

CRecordingSurface* CRecordingSurface::FindAttached(DWORD wanted) const
{
    for (const CDxRef<CRecordingSurface>& surface : attached)
        if ((surface->caps & wanted) == wanted)
            return surface.Get();
    return nullptr;
}

void CRecordingSurface::AttachImplicit(CRecordingSurface* surface)
{
    attached.emplace_back(surface);
    surface->Release();     // the attachment now holds the reference it was made with
}

void CRecordingSurface::FillDesc(DDSURFACEDESC2& desc) const
{
    const DWORD size = desc.dwSize;
    desc = {};
    desc.dwSize = size;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = width;
    desc.dwHeight = height;
    if (DxIsCompressed(format)) {
        desc.dwFlags |= DDSD_LINEARSIZE;
        desc.dwLinearSize = DWORD(pixels.size());
    } else {
        desc.dwFlags |= DDSD_PITCH;
        desc.lPitch = pitch;
    }
    if (backBufferCount) {
        desc.dwFlags |= DDSD_BACKBUFFERCOUNT;
        desc.dwBackBufferCount = backBufferCount;
    }
    if (mipMapCount > 1) {
        desc.dwFlags |= DDSD_MIPMAPCOUNT;
        desc.dwMipMapCount = mipMapCount;
    }
    if (hasSourceKey) {
        desc.dwFlags |= DDSD_CKSRCBLT;
        desc.ddckCKSrcBlt = sourceKey;
    }
    desc.ddpfPixelFormat = format;
    desc.ddsCaps.dwCaps = caps;
    desc.ddsCaps.dwCaps2 = caps2;
}

bool CRecordingSurface::ClipDestination(const RECT& dest, std::vector<RECT>& clips) const
{
    const RECT bounds = {0, 0, LONG(width), LONG(height)};
    clips.clear();
    RECT part;
    if (!clipper) {
        if (!Inside(dest, width, height))
            return false;
        clips.push_back(dest);
        return true;
    }
    if (clipper->ClipList().empty()) {
        if (Intersect(dest, bounds, part))
            clips.push_back(part);
        return true;
    }
    for (const RECT& rect : clipper->ClipList()) {
        RECT inBounds;
        if (Intersect(rect, bounds, inBounds) && Intersect(dest, inBounds, part))
            clips.push_back(part);
    }
    return true;
}

HRESULT CRecordingSurface::Blt(RECT* destRect, IDirectDrawSurface7* source, RECT* sourceRect, DWORD flags, DDBLTFX* fx)
{
    CRecordedCall call(*this, "Blt", {DxArg(destRect), DxArg(source), DxArg(sourceRect), flags, DxArg(fx)});
    call.Data(destRect).Data(sourceRect).Data(fx);
    if (call.Injected())
        return call.Result();
    if (lost)
        return call.Return(DDERR_SURFACELOST);
    if (locked)
        return call.Return(DDERR_SURFACEBUSY);
    const RECT dest = destRect ? *destRect : RECT{0, 0, LONG(width), LONG(height)};
    std::vector<RECT> clips;
    if (IsEmpty(dest) || !ClipDestination(dest, clips))
        return call.Return(DDERR_INVALIDRECT);

    if (flags & (DDBLT_COLORFILL | DDBLT_DEPTHFILL)) {
        if (!fx || fx->dwSize != sizeof(DDBLTFX))
            return call.Return(DDERR_INVALIDPARAMS);
        const bool depth = flags & DDBLT_DEPTHFILL;
        if (DxIsCompressed(format) || depth != bool(caps & DDSCAPS_ZBUFFER))
            return call.Return(DDERR_UNSUPPORTED);
        const DWORD value = (depth ? fx->dwFillDepth : fx->dwFillColor) & BitMask(bytesPerPixel);
        for (const RECT& clip : clips)
            Fill(clip, value);
        return call.Return(DD_OK);
    }

    CRecordingSurface* from = AsRecording(source);
    if (!from)
        return call.Return(DDERR_INVALIDPARAMS);
    if (from->lost)
        return call.Return(DDERR_SURFACELOST);
    if (from->locked)
        return call.Return(DDERR_SURFACEBUSY);
    const RECT sourceArea = sourceRect ? *sourceRect : RECT{0, 0, LONG(from->width), LONG(from->height)};
    if (IsEmpty(sourceArea) || !Inside(sourceArea, from->width, from->height))
        return call.Return(DDERR_INVALIDRECT);
    const bool keyed = flags & DDBLT_KEYSRC;
    if (keyed && !from->hasSourceKey)
        return call.Return(DDERR_NOCOLORKEY);
    if (DxIsCompressed(from->format))
        return call.Return(DDERR_UNSUPPORTED);
    return call.Return(CopyFrom(*from, sourceArea, dest, clips, keyed));
}

HRESULT CRecordingSurface::CopyFrom(CRecordingSurface& source, const RECT& sourceRect, const RECT& destRect,
                                    const std::vector<RECT>& clips, bool keyed)
{
    // A block format takes the blit without changing its blocks: no encoder here.
    if (DxIsCompressed(format))
        return DD_OK;
    const std::vector<u8> sourcePixels = source.pixels;   // a blit within one surface reads the old pixels
    const DWORD sourceBytes = source.bytesPerPixel;
    const bool sameLayout = SameLayout(source.format, format);
    const i64 sw = sourceRect.right - sourceRect.left, sh = sourceRect.bottom - sourceRect.top;
    const i64 dw = destRect.right - destRect.left, dh = destRect.bottom - destRect.top;
    const DWORD keyLow = source.sourceKey.dwColorSpaceLowValue & BitMask(sourceBytes);
    const DWORD keyHigh = source.sourceKey.dwColorSpaceHighValue & BitMask(sourceBytes);
    for (const RECT& clip : clips) {
        for (LONG y = clip.top; y < clip.bottom; ++y) {
            const i64 sy = sourceRect.top + (y - destRect.top) * sh / dh;
            for (LONG x = clip.left; x < clip.right; ++x) {
                const i64 sx = sourceRect.left + (x - destRect.left) * sw / dw;
                const u8* at = sourcePixels.data() + sy * source.pitch + sx * sourceBytes;
                DWORD value = 0;
                for (DWORD i = 0; i < sourceBytes; ++i)
                    value |= DWORD(at[i]) << (8 * i);
                if (keyed && value >= keyLow && value <= keyHigh)
                    continue;
                WritePixel(DWORD(x), DWORD(y), sameLayout ? value : DxPackArgb(format, DxUnpackArgb(source.format, value)));
            }
        }
    }
    return DD_OK;
}

HRESULT CRecordingSurface::Flip(IDirectDrawSurface7* target, DWORD flags)
{
    CRecordedCall call(*this, "Flip", {DxArg(target), flags});
    if (call.Injected())
        return call.Result();
    if (!(caps & DDSCAPS_FLIP) || !(caps & DDSCAPS_FRONTBUFFER))
        return call.Return(DDERR_NOTFLIPPABLE);
    std::vector<CRecordingSurface*> chain = {this};
    for (CRecordingSurface* next = FindAttached(DDSCAPS_FLIP); next; next = next->FindAttached(DDSCAPS_FLIP))
        chain.push_back(next);
    if (chain.size() < 2 || (target && AsRecording(target) != chain[1]))
        return call.Return(DDERR_INVALIDPARAMS);
    for (CRecordingSurface* surface : chain) {
        if (surface->lost)
            return call.Return(DDERR_SURFACELOST);
        if (surface->locked)
            return call.Return(DDERR_SURFACEBUSY);
    }
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        std::swap(chain[i]->pixels, chain[i + 1]->pixels);
    ++flips;
    return call.Return(DD_OK);
}

HRESULT CRecordingSurface::GetAttachedSurface(DDSCAPS2* wanted, IDirectDrawSurface7** surface)
{
    CRecordedCall call(*this, "GetAttachedSurface", {DxArg(wanted), DxArg(surface)});
    call.Data(wanted);
    if (surface)
        *surface = nullptr;
    if (call.Injected())
        return call.Result();
    if (!wanted || !surface)
        return call.Return(DDERR_INVALIDPARAMS);
    CRecordingSurface* found = FindAttached(wanted->dwCaps);
    if (!found)
        return call.Return(DDERR_NOTFOUND);
    found->AddRef();
    *surface = found;
    return call.Return(DD_OK);
}

HRESULT CRecordingSurface::AddAttachedSurface(IDirectDrawSurface7* surface)
{
    CRecordedCall call(*this, "AddAttachedSurface", {DxArg(surface)});
    if (call.Injected())
        return call.Result();
    CRecordingSurface* added = AsRecording(surface);
    if (!added || added == this)
        return call.Return(DDERR_INVALIDPARAMS);
    for (const CDxRef<CRecordingSurface>& present : attached)
        if (present.Get() == added)
            return call.Return(DDERR_SURFACEALREADYATTACHED);
    if (!(added->caps & DDSCAPS_ZBUFFER) || (caps & DDSCAPS_ZBUFFER) || FindAttached(DDSCAPS_ZBUFFER) ||
        added->width != width || added->height != height)
        return call.Return(DDERR_CANNOTATTACHSURFACE);
    attached.emplace_back(added);
    return call.Return(DD_OK);
}

HRESULT CRecordingSurface::SetClipper(IDirectDrawClipper* newClipper)
{
    CRecordedCall call(*this, "SetClipper", {DxArg(newClipper)});
    if (call.Injected())
        return call.Result();
    if (newClipper && !AsRecording(newClipper))
        return call.Return(DDERR_INVALIDPARAMS);
    clipper = CDxRef<CRecordingClipper>(AsRecording(newClipper));
    return call.Return(DD_OK);
}

HRESULT CRecordingSurface::GetPixelFormat(DDPIXELFORMAT* out)
{
    CRecordedCall call(*this, "GetPixelFormat", {DxArg(out)});
    if (call.Injected())
        return call.Result();
    if (!out || out->dwSize != sizeof(DDPIXELFORMAT))
        return call.Return(DDERR_INVALIDPARAMS);
    *out = format;
    return call.Return(DD_OK);
}

HRESULT CRecordingSurface::GetSurfaceDesc(DDSURFACEDESC2* desc)
{
    CRecordedCall call(*this, "GetSurfaceDesc", {DxArg(desc)});
    if (call.Injected())
        return call.Result();
    if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2))
        return call.Return(DDERR_INVALIDPARAMS);
    FillDesc(*desc);
    return call.Return(DD_OK);
}

HRESULT CRecordingSurface::Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE event)
{
    CRecordedCall call(*this, "Lock", {DxArg(rect), DxArg(desc), flags, DxArg(event)});
    call.Data(rect);
    if (call.Injected())
        return call.Result();
    if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2))
        return call.Return(DDERR_INVALIDPARAMS);
    if (lost)
        return call.Return(DDERR_SURFACELOST);
    if (locked)
        return call.Return(DDERR_SURFACEBUSY);
    size_t offset = 0;
    if (rect) {
        if (DxIsCompressed(format) || IsEmpty(*rect) || !Inside(*rect, width, height))
            return call.Return(DDERR_INVALIDRECT);
        offset = size_t(rect->top) * pitch + size_t(rect->left) * bytesPerPixel;
    }
    FillDesc(*desc);
    desc->dwFlags |= DDSD_LPSURFACE;
    desc->lpSurface = pixels.data() + offset;
    locked = true;
    lockedReadOnly = flags & DDLOCK_READONLY;
    if (lockedReadOnly)
        readOnlyCopy = pixels;
    return call.Return(DD_OK);
}

HRESULT CRecordingSurface::Unlock(RECT* rect)
{
    CRecordedCall call(*this, "Unlock", {DxArg(rect)});
    if (call.Injected())
        return call.Result();
    if (!locked)
        return call.Return(DDERR_NOTLOCKED);
    if (lockedReadOnly)
        pixels.swap(readOnlyCopy);
    readOnlyCopy.clear();
    locked = lockedReadOnly = false;
    return call.Return(DD_OK);
}

HRESULT CRecordingSurface::IsLost()
{
    CRecordedCall call(*this, "IsLost");
    if (call.Injected())
        return call.Result();
    return call.Return(lost ? DDERR_SURFACELOST : DD_OK);
}

HRESULT CRecordingSurface::Restore()
{
    CRecordedCall call(*this, "Restore");
    if (call.Injected())
        return call.Result();
    lost = false;
    return call.Return(DD_OK);
}

HRESULT CRecordingSurface::SetColorKey(DWORD flags, DDCOLORKEY* key)
{
    CRecordedCall call(*this, "SetColorKey", {flags, DxArg(key)});
    call.Data(key);
    if (call.Injected())
        return call.Result();
    if (flags != DDCKEY_SRCBLT && flags != DDCKEY_DESTBLT)
        return call.Return(DDERR_INVALIDPARAMS);
    if (flags == DDCKEY_SRCBLT) {
        hasSourceKey = key != nullptr;
        sourceKey = key ? *key : DDCOLORKEY{};
    }
    return call.Return(DD_OK);
}
