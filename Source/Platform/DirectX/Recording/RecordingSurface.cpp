/*
 * Keeps a surface's pixels in memory and records the calls made on it. Most methods open a
 * CRecordedCall and let CDxSurface do the work; Flip is done here by rotating pixel buffers.
 * Locking and Unlocked work as a pair around a lock, sharing readOnlyCopy, so that a read-only
 * lock leaves the pixels as it found them. The backend is told of each surface's birth and death,
 * and the owner of the end of a primary surface.
 */
#include "Platform/DirectX/Recording/RecordingSurface.h"

#include "Platform/DirectX/PixelFormats.h"
#include "Platform/DirectX/Recording/RecordingClipper.h"
#include "Platform/DirectX/Recording/RecordingDirectDraw.h"

// The pitch padding is asked of owner, as this object's own Backend() is not set until
// CRecordingObject is built.
CRecordingSurface::CRecordingSurface(CRecordingDirectDraw& owner, DWORD width, DWORD height,
                                     const DDPIXELFORMAT& format, DWORD caps, DWORD caps2)
    : CDxSurface(width, height, format, caps, caps2, owner.Backend().Script().pitchPadding, 1),
      CRecordingObject(owner.Backend(), "IDirectDrawSurface7"), owner(&owner)
{
    Backend().SurfaceCreated(this);
}

CRecordingSurface::~CRecordingSurface()
{
    // The backend is told first, while the surface is still whole. Attachments and clipper are
    // dropped before the owner hears that its primary is gone.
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

CDxSurface* CRecordingSurface::Peer(IDirectDrawSurface7* surface) const
{
    return AsRecording(surface);
}

CDxClipper* CRecordingSurface::PeerClipper(IDirectDrawClipper* newClipper) const
{
    return AsRecording(newClipper);
}

CRecordingClipper* CRecordingSurface::Clipper() const
{
    // The cast is unchecked and relies on PeerClipper giving out nothing but recording clippers.
    return static_cast<CRecordingClipper*>(clipper.Get());
}

HRESULT CRecordingSurface::QueryInterface(REFIID iid, void** object)
{
    return AnswerQuery(iid, object, [&] { return CDxSurface::QueryInterface(iid, object); });
}

HRESULT CRecordingSurface::Blt(RECT* destRect, IDirectDrawSurface7* source, RECT* sourceRect, DWORD flags, DDBLTFX* fx)
{
    CRecordedCall call(*this, "Blt", {DxArg(destRect), DxArg(source), DxArg(sourceRect), flags, DxArg(fx)});
    // Three copies are stored in a fixed order, destination, source, effects; a null one is stored
    // empty, so the others keep their places.
    call.Data(destRect).Data(sourceRect).Data(fx);
    return call.Run([&] { return CDxSurface::Blt(destRect, source, sourceRect, flags, fx); });
}

HRESULT CRecordingSurface::CopyClips(CDxSurface& source, const RECT& sourceRect, const RECT& destRect,
                                     const std::vector<RECT>& clips, bool keyed)
{
    // A block format takes the blit without changing its blocks: no encoder here.
    if (!DxIsCompressed(format))
        CopyPixels(source, sourceRect, destRect, clips, keyed);
    return DD_OK;
}

HRESULT CRecordingSurface::Flip(IDirectDrawSurface7* target, DWORD flags)
{
    CRecordedCall call(*this, "Flip", {DxArg(target), flags});
    // With several ways out, this method does by hand what Run does elsewhere: each exit after
    // this one must go through Return, or the call stays without a result.
    if (call.Injected())
        return call.Result();
    if (!(caps & DDSCAPS_FLIP) || !(caps & DDSCAPS_FRONTBUFFER))
        return call.Return(DDERR_NOTFLIPPABLE);
    std::vector<CRecordingSurface*> chain = {this};
    // Follows the attachments from front to back. The chain has to end: a last buffer with a flip
    // attachment back to the front would keep the loop going.
    for (CRecordingSurface* next = FindAttached(DDSCAPS_FLIP); next; next = next->FindAttached(DDSCAPS_FLIP))
        chain.push_back(next);
    // Only the first back buffer is accepted as an explicit target; null means the same one.
    if (chain.size() < 2 || (target && AsRecording(target) != chain[1]))
        return call.Return(DDERR_INVALIDPARAMS);
    // The whole chain is checked before anything moves, so a lost or locked buffer leaves every
    // surface as it was. The fields are read directly, since IsLost() would add calls to the
    // record.
    for (CRecordingSurface* surface : chain) {
        if (surface->lost)
            return call.Return(DDERR_SURFACELOST);
        if (surface->locked)
            return call.Return(DDERR_SURFACEBUSY);
    }
    // Neighbour swaps rotate the buffers by one: contents A, B, C become B, C, A, so the old front
    // image ends up in the last buffer. The surface objects stay put, and pointers to them remain
    // good.
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        std::swap(chain[i]->pixels, chain[i + 1]->pixels);
    ++flips;
    return call.Return(DD_OK);
}

HRESULT CRecordingSurface::GetAttachedSurface(DDSCAPS2* wanted, IDirectDrawSurface7** surface)
{
    CRecordedCall call(*this, "GetAttachedSurface", {DxArg(wanted), DxArg(surface)});
    call.Data(wanted);
    // Cleared ahead of Run, so an injected result leaves null here too.
    if (surface)
        *surface = nullptr;
    return call.Run([&] { return CDxSurface::GetAttachedSurface(wanted, surface); });
}

HRESULT CRecordingSurface::AddAttachedSurface(IDirectDrawSurface7* surface)
{
    CRecordedCall call(*this, "AddAttachedSurface", {DxArg(surface)});
    return call.Run([&] { return CDxSurface::AddAttachedSurface(surface); });
}

HRESULT CRecordingSurface::SetClipper(IDirectDrawClipper* newClipper)
{
    CRecordedCall call(*this, "SetClipper", {DxArg(newClipper)});
    return call.Run([&] { return CDxSurface::SetClipper(newClipper); });
}

HRESULT CRecordingSurface::GetPixelFormat(DDPIXELFORMAT* out)
{
    CRecordedCall call(*this, "GetPixelFormat", {DxArg(out)});
    return call.Run([&] { return CDxSurface::GetPixelFormat(out); });
}

HRESULT CRecordingSurface::GetSurfaceDesc(DDSURFACEDESC2* desc)
{
    CRecordedCall call(*this, "GetSurfaceDesc", {DxArg(desc)});
    return call.Run([&] { return CDxSurface::GetSurfaceDesc(desc); });
}

HRESULT CRecordingSurface::Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE event)
{
    CRecordedCall call(*this, "Lock", {DxArg(rect), DxArg(desc), flags, DxArg(event)});
    call.Data(rect);
    return call.Run([&] { return CDxSurface::Lock(rect, desc, flags, event); });
}

