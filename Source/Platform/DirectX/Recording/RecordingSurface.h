#pragma once
// A surface with real memory in its exact pixel format and pitch, whose calls
// are recorded. Blits fill, copy and stretch (nearest pixel) with a source
// colour key and the destination's clipper; flips swap the memory of the chain.
#include "Platform/DirectX/Common/DxSurface.h"
#include "Platform/DirectX/Recording/RecordingObject.h"

class CRecordingClipper;
class CRecordingDirectDraw;

class CRecordingSurface : public CDxSurface, public CRecordingObject {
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
    BYTE*                 Pixels() { return pixels.data(); }
    size_t              ByteSize() const { return pixels.size(); }
    CRecordingClipper*  Clipper() const;
    CRecordingDirectDraw& Owner() const { return *owner.Get(); }
    CRecordingSurface*  FindAttached(DWORD caps) const { return static_cast<CRecordingSurface*>(Attached(caps)); }
    DWORD                 FlipCount() const { return flips; }
    CDxSurface*         Peer(IDirectDrawSurface7* surface) const override;

private:
    CDxClipper*         PeerClipper(IDirectDrawClipper* clipper) const override;
    HRESULT             CopyClips(CDxSurface& source, const RECT& sourceRect, const RECT& destRect,
                                  const std::vector<RECT>& clips, bool keyed) override;
    HRESULT             Locking(const RECT* rect, DWORD flags) override;
    HRESULT             Unlocked(const RECT* rect, bool readOnly) override;

    CDxRef<CRecordingDirectDraw> owner;
    std::vector<BYTE>     readOnlyCopy;       // restored on unlock: writes through a read-only lock are lost
    DWORD                 flips = 0;
};

CRecordingSurface* AsRecording(IDirectDrawSurface7* surface);
