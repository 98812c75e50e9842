/*
 * Holds a picture in a DirectDraw surface and copies it to the back buffer or to another such
 * picture, optionally leaving out one colour. Create makes the surface and sets black as the
 * colour key; SetColorKey uses ColorMatch to turn a colour into the surface's own pixel value,
 * which keyed blits then compare against. Lock and Unlock give direct access to the pixels.
 */
#include "Render/DDSurfaceTexture.h"

#include "Foundation/Log.h"
#include "Render/DirectDrawDevice.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

DDSURFACEDESC2 EmptyDesc()
{
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof(desc);
    return desc;
}

// An 8-bit channel into a mask, keeping its top bits as a display does.
u32 PackChannel(u32 value, u32 mask)
{
    if (!mask)
        return 0;
    const int bits = std::popcount(mask), shift = std::countr_zero(mask);
    // With a 5-bit red mask of 0xF800, 200 becomes 200 >> 3 = 25, and 25 << 11 = 0xC800. Masks of
    // 8 bits or more shift left instead, as there is nothing to drop.
    return bits >= 8 ? (value << (shift + bits - 8)) & mask : ((value >> (8 - bits)) << shift) & mask;
}

} // namespace

u32 ColorMatch(IDirectDrawSurface7* surface, COLORREF colour)
{
    if (!surface)
        return 0xFFFFFFFF;
    DDPIXELFORMAT format{};
    format.dwSize = sizeof(format);
    if (FAILED(surface->GetPixelFormat(&format)))
        return 0xFFFFFFFF;
    // Shifting a 32-bit one by 32 is undefined, so that depth gets its mask directly; 16 bits give
    // 0xFFFF.
    const u32 bitMask = format.dwRGBBitCount >= 32 ? 0xFFFFFFFF : (1u << format.dwRGBBitCount) - 1;
    if (colour == CLR_INVALID) {
        DDSURFACEDESC2 desc = EmptyDesc();
        HRESULT result;
        while ((result = surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr)) == DDERR_WASSTILLDRAWING) {
        }
        if (FAILED(result) || !desc.lpSurface)
            return 0xFFFFFFFF;
        u32 value = 0;
        // Copies just the bytes of one pixel, two at 16 bits; the rest of value stays zero.
        std::memcpy(&value, desc.lpSurface, std::min<u32>(4, (format.dwRGBBitCount + 7) / 8));
        surface->Unlock(nullptr);
        return value & bitMask;
    }
    const u32 red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
    return (PackChannel(red, format.dwRBitMask) | PackChannel(green, format.dwGBitMask) |
            PackChannel(blue, format.dwBBitMask)) & bitMask;
}

CDDSurfaceTexture::CDDSurfaceTexture(CRenderDevice* device)
    : CSurfaceTexture(device), device(static_cast<CDirectDrawDevice*>(device))
{
}

CDDSurfaceTexture::~CDDSurfaceTexture()
{
    if (surface)
        surface->Release();
}

void CDDSurfaceTexture::Create(u32 newWidth, u32 newHeight, u8 keep, u8 video)
{
    // With keep set, the present surface and its size stay and only the colour key is set again.
    if (!keep) {
        if (surface)
            surface->Release();
        surface = nullptr;
        description = EmptyDesc();
        // No pixel format is asked for, so the surface takes the display's.
        description.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
        description.ddsCaps.dwCaps = video ? DDSCAPS_VIDEOMEMORY | DDSCAPS_3DDEVICE : DDSCAPS_SYSTEMMEMORY;
        description.dwWidth = newWidth;
        description.dwHeight = newHeight;
        lastResult = device->GetDirectDraw() ? device->GetDirectDraw()->CreateSurface(&description, &surface, nullptr)
                                             : DDERR_NOTINITIALIZED;
        if (FAILED(lastResult) || !surface) {
            surface = nullptr;
            Error("LoadTexture : Unable to create surface\n[%s]", CDirectDrawDevice::DDErrorText(lastResult));
        }
        width = newWidth;
        height = newHeight;
        depth = device->pixelDepth;
    }
    SetColorKey(0);     // black
}

void CDDSurfaceTexture::SetColorKey(COLORREF colour)
{
    if (!surface)
        return;
    const u32 value = ColorMatch(surface, colour);
    // Low and high ends are equal, so exactly one pixel value is left out.
    DDCOLORKEY key = {value, value};
    surface->SetColorKey(DDCKEY_SRCBLT, &key);
}

void CDDSurfaceTexture::Blit(CSurfaceTexture* other, i32 sx, i32 sy, i32 sw, i32 sh, i32 dx, i32 dy, i32 dw, i32 dh,
                             u8 keyed)
{
    if (!surface)
        return;
    // Without another picture, the source rectangle goes to the back buffer, stretched when the
    // two sizes differ.
    if (!other) {
        IDirectDrawSurface7* backBuffer = device->GetBackBuffer();
        if (!backBuffer)
            return;
        RECT source = {sx, sy, sx + sw, sy + sh};
        RECT dest = {dx, dy, dx + dw, dy + dh};
        backBuffer->Blt(&dest, surface, &source, DDBLT_WAIT | (keyed ? DDBLT_KEYSRC : 0), nullptr);
        return;
    }
    // Between two pictures only whole copies are done, and sx must be -1 to ask for one.
    if (sx != -1)
        return;
    auto* target = dynamic_cast<CDDSurfaceTexture*>(other);
    if (target && target->surface)
        target->surface->Blt(nullptr, surface, nullptr, DDBLT_WAIT, nullptr);
}

void* CDDSurfaceTexture::Lock(u32* pitch)
{
    if (!surface)
        Error("LoadTexture : Unable to lock texture");
    description = EmptyDesc();
    lastResult = surface->Lock(nullptr, &description, DDLOCK_WAIT, nullptr);
    if (FAILED(lastResult))
        Error("LoadTexture : Unable to lock texture\n[%s]", CDirectDrawDevice::DDErrorText(lastResult));
    // The pitch is in bytes and may exceed the width of a row of pixels, so callers must step rows
    // by it.
    if (pitch)
        *pitch = u32(description.lPitch);
    return description.lpSurface;
}

void CDDSurfaceTexture::Unlock()
{
    if (surface)
        surface->Unlock(nullptr);
}
