/*
 * Carries out the surface calls on a block of bytes in memory. Blt checks state and rectangles,
 * cuts the destination into clip rectangles and passes them to FillClips or CopyClips; CopyPixels
 * is the pixel loop for a copy in memory. Lock hands out a pointer into the same bytes and notes
 * the rectangle, which Unlock passes on to Unlocked. The lost and locked flags gate both Blt and
 * Lock, so a lock has to end before the surface can be drawn on again.
 */
#include "Platform/DirectX/Common/DxSurface.h"

#include "Platform/DirectX/Common/DxObject.h"
#include "Platform/DirectX/Common/DxRects.h"
#include "Platform/DirectX/PixelFormats.h"

#include <utility>

CDxSurface::CDxSurface(DWORD width, DWORD height, const DDPIXELFORMAT& format, DWORD caps, DWORD caps2,
                       DWORD pitchPadding, DWORD pitchAlignment)
    : width(width), height(height), format(format), caps(caps), caps2(caps2), bytesPerPixel(DxBytesPerPixel(format))
{
    if (DxIsCompressed(format)) {
        pitch = LONG(DxBlockRowBytes(format, width));
        // A block covers four rows, so a height of 10 needs (10 + 3) / 4 = 3 rows of blocks.
        pixels.assign(size_t(pitch) * ((height + 3) / 4), 0);
    } else {
        const DWORD row = width * bytesPerPixel + pitchPadding;
        // Rounds up to a multiple of the alignment: a row of 1285 bytes at 16 gives 1300 / 16 * 16
        // = 1296. The alignment must not be 0; 1 leaves the row as it is.
        pitch = LONG((row + pitchAlignment - 1) / pitchAlignment * pitchAlignment);
        pixels.assign(size_t(pitch) * height, 0);
    }
}

HRESULT CDxSurface::QueryInterface(REFIID iid, void** object)
{
    return DxQueryInterface(object, [&] {
        return iid == IID_IDirectDrawSurface7 ? DxHandOut<IDirectDrawSurface7>(this, object) : E_NOINTERFACE;
    });
}

DWORD CDxSurface::ReadPixel(DWORD x, DWORD y) const
{
    // Nothing is range-checked, so the caller keeps x and y inside the surface. A block format has
    // 0 bytes per pixel and cannot be addressed this way.
    return DxReadValue(pixels.data() + size_t(y) * pitch + size_t(x) * bytesPerPixel, bytesPerPixel);
}

void CDxSurface::WritePixel(DWORD x, DWORD y, DWORD value)
{
    DxWriteValue(pixels.data() + size_t(y) * pitch + size_t(x) * bytesPerPixel, bytesPerPixel, value);
}

void CDxSurface::Fill(const RECT& rect, DWORD value)
{
    for (LONG y = rect.top; y < rect.bottom; ++y)
        for (LONG x = rect.left; x < rect.right; ++x)
            WritePixel(DWORD(x), DWORD(y), value);
}

CDxSurface* CDxSurface::Attached(DWORD wanted) const
{
    // Every wanted bit must be present, extra bits do not matter, and a wanted value of 0 matches
    // the first attachment.
    for (const CDxRef<CDxSurface>& surface : attached)
        if ((surface->caps & wanted) == wanted)
            return surface.Get();
    return nullptr;
}

void CDxSurface::AttachImplicit(CDxSurface* surface)
{
    // Attach first, release second: the count goes from 1 to 2 and back to 1. The other way round
    // it would reach 0 while the surface is still needed.
    attached.emplace_back(surface);
    surface->Release();     // the attachment now holds the reference it was made with
}

