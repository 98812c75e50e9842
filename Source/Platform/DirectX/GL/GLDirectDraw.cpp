#include "Platform/DirectX/GL/GLDirectDraw.h"

#include "Platform/DirectX/GL/GLClipper.h"
#include "Platform/DirectX/GL/GLContext.h"
#include "Platform/DirectX/GL/GLDirect3D.h"
#include "Platform/DirectX/GL/GLSurface.h"
#include "Platform/DirectX/PixelFormats.h"

#include <SDL.h>

#include <algorithm>

CGLDirectDraw::CGLDirectDraw(CGLBackend& backend)
    : backend(backend)
{
}

CGLDirectDraw::~CGLDirectDraw()
{
    LeaveFullScreen();
}

IDirect3D7* CGLDirectDraw::NewDirect3D()
{
    return new CGLDirect3D(*this);
}

bool CGLDirectDraw::MakeCurrent() const
{
    return CGLContext::Get()->MakeCurrent(Window());
}

void CGLDirectDraw::LeaveFullScreen()
{
    if (!IsExclusive())
        return;
    if (SDL_Window* shown = Window())
        SDL_SetWindowFullscreen(shown, 0);
    backend.WatchWindow(nullptr);
}

HRESULT CGLDirectDraw::Cooperating(HWND handle, DWORD flags)
{
    SDL_Window* target = ResolveGLWindow(handle);
    if (handle && !target)
        return DDERR_INVALIDPARAMS;     // not a window with a picture
    if (target && !(SDL_GetWindowFlags(target) & SDL_WINDOW_OPENGL))
        return DDERR_INVALIDPARAMS;     // the window must be made for OpenGL
    if (!CGLContext::Get()->MakeCurrent(target))
        return DDERR_GENERIC;
    if (flags & DDSCL_EXCLUSIVE)
        backend.WatchWindow(target);
    else
        LeaveFullScreen();
    window = handle;
    return DD_OK;
}

HRESULT CGLDirectDraw::ChangingMode(const DxDisplayMode& mode)
{
    SDL_DisplayMode wanted{}, closest{};
    wanted.w = int(mode.width);
    wanted.h = int(mode.height);
    // An exclusive display shows the flip chain from the screen's top-left
    // corner, wherever the window was: without a window manager to do it
    // (a bare X server) the window stays where it was made, its client area
    // below its caption. SDL ignores a move once the window is full screen.
    SDL_Rect bounds{};
    const int display = std::max(0, SDL_GetWindowDisplayIndex(Window()));
    if (SDL_GetDisplayBounds(display, &bounds) == 0)
        SDL_SetWindowPosition(Window(), bounds.x, bounds.y);
    SDL_SetWindowSize(Window(), int(mode.width), int(mode.height));
    if (SDL_GetClosestDisplayMode(display, &wanted, &closest))
        SDL_SetWindowDisplayMode(Window(), &closest);
    if (SDL_SetWindowFullscreen(Window(), SDL_WINDOW_FULLSCREEN) != 0)
        return DDERR_UNSUPPORTEDMODE;
    return DD_OK;
}

std::vector<DxDisplayMode> CGLDirectDraw::DisplayModes() const
{
    return backend.DisplayModes();
}

DxDisplayMode CGLDirectDraw::Desktop() const
{
    return backend.Desktop();
}

DDPIXELFORMAT CGLDirectDraw::FormatForDepth(DWORD bitsPerPixel) const
{
    return bitsPerPixel == 16 ? DxFormatR5G6B5() : DxFormatX8R8G8B8();
}

DxSurfaceRules CGLDirectDraw::SurfaceRules() const
{
    DxSurfaceRules rules;
    rules.largest = DWORD(CGLContext::Get()->Caps().maxTextureSize);
    rules.compressed = CGLContext::Get()->Caps().s3tc;
    rules.eightBit = false;             // no palettes here
    rules.compressedTargets = false;
    rules.backBuffers = 1;              // one back buffer: the window's own buffers do the rest
    rules.targetFront = false;
    return rules;
}

CDxSurface* CGLDirectDraw::NewSurface(DWORD width, DWORD height, const DDPIXELFORMAT& format, DWORD caps, DWORD caps2,
                                      CDxSurface* topLevel, DWORD level)
{
    return new CGLSurface(*this, width, height, format, caps, caps2, static_cast<CGLSurface*>(topLevel), level);
}

IDirectDrawClipper* CGLDirectDraw::NewClipper()
{
    return new CGLClipper;
}
