/*
 * Sets up DirectDraw 7 for a window or the full screen and presents the back buffer. The driver,
 * device and mode selections must be made before initialisation, which reads them to create the
 * surfaces, clippers and colour masks. Clearing, locking and flipping then work on the same back
 * buffer, and most of the calls leave their outcome in lastResult. Full screen exchanges the
 * buffers of a flip chain, while a window receives a copy of an off-screen surface.
 */
#include "Render/DirectDrawDevice.h"

#include "Foundation/Log.h"
#include "Render/DDSurfaceTexture.h"
#include "Render/DisplayEnumeration.h"
#include "Render/Font.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Clearing the pointer makes a second release harmless, so ReleaseObjects can run more than once.
template <class T> void ReleaseObject(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

// Clamped first, because a value above 1 would spill into the neighbouring channel when packed.
// The fraction is cut off, not rounded: 0.5 becomes 127.
u32 ColorByte(f32 value)
{
    return u32(std::clamp(value, 0.0f, 1.0f) * 255.0f);
}

} // namespace

// Red is in the high byte of the three and the top byte stays zero for callers to fill with alpha.
// For example, (1, 0.5, 0) packs to 0xFF7F00.
u32 PackRgb(f32 red, f32 green, f32 blue)
{
    return (ColorByte(red) << 16) + (ColorByte(green) << 8) + ColorByte(blue);
}

CDirectDrawDevice::CDirectDrawDevice()
{
    // DirectDraw checks the size field of its structures, so it is filled once here for the clears
    // that reuse this one.
    colorFill.dwSize = sizeof(colorFill);
    colorFill.dwFillColor = 0;

    DWORD version = 0, platform = 0;
    GetDXVersion(&version, &platform);
    // The major version is in the high byte, so 0x600 divided by 256 prints as 6.00.
    if (version < 0x700)
        Error("Found DirectX %2.2f, DirectX 7.0 or higher required.", double(version) / 256.0);

    driverList = std::make_unique<CDDDriverList>(this);
    driverList->Enumerate();
}

// The DirectDraw objects go before the driver list.
CDirectDrawDevice::~CDirectDrawDevice()
{
    ReleaseObjects();
    driverList.reset();
}

// Each object is released exactly as often as this level took it.
void CDirectDrawDevice::ReleaseObjects()
{
    // The object that created the surfaces and clippers is released last.
    ReleaseObject(backBufferClipper);
    ReleaseObject(windowClipper);
    ReleaseObject(backBuffer);
    ReleaseObject(primarySurface);
    ReleaseObject(directDraw);
}

bool CDirectDrawDevice::Init(HWND targetWindow, bool full, u32 w, u32 h, u32 bits)
{
    return InitDirectDraw(targetWindow, full, w, h, bits);
}

// The base class keeps the selection and this level keeps the matching DirectDraw details; null
// clears both. Setting one without the other would make InitDirectDraw open a different driver
// from the one selected.
void CDirectDrawDevice::SelectDriver(CDisplayDriver* driver)
{
    CRenderDevice::SelectDriver(driver);
    selectedDriverInfo = driver ? driver->GetInfo() : nullptr;
}

void CDirectDrawDevice::SelectDevice(CDisplayDevice* device)
{
    CRenderDevice::SelectDevice(device);
    selectedDeviceInfo = device ? device->GetInfo() : nullptr;
}

void CDirectDrawDevice::SelectMode(DisplayMode* mode)
{
    CRenderDevice::SelectMode(mode);
    // May be null even for a valid mode, as with the one InitDirectDraw builds from explicit
    // sizes.
    selectedModeInfo = mode ? mode->info : nullptr;
}

// Works from surfaceDesc, which the caller must have filled in beforehand. The reference returned
// belongs to the caller.
IDirectDrawSurface7* CDirectDrawDevice::CreateSurface(const char* failureMessage)
{
    IDirectDrawSurface7* surface = nullptr;
    lastResult = directDraw->CreateSurface(&surfaceDesc, &surface, nullptr);
    if (FAILED(lastResult) || !surface)
        Error("%s\nDescription : %s", failureMessage, DDErrorText(lastResult));
    return surface;
}

