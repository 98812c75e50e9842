#pragma once
// The DirectDraw picture behind the bitmap font: a system-memory surface
// whose black pixels are left out of keyed blits.
#include "Platform/DirectX/DDraw.h"
#include "Render/SurfaceTexture.h"

class CDirectDrawDevice;

class CDDSurfaceTexture : public CSurfaceTexture {
public:
    explicit        CDDSurfaceTexture(CRenderDevice* device);
                    ~CDDSurfaceTexture() override;

    void            Create(u32 width, u32 height, u8 keep, u8 video) override;
    void            Blit(CSurfaceTexture* other, i32 sx, i32 sy, i32 sw, i32 sh, i32 dx, i32 dy, i32 dw, i32 dh,
                         u8 keyed) override;
    void*           Lock(u32* pitch) override;
    void            Unlock() override;

    void            SetColorKey(COLORREF colour);
    IDirectDrawSurface7* GetSurface() const { return surface; }

private:
    CDirectDrawDevice* device;
    IDirectDrawSurface7* surface = nullptr;
    DDSURFACEDESC2  description = {};              // of the last create or lock
    HRESULT         lastResult = DD_OK;
};

constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// The surface's own value for a colour (0x00BBGGRR); CLR_INVALID reads the
// surface's first pixel as it is. 0xFFFFFFFF when the surface gives no answer.
u32 ColorMatch(IDirectDrawSurface7* surface, COLORREF colour);
