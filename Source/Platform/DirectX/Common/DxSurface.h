#pragma once
// A surface as both backends keep it: memory in its exact pixel format and
// pitch, the surfaces attached to it, its clipper, source colour key and
// lock, and the rules of every call on it. A backend adds the reference
// count and where the picture goes: how a fill or a copy is drawn, what a
// lock and an unlock do besides, and its own flips.
#include "Platform/DirectX/Common/DxClipper.h"
#include "Platform/DirectX/Common/DxRef.h"
#include "Platform/DirectX/DDraw.h"

#include <optional>
#include <vector>

class CDxSurface : public IDirectDrawSurface7 {
public:
    HRESULT             QueryInterface(REFIID iid, void** object) override;
    HRESULT             Blt(RECT* destRect, IDirectDrawSurface7* source, RECT* sourceRect, DWORD flags, DDBLTFX* fx) override;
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

    DWORD               Width() const { return width; }
    DWORD               Height() const { return height; }
    LONG                Pitch() const { return pitch; }
    const DDPIXELFORMAT& Format() const { return format; }
    DWORD               Caps() const { return caps; }
    DWORD               Caps2() const { return caps2; }
    bool                IsLocked() const { return locked; }
    bool                Lost() const { return lost; }
    void                SetLost(bool value) { lost = value; }
    bool                HasSourceKey() const { return hasSourceKey; }
    DDCOLORKEY          SourceKey() const { return sourceKey; }
    DWORD               ReadPixel(DWORD x, DWORD y) const;      // the raw value in the surface's format
    void                WritePixel(DWORD x, DWORD y, DWORD value);
    void                Fill(const RECT& rect, DWORD value);    // raw value, rect inside the surface

    // The surface when it is one of this backend's; null for none or another backend's.
    virtual CDxSurface* Peer(IDirectDrawSurface7* surface) const = 0;
    CDxSurface*         Attached(DWORD caps) const;             // the first with these caps; not counted
    void                AttachImplicit(CDxSurface* surface);    // takes over its first reference
    void                SetBackBufferCount(DWORD count) { backBufferCount = count; }
    void                SetMipMapCount(DWORD count) { mipMapCount = count; }

protected:
    // The pitch is the row's bytes plus pitchPadding, rounded up to pitchAlignment.
                        CDxSurface(DWORD width, DWORD height, const DDPIXELFORMAT& format, DWORD caps, DWORD caps2,
                                   DWORD pitchPadding, DWORD pitchAlignment);

    virtual CDxClipper* PeerClipper(IDirectDrawClipper* clipper) const = 0;
    virtual bool        MakeReady() { return true; }            // false: the picture cannot be worked on now
    // Where a blit onto dest may draw: false when dest lies outside the surface and no clipper cuts it.
    virtual bool        ClipDestination(const RECT& dest, std::vector<RECT>& clips) const;
    // A checked fill (the value masked to the format) and a checked copy, cut to clips.
    virtual HRESULT     FillClips(const std::vector<RECT>& clips, DWORD value);
    virtual HRESULT     CopyClips(CDxSurface& source, const RECT& sourceRect, const RECT& destRect,
                                  const std::vector<RECT>& clips, bool keyed) = 0;
    // Checked, before the memory is handed out; rect is null for the whole surface.
    virtual HRESULT     Locking(const RECT* rect, DWORD flags) { return DD_OK; }
    virtual HRESULT     Unlocked(const RECT* rect, bool readOnly) { return DD_OK; }
    virtual void        SourceKeyChanged() {}

    void                FillDesc(DDSURFACEDESC2& desc) const;
    // Nearest-pixel stretch in memory with the source's colour key; the source is read as it was before.
    void                CopyPixels(const CDxSurface& source, const RECT& sourceRect, const RECT& destRect,
                                   const std::vector<RECT>& clips, bool keyed);

    DWORD               width;
    DWORD               height;
    DDPIXELFORMAT       format;
    DWORD               caps;
    DWORD               caps2;
    DWORD               bytesPerPixel;      // 0 for a block format
    LONG                pitch;              // bytes per row (per row of blocks)
    std::vector<BYTE>     pixels;
    std::vector<CDxRef<CDxSurface>> attached;
    CDxRef<CDxClipper>  clipper;
    DDCOLORKEY          sourceKey{};
    bool                hasSourceKey = false;
    bool                locked = false;
    bool                lockedReadOnly = false;
    std::optional<RECT> lockedRect;             // locked by a rectangle, not whole
    bool                lost = false;
    DWORD               backBufferCount = 0;
    DWORD               mipMapCount = 0;
};
