/*
 * Plays the DirectDraw 7 object of a scripted driver. Interface methods record the call and let
 * CDxDirectDraw do the work, while the New methods supply the recording surface, clipper and
 * Direct3D classes. Display modes, the desktop and the 16-bit format are read from the backend's
 * script when asked for, whereas the driver entry is a copy made at construction.
 */
#include "Platform/DirectX/Recording/RecordingDirectDraw.h"

#include "Platform/DirectX/PixelFormats.h"
#include "Platform/DirectX/Recording/RecordingClipper.h"
#include "Platform/DirectX/Recording/RecordingDirect3D.h"
#include "Platform/DirectX/Recording/RecordingSurface.h"

// The parameter hides the member of the same name: the entry is copied, so later changes to the
// caller's entry do not reach this object.
CRecordingDirectDraw::CRecordingDirectDraw(CRecordingBackend& backend, const DxScriptedDriver& driver)
    : CRecordingObject(backend, "IDirectDraw7"), driver(driver)
{
}

CRecordingDirectDraw* AsRecording(IDirectDraw7* directDraw)
{
    return dynamic_cast<CRecordingDirectDraw*>(directDraw);
}

HRESULT CRecordingDirectDraw::QueryInterface(REFIID iid, void** object)
{
    // The explicit base call keeps the query from re-entering this override.
    return AnswerQuery(iid, object, [&] { return CDxDirectDraw::QueryInterface(iid, object); });
}

// Makes a new object at each call, which holds this one as its DirectDraw object.
IDirect3D7* CRecordingDirectDraw::NewDirect3D()
{
    return new CRecordingDirect3D(*this);
}

HRESULT CRecordingDirectDraw::SetCooperativeLevel(HWND newWindow, DWORD flags)
{
    CRecordedCall call(*this, "SetCooperativeLevel", {DxArg(newWindow), flags});
    return call.Run([&] { return CDxDirectDraw::SetCooperativeLevel(newWindow, flags); });
}

HRESULT CRecordingDirectDraw::SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate, DWORD flags)
{
    CRecordedCall call(*this, "SetDisplayMode", {width, height, bitsPerPixel, refreshRate, flags});
    return call.Run([&] { return CDxDirectDraw::SetDisplayMode(width, height, bitsPerPixel, refreshRate, flags); });
}

std::vector<DxDisplayMode> CRecordingDirectDraw::DisplayModes() const
{
    return Backend().Script().modes;
}

DxDisplayMode CRecordingDirectDraw::Desktop() const
{
    return Backend().Script().desktop;
}

// Gives the pixel format that goes with a display depth. Only 16 bits is scripted, as drivers
// differ there (555 or 565 layouts); 24 is packed RGB, and 32 or any other depth falls to
// X8R8G8B8.
DDPIXELFORMAT CRecordingDirectDraw::FormatForDepth(DWORD bitsPerPixel) const
{
    switch (bitsPerPixel) {
    case 8:  return DxFormatPalette8();
    case 16: return Backend().Script().format16;
    case 24: return DxRgbFormat(24, 0x00FF0000, 0x0000FF00, 0x000000FF);
    default: return DxFormatX8R8G8B8();
    }
}

HRESULT CRecordingDirectDraw::CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** surface, IUnknown* outer)
{
    CRecordedCall call(*this, "CreateSurface", {DxArg(desc), DxArg(surface), DxArg(outer)});
    // The request is copied before the body runs, so it shows what the caller passed in.
    call.Data(desc);
    // An injected failure never reaches the base class, so the caller's pointer is cleared here
    // first.
    if (surface)
        *surface = nullptr;
    return call.Run([&] { return CDxDirectDraw::CreateSurface(desc, surface, outer); });
}

// Passes itself as owner: a surface with DDSCAPS_PRIMARYSURFACE calls PrimaryDestroyed on it when
// it dies.
CDxSurface* CRecordingDirectDraw::NewSurface(DWORD width, DWORD height, const DDPIXELFORMAT& format, DWORD caps,
                                             DWORD caps2, CDxSurface* topLevel, DWORD level)
{
    return new CRecordingSurface(*this, width, height, format, caps, caps2);
}

HRESULT CRecordingDirectDraw::CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer)
{
    CRecordedCall call(*this, "CreateClipper", {flags, DxArg(clipper), DxArg(outer)});
    if (clipper)
        *clipper = nullptr;
    return call.Run([&] { return CDxDirectDraw::CreateClipper(flags, clipper, outer); });
}

IDirectDrawClipper* CRecordingDirectDraw::NewClipper()
{
    return new CRecordingClipper(Backend());
}

HRESULT CRecordingDirectDraw::EnumDisplayModes(DWORD flags, DDSURFACEDESC2* filter, LPVOID context, LPDDENUMMODESCALLBACK2 callback)
{
    // The filter is recorded by address only, and the callback is left out of the arguments.
    CRecordedCall call(*this, "EnumDisplayModes", {flags, DxArg(filter), DxArg(context)});
    return call.Run([&] { return CDxDirectDraw::EnumDisplayModes(flags, filter, context, callback); });
}
