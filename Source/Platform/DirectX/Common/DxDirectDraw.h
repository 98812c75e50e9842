#pragma once
// A DirectDraw object as both backends keep it: the cooperative level, the
// display mode, the rules of surface and clipper creation and the mode
// enumeration. A backend adds the reference count, its modes and formats,
// what taking a window and a mode means for it, and its own objects.
#include "Platform/DirectX/Common/DxEnumeration.h"
#include "Platform/DirectX/Common/DxSurface.h"
#include "Platform/DirectX/DDraw.h"

// What surfaces a backend can make.
struct DxSurfaceRules {
    DWORD               largest = 0xFFFFFFFF;   // widest or highest offscreen surface
    bool                compressed = true;      // DXT5 surfaces
    bool                eightBit = true;        // 8-bit (palette) surfaces
    bool                compressedTargets = true;   // a DXT5 surface with DDSCAPS_3DDEVICE
    DWORD               backBuffers = 0;        // the one count a flipping primary takes; 0: any from 1
    bool                targetFront = true;     // the front buffer keeps DDSCAPS_3DDEVICE
};

class CDxDirectDraw : public IDirectDraw7 {
public:
    HRESULT             QueryInterface(REFIID iid, void** object) override;
    HRESULT             SetCooperativeLevel(HWND window, DWORD flags) override;
    HRESULT             SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate, DWORD flags) override;
    HRESULT             CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** surface, IUnknown* outer) override;
    HRESULT             CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer) override;
    HRESULT             EnumDisplayModes(DWORD flags, DDSURFACEDESC2* filter, LPVOID context, LPDDENUMMODESCALLBACK2 callback) override;

    DWORD               CooperativeLevel() const { return cooperativeLevel; }
    bool                IsExclusive() const { return (cooperativeLevel & DDSCL_EXCLUSIVE) != 0; }
    DxDisplayMode       DisplayMode() const;            // the set mode in exclusive mode, else the desktop
    virtual DDPIXELFORMAT FormatForDepth(DWORD bitsPerPixel) const = 0;
    void                PrimaryDestroyed() { primary = nullptr; }

protected:
    virtual std::vector<DxDisplayMode> DisplayModes() const = 0;
    virtual DxDisplayMode Desktop() const = 0;
    virtual DxSurfaceRules SurfaceRules() const { return {}; }
    // A checked cooperative level or mode, before it is taken; a failure leaves everything as it was.
    virtual HRESULT     Cooperating(HWND window, DWORD flags) { return DD_OK; }
    virtual HRESULT     ChangingMode(const DxDisplayMode& mode) { return DD_OK; }
    virtual bool        MakeReady() { return true; }    // false: no surface can be made now
    // One new surface, counted once; topLevel and level name a mip level below the first.
    virtual CDxSurface* NewSurface(DWORD width, DWORD height, const DDPIXELFORMAT& format, DWORD caps, DWORD caps2,
                                   CDxSurface* topLevel, DWORD level) = 0;
    virtual IDirectDrawClipper* NewClipper() = 0;
    virtual IDirect3D7* NewDirect3D() = 0;

    HWND                window = nullptr;

private:
    HRESULT             CreatePrimary(const DDSURFACEDESC2& desc, CDxSurface** surface);
    HRESULT             CreateOffscreen(const DDSURFACEDESC2& desc, CDxSurface** surface);

    DWORD               cooperativeLevel = 0;
    bool                modeSet = false;
    DxDisplayMode       mode{};
    CDxSurface*         primary = nullptr;              // not counted: the surface counts us
};
