#pragma once
// The Direct3D 7 texture: a DirectDraw texture surface shared through the
// device's texture cache, so that every distinct picture is decoded and
// uploaded once. Chooses the pixel format (the display's, one with alpha for
// an alpha map, DXT5 on request), fills the mipmap chain, dithers to 16 bits
// and makes render targets with a z-buffer of their own.
#include "Platform/DirectX/D3D.h"
#include "Render/Texture.h"

class CDirect3D7Device;

// One shared surface and the number of textures using it. The entry holds the
// surface's one reference; the last texture to go releases it.
struct TextureCacheEntry {
    IDirectDrawSurface7* surface = nullptr;
    u32             refCount = 0;
};

struct TextureFormatRequest {
    u32             bits = 0;            // wanted bits per pixel
    u8              alpha = 0;           // the format must have alpha bits
    u8              oneBitAlpha = 0;     // 1-5-5-5
    u8              found = 0;           // set by the search
    u8              dxt5 = 0;            // look for the DXT5 compressed format
    DDPIXELFORMAT*  out = nullptr;       // receives the format found
};

// The EnumTextureFormats callback: the first format that passes wins.
HRESULT MatchTextureFormat(DDPIXELFORMAT* format, LPVOID request);

class CD3D7Texture : public CTexture {
public:
    explicit        CD3D7Texture(CRenderDevice* device);
                    ~CD3D7Texture() override;

    u8              CreateRenderTarget(u32 size, const char* name, u8 format32) override;
    void*           Lock(u32 unused) override;
    void            Unlock() override;
    void            LoadTexture(u8** pixels, u32** alphaPixels) override;
    u8              FindCached(std::string key) override;
    void            DitherToDevice(u8** pixels, u8 bgr) override;

    IDirectDrawSurface7* GetSurface() const { return surface; }
    IDirectDrawSurface7* GetZBuffer() const { return zBuffer; }
    u32             GetLevelCount() const { return levelCount; }
    LONG            GetPitch() const { return description.lPitch; }   // after a Lock

    // The DXT5 probe runs once per process; tests with other formats run it again.
    static void     ForgetFormatProbeForTest();

private:
    u8*             MergeAlpha(u8* pixels, u32* alpha, const DDPIXELFORMAT& format);
    void            BuildMipmaps(u8* pixels);
    bool            FindFormat(TextureFormatRequest request, DDPIXELFORMAT* format);
    IDirectDrawSurface7* CreateSurface(DDSURFACEDESC2& desc, const char* failureMessage);
    void            CompressSurface();
    void            AttachTargetZBuffer();
    void            ShareCached(const std::string& key);
    void            Register(const std::string& key);
    void            GiveBack();

    IDirectDrawSurface7* zBuffer = nullptr;        // render targets only; attached to the surface
    CDirect3D7Device* d3d;
    IDirectDrawSurface7* surface = nullptr;        // shared through the cache unless privateTarget
    DDSURFACEDESC2  description = {};              // of the last create or lock
    HRESULT         lastResult = DD_OK;
    std::string     cacheKey;                      // the entry this texture counts in
    bool            cached = false;                // holds one count of cacheKey's entry
    u32             levelCount = 0;                // of the surface made here
};

// Every texture a Direct3D 7 device makes is one of these; null for none.
inline IDirectDrawSurface7* TextureSurface(CTexture* texture)
{
    return texture ? static_cast<CD3D7Texture*>(texture)->GetSurface() : nullptr;
}
