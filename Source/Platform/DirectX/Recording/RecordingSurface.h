#pragma once
// A surface with real memory in its exact pixel format and pitch. Blits fill,
// copy and stretch (nearest pixel) with a source colour key and the
// destination's clipper; flips swap the memory of the chain.
#include "Platform/DirectX/Recording/RecordingObject.h"

class CRecordingClipper;
class CRecordingDirectDraw;

class CRecordingSurface : public IDirectDrawSurface7, public CRecordingObject {
public:
                        CRecordingSurface(CRecordingDirectDraw& owner, DWORD width, DWORD height,
                                          const DDPIXELFORMAT& format, DWORD caps, DWORD caps2);
                        ~CRecordingSurface() override;

    HRESULT             QueryInterface(REFIID iid, void** object) override;
    ULONG               AddRef() override { return AddRefObject(); }
    ULONG               Release() override { return ReleaseObject(); }

    HRESULT             Blt(RECT* destRect, IDirectDrawSurface7* source, RECT* sourceRect, DWORD flags, DDBLTFX* fx) override;
    HRESULT             Flip(IDirectDrawSurface7* target, DWORD flags) override;
    HRESULT             GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface7** surface) override;
    HRESULT             AddAttachedSurface(IDirectDrawSurface7* surface) override;
    HRESULT             SetClipper(IDirectDrawClipper* clipper) override;
    HRESULT             GetPixelFormat(DDPIXELFORMAT* format) override;
    HRESULT             GetSurfaceDesc(DDSURFACEDESC2* desc) override;
    HRESULT             Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE event) override;
    HRESULT             Unlock(RECT* rect) override;
    HRESULT             IsLost() override;
    HRESULT             Restore() override;
    HRESULT             SetColorKey(DWORD flags, DDCOLORKEY* key) override;

    // For tests and for the device.
    DWORD               Width() const { return width; }
    DWORD               Height() const { return height; }
    LONG                Pitch() const { return pitch; }
    const DDPIXELFORMAT& Format() const { return format; }
    DWORD               Caps() const { return caps; }
    DWORD               Caps2() const { return caps2; }
    u8*                 Pixels() { return pixels.data(); }
    size_t              ByteSize() const { return pixels.size(); }
    DWORD               ReadPixel(DWORD x, DWORD y) const;      // the raw value in the surface's format
    void                WritePixel(DWORD x, DWORD y, DWORD value);
    void                Fill(const RECT& rect, DWORD value);    // raw value, rect inside the surface
    bool                IsLocked() const { return locked; }
    bool                Lost() const { return lost; }
    void                SetLost(bool value) { lost = value; }
    bool                HasSourceKey() const { return hasSourceKey; }
    DDCOLORKEY          SourceKey() const { return sourceKey; }
    CRecordingClipper*  Clipper() const { return clipper.Get(); }
    CRecordingDirectDraw& Owner() const { return *owner.Get(); }
    CRecordingSurface*  FindAttached(DWORD caps) const;         // not counted
    u32                 FlipCount() const { return flips; }

    void                AttachImplicit(CRecordingSurface* surface);   // takes over its first reference
    void                SetBackBufferCount(DWORD count) { backBufferCount = count; }
    void                SetMipMapCount(DWORD count) { mipMapCount = count; }

private:
    void                FillDesc(DDSURFACEDESC2& desc) const;
    bool                ClipDestination(const RECT& dest, std::vector<RECT>& clips) const;
    HRESULT             CopyFrom(CRecordingSurface& source, const RECT& sourceRect, const RECT& destRect,
                                 const std::vector<RECT>& clips, bool keyed);

    CDxRef<CRecordingDirectDraw> owner;
    DWORD               width;
    DWORD               height;
    DDPIXELFORMAT       format;
    DWORD               caps;
    DWORD               caps2;
    DWORD               bytesPerPixel;      // 0 for a block format
    LONG                pitch;              // bytes per row (per row of blocks)
    std::vector<u8>     pixels;
    std::vector<u8>     readOnlyCopy;       // restored on unlock: writes through a read-only lock are lost
    std::vector<CDxRef<CRecordingSurface>> attached;
    CDxRef<CRecordingClipper> clipper;
    DDCOLORKEY          sourceKey{};
    bool                hasSourceKey = false;
    bool                locked = false;
    bool                lockedReadOnly = false;
    bool                lost = false;
    DWORD               backBufferCount = 0;
    DWORD               mipMapCount = 0;
    u32                 flips = 0;
};

CRecordingSurface* AsRecording(IDirectDrawSurface7* surface);