void CDxSurface::FillDesc(DDSURFACEDESC2& desc) const
{
    // Clearing the description would also wipe the size the caller filled in, so it is carried
    // across.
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

bool CDxSurface::ClipDestination(const RECT& dest, std::vector<RECT>& clips) const
{
    const RECT bounds = DxWholeRect(width, height);
    clips.clear();
    RECT part;
    if (!clipper) {
        // Without a clipper nothing is cut: a destination that sticks out by one pixel is refused
        // whole.
        if (!DxInside(dest, width, height))
            return false;
        clips.push_back(dest);
        return true;
    }
    // A clipper with an empty list cuts to the surface's own bounds. A destination wholly outside
    // then yields no clips, which is a success that draws nothing.
    if (clipper->ClipList().empty()) {
        if (DxIntersect(dest, bounds, part))
            clips.push_back(part);
        return true;
    }
    // Each listed rectangle is cut to the surface before it meets dest, so no clip reaches past
    // the pixel memory. On a 640 wide surface, dest 600 to 700 under a listed 0 to 1000 leaves 600
    // to 640.
    for (const RECT& rect : clipper->ClipList()) {
        RECT inBounds;
        if (DxIntersect(rect, bounds, inBounds) && DxIntersect(dest, inBounds, part))
            clips.push_back(part);
    }
    return true;
}

HRESULT CDxSurface::Blt(RECT* destRect, IDirectDrawSurface7* source, RECT* sourceRect, DWORD flags, DDBLTFX* fx)
{
    if (lost)
        return DDERR_SURFACELOST;
    if (locked)
        return DDERR_SURFACEBUSY;
    if (!MakeReady())
        return DDERR_GENERIC;
    const RECT dest = destRect ? *destRect : DxWholeRect(width, height);
    std::vector<RECT> clips;
    if (DxIsEmpty(dest) || !ClipDestination(dest, clips))
        return DDERR_INVALIDRECT;

    // A fill returns from this branch, so source and sourceRect are not looked at.
    if (flags & (DDBLT_COLORFILL | DDBLT_DEPTHFILL)) {
        if (!fx || fx->dwSize != sizeof(DDBLTFX))
            return DDERR_INVALIDPARAMS;
        const bool depth = flags & DDBLT_DEPTHFILL;
        // A depth fill needs a depth surface and a colour fill needs one that is not; the single
        // comparison rejects both mismatches.
        if (DxIsCompressed(format) || depth != bool(caps & DDSCAPS_ZBUFFER))
            return DDERR_UNSUPPORTED;
        return FillClips(clips, (depth ? fx->dwFillDepth : fx->dwFillColor) & DxValueMask(bytesPerPixel));
    }

    CDxSurface* from = Peer(source);
    if (!from)
        return DDERR_INVALIDPARAMS;
    if (from->lost)
        return DDERR_SURFACELOST;
    if (from->locked)
        return DDERR_SURFACEBUSY;
    // Unlike the destination, the source area is never cut by a clipper: it must lie wholly inside
    // its surface.
    const RECT sourceArea = sourceRect ? *sourceRect : DxWholeRect(from->width, from->height);
    if (DxIsEmpty(sourceArea) || !DxInside(sourceArea, from->width, from->height))
        return DDERR_INVALIDRECT;
    const bool keyed = flags & DDBLT_KEYSRC;
    if (keyed && !from->hasSourceKey)
        return DDERR_NOCOLORKEY;
    if (DxIsCompressed(from->format))
        return DDERR_UNSUPPORTED;
    return CopyClips(*from, sourceArea, dest, clips, keyed);
}

HRESULT CDxSurface::FillClips(const std::vector<RECT>& clips, DWORD value)
{
    for (const RECT& clip : clips)
        Fill(clip, value);
    return DD_OK;
}

void CDxSurface::CopyPixels(const CDxSurface& source, const RECT& sourceRect, const RECT& destRect,
                            const std::vector<RECT>& clips, bool keyed)
{
    const std::vector<BYTE> sourcePixels = source.pixels;   // a blit within one surface reads the old pixels
    const DWORD sourceBytes = source.bytesPerPixel;
    // With equal layouts the raw value is copied unchanged; otherwise each pixel is unpacked to
    // ARGB and packed again.
    const bool sameLayout = source.format.dwRGBBitCount == format.dwRGBBitCount &&
                            source.format.dwRBitMask == format.dwRBitMask &&
                            source.format.dwGBitMask == format.dwGBitMask &&
                            source.format.dwBBitMask == format.dwBBitMask &&
                            (source.format.dwFlags & (DDPF_ZBUFFER | DDPF_PALETTEINDEXED8)) ==
                                (format.dwFlags & (DDPF_ZBUFFER | DDPF_PALETTEINDEXED8));
    // 64-bit sizes keep the products in the scaling below from overflowing.
    const LONGLONG sw = sourceRect.right - sourceRect.left, sh = sourceRect.bottom - sourceRect.top;
    const LONGLONG dw = destRect.right - destRect.left, dh = destRect.bottom - destRect.top;
    for (const RECT& clip : clips) {
        for (LONG y = clip.top; y < clip.bottom; ++y) {
            // Measured from the top of the whole destination, not of the clip, so a clipped blit
            // shows the same pixels as an uncut one. Stretching 4 rows to 8, row 5 reads source
            // row 5 * 4 / 8 = 2, even when the clip starts at 4.
            const LONGLONG sy = sourceRect.top + (y - destRect.top) * sh / dh;
            for (LONG x = clip.left; x < clip.right; ++x) {
                const LONGLONG sx = sourceRect.left + (x - destRect.left) * sw / dw;
                const DWORD value = DxReadValue(sourcePixels.data() + sy * source.pitch + sx * sourceBytes, sourceBytes);
                // The key is compared with the raw source value, before any conversion; a match
                // leaves the destination pixel as it was.
                if (keyed && DxMatchesKey(source.format, source.sourceKey, value))
                    continue;
                WritePixel(DWORD(x), DWORD(y), sameLayout ? value : DxPackArgb(format, DxUnpackArgb(source.format, value)));
            }
        }
    }
}

HRESULT CDxSurface::GetAttachedSurface(DDSCAPS2* wanted, IDirectDrawSurface7** surface)
{
    // Cleared before the checks, so a failed call leaves null rather than an old pointer.
    if (surface)
        *surface = nullptr;
    if (!wanted || !surface)
        return DDERR_INVALIDPARAMS;
    CDxSurface* found = Attached(wanted->dwCaps);
    if (!found)
        return DDERR_NOTFOUND;
    // Attached() does not count, so the caller's reference is added here.
    found->AddRef();
    *surface = found;
    return DD_OK;
}

HRESULT CDxSurface::AddAttachedSurface(IDirectDrawSurface7* surface)
{
    CDxSurface* added = Peer(surface);
    if (!added || added == this)
        return DDERR_INVALIDPARAMS;
    for (const CDxRef<CDxSurface>& present : attached)
        if (present.Get() == added)
            return DDERR_SURFACEALREADYATTACHED;
    // Only one depth surface of exactly the same size can be attached, and not to another depth
    // surface.
    if (!(added->caps & DDSCAPS_ZBUFFER) || (caps & DDSCAPS_ZBUFFER) || Attached(DDSCAPS_ZBUFFER) ||
        added->width != width || added->height != height)
        return DDERR_CANNOTATTACHSURFACE;
    attached.emplace_back(added);
    return DD_OK;
}

HRESULT CDxSurface::SetClipper(IDirectDrawClipper* newClipper)
{
    CDxClipper* peer = PeerClipper(newClipper);
    // Null is allowed and removes the clipper; only a clipper that PeerClipper does not recognise
    // is refused.
    if (newClipper && !peer)
        return DDERR_INVALIDPARAMS;
    clipper = CDxRef<CDxClipper>(peer);
    return DD_OK;
}

HRESULT CDxSurface::GetPixelFormat(DDPIXELFORMAT* out)
{
    if (!out || out->dwSize != sizeof(DDPIXELFORMAT))
        return DDERR_INVALIDPARAMS;
    *out = format;
    return DD_OK;
}

HRESULT CDxSurface::GetSurfaceDesc(DDSURFACEDESC2* desc)
{
    if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2))
        return DDERR_INVALIDPARAMS;
    FillDesc(*desc);
    return DD_OK;
}

