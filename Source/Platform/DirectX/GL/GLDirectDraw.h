#pragma once
// The DirectDraw object: the cooperative level on an SDL window, full-screen
// display modes through SDL, surface and clipper creation, mode enumeration.
#include "Platform/DirectX/Common/DxDirectDraw.h"
#include "Platform/DirectX/Common/DxObject.h"
#include "Platform/DirectX/GL/GLBackend.h"

struct SDL_Window;

class CGLDirectDraw : public CDxDirectDraw, public CDxObject {
public:
    explicit        CGLDirectDraw(CGLBackend& backend);
                    ~CGLDirectDraw() override;

    ULONG           AddRef() override { return AddRefObject(); }
    ULONG           Release() override { return ReleaseObject(); }

    CGLBackend&     Backend() const { return backend; }
    // The SDL window drawn into; null without one or once the program has destroyed it.
    SDL_Window*     Window() const { return ResolveGLWindow(window); }
    DDPIXELFORMAT   FormatForDepth(DWORD bitsPerPixel) const override;
    bool            MakeCurrent() const;        // the GL context onto this object's window, or the hidden one

private:
    std::vector<DxDisplayMode> DisplayModes() const override;
    DxDisplayMode   Desktop() const override;
    DxSurfaceRules  SurfaceRules() const override;
    HRESULT         Cooperating(HWND window, DWORD flags) override;
    HRESULT         ChangingMode(const DxDisplayMode& mode) override;
    bool            MakeReady() override { return MakeCurrent(); }
    CDxSurface*     NewSurface(DWORD width, DWORD height, const DDPIXELFORMAT& format, DWORD caps, DWORD caps2,
                               CDxSurface* topLevel, DWORD level) override;
    IDirectDrawClipper* NewClipper() override;
    IDirect3D7*     NewDirect3D() override;
    void            LeaveFullScreen();

    CGLBackend&     backend;
    // Looked up at each use: surfaces outlive the window the program destroys.
    HWND            window = nullptr;
};