HRESULT CRecordingSurface::Locking(const RECT* rect, DWORD flags)
{
    // Saves the pixels before the caller can touch them; Unlocked puts them back.
    if (flags & DDLOCK_READONLY)
        readOnlyCopy = pixels;
    return DD_OK;
}

HRESULT CRecordingSurface::Unlock(RECT* rect)
{
    CRecordedCall call(*this, "Unlock", {DxArg(rect)});
    return call.Run([&] { return CDxSurface::Unlock(rect); });
}

HRESULT CRecordingSurface::Unlocked(const RECT* rect, bool readOnly)
{
    // Drops anything written during a read-only lock: a byte that was 5 and was set to 9 is 5
    // again. It needs the copy saved by Locking for the same lock, since swapping in an empty one
    // would lose the image.
    if (readOnly)
        pixels.swap(readOnlyCopy);
    // Clears the discarded pixels after a read-only lock; after any other lock there is no copy to
    // drop.
    readOnlyCopy.clear();
    return DD_OK;
}

HRESULT CRecordingSurface::IsLost()
{
    CRecordedCall call(*this, "IsLost");
    return call.Run([&] { return CDxSurface::IsLost(); });
}

HRESULT CRecordingSurface::Restore()
{
    CRecordedCall call(*this, "Restore");
    return call.Run([&] { return CDxSurface::Restore(); });
}

HRESULT CRecordingSurface::SetColorKey(DWORD flags, DDCOLORKEY* key)
{
    CRecordedCall call(*this, "SetColorKey", {flags, DxArg(key)});
    // The key is stored by value, and a null key as an empty copy, so the two can be told apart in
    // the record.
    call.Data(key);
    return call.Run([&] { return CDxSurface::SetColorKey(flags, key); });
}