HRESULT CDxSurface::Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE event)
{
    if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2))
        return DDERR_INVALIDPARAMS;
    if (lost)
        return DDERR_SURFACELOST;
    if (locked)
        return DDERR_SURFACEBUSY;
    size_t offset = 0;
    if (rect) {
        if (DxIsCompressed(format) || DxIsEmpty(*rect) || !DxInside(*rect, width, height))
            return DDERR_INVALIDRECT;
        // With a pitch of 1280 and 2 bytes per pixel, left 10 and top 2 give 2 * 1280 + 20 = 2580.
        // The caller still steps by the full surface pitch.
        offset = size_t(rect->top) * pitch + size_t(rect->left) * bytesPerPixel;
    }
    // Asked before any state changes, so a refusal leaves the surface unlocked and desc untouched.
    if (const HRESULT ready = Locking(rect, flags); FAILED(ready))
        return ready;
    FillDesc(*desc);
    desc->dwFlags |= DDSD_LPSURFACE;
    desc->lpSurface = pixels.data() + offset;
    locked = true;
    lockedReadOnly = flags & DDLOCK_READONLY;
    // Kept by value, since the caller's rectangle need not outlive the call.
    lockedRect = rect ? std::optional<RECT>(*rect) : std::nullopt;
    return DD_OK;
}

HRESULT CDxSurface::Unlock(RECT* rect)
{
    if (!locked)
        return DDERR_NOTLOCKED;
    // The lock state is taken out and reset before Unlocked runs, so the surface stays unlocked
    // even if that call fails. The rectangle passed on is the one noted by Lock, not the argument.
    locked = false;
    const bool readOnly = lockedReadOnly;
    lockedReadOnly = false;
    const std::optional<RECT> part = std::exchange(lockedRect, std::nullopt);
    return Unlocked(part ? &*part : nullptr, readOnly);
}

HRESULT CDxSurface::IsLost()
{
    return lost ? DDERR_SURFACELOST : DD_OK;
}

HRESULT CDxSurface::Restore()
{
    // Only the flag changes; the pixel bytes stay as they are.
    lost = false;
    return DD_OK;
}

HRESULT CDxSurface::SetColorKey(DWORD flags, DDCOLORKEY* key)
{
    if (flags != DDCKEY_SRCBLT && flags != DDCKEY_DESTBLT)
        return DDERR_INVALIDPARAMS;
    // A null key removes the source key. A destination key is accepted without being stored.
    if (flags == DDCKEY_SRCBLT) {
        hasSourceKey = key != nullptr;
        sourceKey = key ? *key : DDCOLORKEY{};
        SourceKeyChanged();
    }
    return DD_OK;
}