bool CDirectDrawDevice::InitDirectDraw(HWND targetWindow, bool full, u32 w, u32 h, u32 bits)
{
    // A second call is refused and leaves the existing surfaces untouched.
    if (initialised)
        return false;
    if (!selectedDriver)
        Error("No driver selected.");
    if (!selectedDevice)
        Error("No device selected.");

    // A width of zero asks for the selected mode, and the height and depth passed in are then
    // ignored.
    if (w == 0) {
        if (!selectedMode)
            Error("No video mode selected.");
        // The enumerated details take precedence, with the mode's own numbers as the fallback.
        const CDDModeInfo* mode = selectedModeInfo;
        w = mode ? mode->width : selectedMode->width;
        h = mode ? mode->height : selectedMode->height;
        bits = mode ? mode->bitsPerPixel : selectedMode->bitsPerPixel;
    } else {
        // The device owns this mode because the selection keeps a pointer to it after the call
        // returns.
        explicitMode = std::make_unique<DisplayMode>(DisplayMode{w, h, bits, nullptr});
        SelectMode(explicitMode.get());
    }
    width = w;
    height = h;
    bitsPerPixel = bits;

    // The primary display driver's GUID is all zero and is passed as such.
    GUID primaryGuid = {};
    GUID* guid = selectedDriverInfo ? &selectedDriverInfo->guid : &primaryGuid;
    lastResult = DirectDrawCreateEx(guid, reinterpret_cast<LPVOID*>(&directDraw), IID_IDirectDraw7, nullptr);
    if (FAILED(lastResult) || !directDraw)
        Error("DirectDraw Init Failed : DirectDrawCreate\nDescription : %s", DDErrorText(lastResult));

    fullScreen = full;
    window = targetWindow;
    // Both kinds of back buffer need this flag if Direct3D is to render into them.
    const DWORD caps3D = device3D ? DDSCAPS_3DDEVICE : 0;

    if (!fullScreen) {
        lastResult = directDraw->SetCooperativeLevel(window, DDSCL_NORMAL | DDSCL_FPUSETUP);
        if (FAILED(lastResult))
            Error("DirectDraw Init Failed : SetCooperativeLevel\nDescription : %s", DDErrorText(lastResult));

        surfaceDesc = {};
        surfaceDesc.dwSize = sizeof(surfaceDesc);
        surfaceDesc.dwFlags = DDSD_CAPS;
        surfaceDesc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        primarySurface = CreateSurface("DirectDraw Init Failed : CreateSurface (FrontBuffer)");

        // Tied to the window, this clipper keeps the copy in Flip off other windows that overlap
        // it. Without one the setup carries on.
        if (SUCCEEDED(directDraw->CreateClipper(0, &windowClipper, nullptr)) && windowClipper) {
            windowClipper->SetHWnd(0, window);
            primarySurface->SetClipper(windowClipper);
        }

        surfaceDesc = {};
        surfaceDesc.dwSize = sizeof(surfaceDesc);
        surfaceDesc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        surfaceDesc.dwWidth = width;
        surfaceDesc.dwHeight = height;
        // A window cannot flip the desktop's primary surface, so the back buffer is a separate
        // surface of the requested size.
        surfaceDesc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY | caps3D;
        backBuffer = CreateSurface("DirectDraw Init Failed : CreateSurface (BackBuffer)");

        // The window's place on screen is not known here; the application
        // sets the client rectangle on every move and resize.
        windowRect = {0, 0, LONG(width), LONG(height)};
    } else {
        lastResult = directDraw->SetCooperativeLevel(
            window, DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT | DDSCL_EXCLUSIVE | DDSCL_FPUSETUP);
        if (FAILED(lastResult))
            Error("DirectDraw Init Failed : SetCooperativeLevel\nDescription : %s", DDErrorText(lastResult));

        // Changing the display mode this way requires the exclusive level set just above.
        lastResult = directDraw->SetDisplayMode(width, height, bitsPerPixel, 0, 0);
        if (FAILED(lastResult))
            Error("DirectDraw Init Failed : SetDisplayMode\nDescription : %s", DDErrorText(lastResult));

        surfaceDesc = {};
        surfaceDesc.dwSize = sizeof(surfaceDesc);
        surfaceDesc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        // One back buffer makes a double-buffered chain, created together with the primary surface
        // in a single call.
        surfaceDesc.dwBackBufferCount = 1;
        surfaceDesc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY | caps3D;
        primarySurface = CreateSurface("DirectDraw Init Failed : CreateSurface");

        attachedCaps = {};
        attachedCaps.dwCaps = DDSCAPS_BACKBUFFER | caps3D;
        // The back buffer comes with the chain, but this call adds a reference to it, so it is
        // released separately like the windowed one.
        lastResult = primarySurface->GetAttachedSurface(&attachedCaps, &backBuffer);
        if (FAILED(lastResult) || !backBuffer)
            Error("DirectDraw Init Failed : GetAttachedSurface\nDescription : %s", DDErrorText(lastResult));
    }

    // Needs the back buffer and the final width and height, so it follows both branches.
    SetUpBackBufferClipper();
    Log("Using %dx%dx%d video mode.", int(width), int(height), int(bitsPerPixel));
    backBufferRect = {0, 0, LONG(width), LONG(height)};

    DDPIXELFORMAT format = {};
    format.dwSize = sizeof(format);
    lastResult = primarySurface->GetPixelFormat(&format);
    // A window shares the desktop's pixel format and cannot change it, so a different depth is an
    // error; full screen has just set its own.
    if (!fullScreen && format.dwRGBBitCount != bitsPerPixel)
        Error("Please set your desktop Color depth to %d bits per pixel.", int(bitsPerPixel));
    redMask = format.dwRBitMask;
    greenMask = format.dwGBitMask;
    blueMask = format.dwBBitMask;

    // Set last, so that the flag stands for a setup that reached its end.
    initialised = true;
    return true;
}

