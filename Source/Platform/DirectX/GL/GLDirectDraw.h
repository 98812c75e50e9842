#pragma once
// The DirectDraw object: the cooperative level on an SDL window, full-screen
// display modes through SDL, surface and clipper creation, mode enumeration.
#include "Platform/DirectX/Common/DxObject.h"
#include "Platform/DirectX/Common/DxRef.h"
#include "Platform/DirectX/GL/GLBackend.h"

struct SDL_Window;

class CGLDirectDraw : public IDirectDraw7, public CDxObject {
public:
    explicit        CGLDirectDraw(CGLBackend& backend);
                    ~CGLDirectDraw() override;

    HRESULT         QueryInterface(REFIID iid, void** object) override;
    ULONG           AddRef() override { return AddRefObject(); }
    ULONG           Release() override { return ReleaseObject(); }

    HRESULT         SetCooperativeLevel(HWND window, DWORD flags) override;
    HRESULT         SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate, DWORD flags) override;
    HRESULT         CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** surface, IUnknown* outer) override;
    HRESULT         CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer) override;
    HRESULT         EnumDisplayModes(DWORD flags, DDSURFACEDESC2* filter, LPVOID context, LPDDENUMMODESCALLBACK2 callback) override;

    CGLBackend&     Backend() const { return backend; }
    SDL_Window*     Window() const { return window; }
    bool            IsExclusive() const { return (cooperativeLevel & DDSCL_EXCLUSIVE) != 0; }
    DxDisplayMode   DisplayMode() const;        // the set mode in exclusive mode, else the desktop
    DDPIXELFORMAT   FormatForDepth(DWORD bitsPerPixel) const;
    void            PrimaryDestroyed() { primary = nullptr; }
    bool            MakeCurrent() const;        // the GL context onto this object's window

private:
    HRESULT         CreatePrimary(const DDSURFACEDESC2& desc, IDirectDrawSurface7** surface);
    HRESULT         CreateOffscreen(const DDSURFACEDESC2& desc, IDirectDrawSurface7** surface);
    void            LeaveFullScreen();

    CGLBackend&     backend;
    DWORD           cooperativeLevel = 0;
    SDL_Window*     window = nullptr;
    bool            modeSet = false;
    DxDisplayMode   mode{};
    IDirectDrawSurface7* primary = nullptr;     // not counted: the surface counts us
};
