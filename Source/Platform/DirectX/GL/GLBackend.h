#pragma once
// The DirectX stand-in drawn with OpenGL: one driver, the two Direct3D devices,
// SDL's display modes, and surfaces lost while a full-screen window is
// minimised or loses the focus.
#include "Platform/DirectX/Common/DxEnumeration.h"
#include "Platform/DirectX/D3D.h"
#include "Platform/DirectX/DxBackend.h"

#include <set>
#include <vector>

class CGLSurface;
struct SDL_Window;

class CGLBackend : public CDxBackend {
public:
                    CGLBackend();
                    ~CGLBackend() override;

    HRESULT         EnumerateDrivers(LPDDENUMCALLBACKEXA callback, LPVOID context, DWORD flags) override;
    HRESULT         CreateDirectDraw(GUID* guid, LPVOID* object, REFIID iid, IUnknown* outer) override;
    void            GetVersion(DWORD* version, DWORD* platform) override;

    // What the machine offers, read once from SDL and the GL context.
    std::vector<DxDisplayMode> DisplayModes() const;    // each size at 16 and 32 bits
    DxDisplayMode   Desktop() const;
    std::vector<DxDeviceEntry> Devices() const;         // the T&L HAL and the HAL device
    D3DDEVICEDESC7  DeviceCaps(const GUID& deviceGuid) const;
    std::vector<DDPIXELFORMAT> ZBufferFormats() const;
    std::vector<DDPIXELFORMAT> TextureFormats() const;

    void            SurfaceCreated(CGLSurface* surface) { surfaces.insert(surface); }
    void            SurfaceDestroyed(CGLSurface* surface) { surfaces.erase(surface); }
    size_t          LiveSurfaceCount() const { return surfaces.size(); }
    void            LoseSurfaces();     // every live surface is lost until restored
    void            WatchWindow(void* window) { watchedWindow = window; }   // full-screen window; null for none

private:
    static int      OnEvent(void* backend, void* event);

    std::set<CGLSurface*> surfaces;
    void*           watchedWindow = nullptr;
};

// The process's OpenGL backend; UseOpenGLBackend selects it behind the free
// functions and returns false (leaving the selection alone) when no OpenGL
// context can be made.
CGLBackend&         OpenGLBackend();
bool                UseOpenGLBackend();

// How a window handle names the SDL window drawn into. A program whose windows
// are objects of its window layer installs that layer's look-up; without one
// the handle is the SDL window itself.
using GLWindowResolver = SDL_Window* (*)(HWND window);
void                SetGLWindowResolver(GLWindowResolver resolver);   // null: the handle is the window
SDL_Window*         ResolveGLWindow(HWND window);
