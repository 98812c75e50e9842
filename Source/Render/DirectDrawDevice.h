#pragma once
// The render device's DirectDraw level: drivers, display mode, surfaces,
// present, clear by colour fill, back-buffer locks, 2D pictures and fonts,
// and the texts of DirectDraw and Direct3D result codes.
#include "Platform/DirectX/DDraw.h"
#include "Render/RenderDevice.h"

#include <memory>

class CDDDriverList;
class CDDDriverInfo;
class CD3DDeviceInfo;
class CDDModeInfo;

// 0x00RRGGBB from components in 0..1, each clamped and truncated to a byte.
u32 PackRgb(f32 red, f32 green, f32 blue);

class CDirectDrawDevice : public CRenderDevice {
public:
                    CDirectDrawDevice();
                    ~CDirectDrawDevice() override;

    bool            Init(HWND window, bool fullScreen, u32 width, u32 height, u32 bitsPerPixel) override;
    void            SelectDriver(CDisplayDriver* driver) override;
    void            SelectDevice(CDisplayDevice* device) override;
    void            SelectMode(DisplayMode* mode) override;
    bool            Clear(u32 flags) override;
    void            SetClearColor(f32 red, f32 green, f32 blue, f32 alpha) override;
    bool            Flip(u32 unused) override;
    void            SetVSync(bool enable) override;
    void            SetWindowRect(const RECT* rect) override;
    CSurfaceTexture* CreateSurfaceTexture() override;
    void            DeleteSurfaceTexture(CSurfaceTexture* surface) override;
    CFont*          CreateFont(const char* pictureFile) override;
    void            DeleteFont(CFont* font) override;
    void*           LockBackBuffer(i32* pitch) override;
    void            UnlockBackBuffer() override;
    bool            DrawTestQuad(u32 unused) override;

    // False when already initialised; every failure ends the run through Error.
    bool            InitDirectDraw(HWND window, bool fullScreen, u32 width, u32 height, u32 bitsPerPixel);

    IDirectDraw7*   GetDirectDraw() const { return directDraw; }
    IDirectDrawSurface7* GetPrimarySurface() const { return primarySurface; }
    IDirectDrawSurface7* GetBackBuffer() const { return backBuffer; }
    HRESULT         GetLastResult() const { return lastResult; }
    bool            GetVSync() const { return vsync; }

    static const char* DDErrorText(HRESULT result);    // "Unknown error." outside the table
    static const char* D3DErrorText(HRESULT result);   // "D3D : Unknown Error." outside the table

protected:
    IDirectDrawSurface7* CreateSurface(const char* failureMessage);   // from surfaceDesc
    void            SetUpBackBufferClipper();
    void            RestoreLostSurfaces();
    void            ReleaseObjects();

    IDirectDraw7*   directDraw = nullptr;
    IDirectDrawSurface7* primarySurface = nullptr;
    IDirectDrawSurface7* backBuffer = nullptr;      // full screen: the flip chain's; window: off-screen
    HRESULT         lastResult = DD_OK;
    HWND            window = nullptr;
    DDSURFACEDESC2  surfaceDesc = {};               // reused for each surface created
    IDirectDrawClipper* windowClipper = nullptr;    // window mode only
    IDirectDrawClipper* backBufferClipper = nullptr;
    DDBLTFX         colorFill = {};                 // fill colour of the colour-fill clear
    DDSCAPS2        attachedCaps = {};
    bool            device3D = false;               // surfaces are made for a 3D device
    bool            vsync = true;
    std::unique_ptr<CDDDriverList> driverList;
    CDDDriverInfo*  selectedDriverInfo = nullptr;
    CD3DDeviceInfo* selectedDeviceInfo = nullptr;
    CDDModeInfo*    selectedModeInfo = nullptr;
    std::unique_ptr<DisplayMode> explicitMode;      // the mode Init makes for an explicit size
};
