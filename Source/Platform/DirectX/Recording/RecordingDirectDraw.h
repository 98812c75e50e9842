#pragma once
// The DirectDraw object of one scripted driver: cooperative level, display
// mode, surface and clipper creation, mode enumeration.
#include "Platform/DirectX/Recording/RecordingObject.h"

class CRecordingDirectDraw : public IDirectDraw7, public CRecordingObject {
public:
                        CRecordingDirectDraw(CRecordingBackend& backend, const DxScriptedDriver& driver);

    HRESULT             QueryInterface(REFIID iid, void** object) override;
    ULONG               AddRef() override { return AddRefObject(); }
    ULONG               Release() override { return ReleaseObject(); }

    HRESULT             SetCooperativeLevel(HWND window, DWORD flags) override;
    HRESULT             SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate, DWORD flags) override;
    HRESULT             CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** surface, IUnknown* outer) override;
    HRESULT             CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer) override;
    HRESULT             EnumDisplayModes(DWORD flags, DDSURFACEDESC2* filter, LPVOID context, LPDDENUMMODESCALLBACK2 callback) override;

    const DxScriptedDriver& Driver() const { return driver; }
    DWORD               CooperativeLevel() const { return cooperativeLevel; }
    HWND                Window() const { return window; }
    bool                IsExclusive() const { return (cooperativeLevel & DDSCL_EXCLUSIVE) != 0; }
    DxScriptedMode      DisplayMode() const;            // the set mode in exclusive mode, else the desktop
    DDPIXELFORMAT       FormatForDepth(DWORD bitsPerPixel) const;
    void                PrimaryDestroyed() { primary = nullptr; }

private:
    HRESULT             CreatePrimary(const DDSURFACEDESC2& desc, CRecordingSurface** surface);
    HRESULT             CreateOffscreen(const DDSURFACEDESC2& desc, CRecordingSurface** surface);

    DxScriptedDriver    driver;                         // as scripted when the object was made
    DWORD               cooperativeLevel = 0;
    HWND                window = nullptr;
    bool                modeSet = false;
    DxScriptedMode      mode{};
    CRecordingSurface*  primary = nullptr;              // not counted: the surface counts us
};

CRecordingDirectDraw* AsRecording(IDirectDraw7* directDraw);
