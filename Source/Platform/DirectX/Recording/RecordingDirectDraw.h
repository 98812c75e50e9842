/*
 * Adds recording and scripted answers to CDxDirectDraw. Calls enter through the public overrides,
 * pass to the base class unless a result was injected, and come back through the private hooks for
 * modes and new objects. The other recording classes use Driver and FormatForDepth as plain
 * queries, which record nothing.
 */
#pragma once
// The DirectDraw object of one scripted driver, whose calls are recorded:
// cooperative level, display mode, surface and clipper creation, mode
// enumeration.
#include "Platform/DirectX/Common/DxDirectDraw.h"
#include "Platform/DirectX/Recording/RecordingObject.h"

class CRecordingDirectDraw : public CDxDirectDraw, public CRecordingObject {
public:
                        // The backend must outlive this object, whose destructor still reports to
                        // it.
                        CRecordingDirectDraw(CRecordingBackend& backend, const DxScriptedDriver& driver);

    HRESULT             QueryInterface(REFIID iid, void** object) override;
    ULONG               AddRef() override { return AddRefObject(); }
    ULONG               Release() override { return ReleaseObject(); }

    HRESULT             SetCooperativeLevel(HWND window, DWORD flags) override;
    HRESULT             SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate, DWORD flags) override;
    HRESULT             CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** surface, IUnknown* outer) override;
    HRESULT             CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer) override;
    HRESULT             EnumDisplayModes(DWORD flags, DDSURFACEDESC2* filter, LPVOID context, LPDDENUMMODESCALLBACK2 callback) override;

    // Refers to the copy inside this object, so it must not be kept after the object is gone.
    const DxScriptedDriver& Driver() const { return driver; }
    HWND                Window() const { return window; }
    // Has an answer for every depth; one it does not know gets the 32-bit format.
    DDPIXELFORMAT       FormatForDepth(DWORD bitsPerPixel) const override;

private:
    std::vector<DxDisplayMode> DisplayModes() const override;
    DxDisplayMode       Desktop() const override;
    // Serves every surface the base class creates, whatever its caps.
    CDxSurface*         NewSurface(DWORD width, DWORD height, const DDPIXELFORMAT& format, DWORD caps, DWORD caps2,
                                   CDxSurface* topLevel, DWORD level) override;
    IDirectDrawClipper* NewClipper() override;
    IDirect3D7*         NewDirect3D() override;

    // CRecordingDirect3D takes its device list from here.
    DxScriptedDriver    driver;                         // as scripted when the object was made
};

CRecordingDirectDraw* AsRecording(IDirectDraw7* directDraw);