void CDirectDrawDevice::SetUpBackBufferClipper()
{
    lastResult = directDraw->CreateClipper(0, &backBufferClipper, nullptr);
    if (FAILED(lastResult) || !backBufferClipper)
        Error("DirectDraw Init Failed -> CreateClipper\nDescription : %s", DDErrorText(lastResult));

    // The clip list: one rectangle, the whole back buffer, as region data.
    alignas(RGNDATA) char buffer[1024] = {};
    // A region is a header followed by its rectangles. One RECT takes 16 bytes after the 32-byte
    // header, well within the buffer, which is aligned so it can be viewed as RGNDATA.
    auto* region = reinterpret_cast<RGNDATA*>(buffer);
    const RECT whole = {0, 0, LONG(width), LONG(height)};
    region->rdh.dwSize = sizeof(RGNDATAHEADER);
    region->rdh.iType = RDH_RECTANGLES;
    region->rdh.nCount = 1;
    region->rdh.nRgnSize = sizeof(RECT);
    region->rdh.rcBound = whole;
    std::memcpy(region->Buffer, &whole, sizeof(whole));
    backBufferClipper->SetClipList(region, 0);

    lastResult = backBuffer->SetClipper(backBufferClipper);
    if (FAILED(lastResult))
        Error("DirectDraw Init Failed -> SetClipper\nDescription : %s", DDErrorText(lastResult));
}

bool CDirectDrawDevice::Clear(u32)
{
    // Null rectangles mean the whole surface, and the fill may still be running when the call
    // returns. The colour is the one last given to SetClearColor.
    if (backBuffer)
        lastResult = backBuffer->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_ASYNC, &colorFill);
    return true;
}

void CDirectDrawDevice::SetClearColor(f32 red, f32 green, f32 blue, f32)
{
    colorFill.dwFillColor = 0xFF000000u + PackRgb(red, green, blue);
}

// Each surface is asked separately, since only lost ones need restoring. Restoring brings back the
// memory, not the picture, so the contents must be drawn again.
void CDirectDrawDevice::RestoreLostSurfaces()
{
    if (backBuffer && backBuffer->IsLost() == DDERR_SURFACELOST)
        backBuffer->Restore();
    if (primarySurface && primarySurface->IsLost() == DDERR_SURFACELOST)
        primarySurface->Restore();
}

bool CDirectDrawDevice::Flip(u32)
{
    if (!primarySurface || !backBuffer)
        return true;
    if (!fullScreen) {
        RECT source = backBufferRect;
        // The copy stretches if the client rectangle and the back buffer differ in size, for
        // instance after the window is resized.
        lastResult = primarySurface->Blt(&windowRect, backBuffer, &source, DDBLT_WAIT, nullptr);
        if (lastResult == DDERR_SURFACELOST)
            RestoreLostSurfaces();
        return true;
    }
    // Without the flag the flip waits for the vertical retrace; with it the picture changes at
    // once and may tear.
    lastResult = primarySurface->Flip(nullptr, vsync ? 0 : DDFLIP_NOVSYNC);
    if (FAILED(lastResult)) {
        Log("Flip Failed");
        // A lost flip chain stays lost until restored: the next frame tries again.
        if (lastResult == DDERR_SURFACELOST)
            RestoreLostSurfaces();
    }
    return true;
}

void CDirectDrawDevice::SetVSync(bool enable)
{
    vsync = enable;
}

// The rectangle is in screen coordinates, because Flip copies to the primary surface, which covers
// the whole desktop. Null keeps the previous one.
void CDirectDrawDevice::SetWindowRect(const RECT* rect)
{
    if (rect)
        windowRect = *rect;
}

// Locks the whole surface for reading and writing, and must be paired with UnlockBackBuffer before
// anything is drawn or flipped. Rows are pitch bytes apart, which can be more than width times the
// pixel size.
void* CDirectDrawDevice::LockBackBuffer(i32* pitch)
{
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    // A missing back buffer is turned into an error code, so it takes the same path as a failed
    // lock.
    lastResult = backBuffer ? backBuffer->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) : DDERR_NOTINITIALIZED;
    if (FAILED(lastResult))
        Error("%s", DDErrorText(lastResult));
    if (pitch)
        *pitch = desc.lPitch;
    return desc.lpSurface;
}

void CDirectDrawDevice::UnlockBackBuffer()
{
    if (backBuffer)
        lastResult = backBuffer->Unlock(nullptr);
}

bool CDirectDrawDevice::DrawTestQuad(u32)
{
    return true;
}

CSurfaceTexture* CDirectDrawDevice::CreateSurfaceTexture()
{
    // Returns null when memory runs out instead of throwing, so the result has to be checked.
    return new (std::nothrow) CDDSurfaceTexture(this);
}

void CDirectDrawDevice::DeleteSurfaceTexture(CSurfaceTexture* surface)
{
    delete surface;
}

CFont* CDirectDrawDevice::CreateFont(const char* pictureFile)
{
    // A null file name becomes an empty string. Unlike the surface texture above, this allocation
    // throws when memory runs out.
    return new CFont(this, pictureFile ? pictureFile : "");
}

void CDirectDrawDevice::DeleteFont(CFont* font)
{
    delete font;
}
