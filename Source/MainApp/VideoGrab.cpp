/*
 * Copies the locked back buffer into packed rows of blue, green and red bytes, bottom row first.
 * The device's colour masks become shifts once, and the pixel size picks the 16-bit or 32-bit
 * loop. The caller's buffer needs width * height * 3 bytes, as rows get no padding.
 */
#include "MainApp/VideoGrab.h"

#include "Render/RenderDevice.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace {

// One channel of the display format: where its bits sit and how far they
// move to fill the top of a byte (a 5-bit 31 becomes 248).
struct Channel {
    // An empty mask gets shift 0 and loss 8, so its channel reads as 0.
    explicit Channel(u32 mask)
        : shift(mask ? std::countr_zero(mask) : 0), loss(8 - std::popcount(mask)) {}
    u8 Take(u32 pixel) const
    {
        // Higher channels are still in these bits; the cast drops them. Mask 0x07E0 has shift 5
        // and loss 2, so 0xFFFF gives 0x1FFC, cut to 252.
        const u32 bits = pixel >> shift;
        return u8(loss >= 0 ? bits << loss : bits >> -loss);
    }
    int shift;
    int loss;
};

template <typename Pixel>
void ConvertRows(const u8* pixels, std::ptrdiff_t pitch, u32 width, u32 height,
                 const Channel& red, const Channel& green, const Channel& blue, u8* out)
{
    for (u32 r = 0; r < height; ++r) {
        const u8* row = pixels + std::ptrdiff_t(height - 1 - r) * pitch;
        for (u32 x = 0; x < width; ++x) {
            Pixel p;
            std::memcpy(&p, row + size_t(x) * sizeof(Pixel), sizeof(Pixel));
            out[0] = blue.Take(p);
            out[1] = green.Take(p);
            out[2] = red.Take(p);
            out += 3;
        }
    }
}

} // namespace

bool GrabBackBuffer(CRenderDevice* device, u8* bgrRows)
{
    const Channel red(device->redMask), green(device->greenMask), blue(device->blueMask);
    const DisplayMode* mode = device->GetSelectedMode();
    const u32 bitsPerPixel = mode ? mode->bitsPerPixel : device->bitsPerPixel;
    i32 pitch = 0;
    const u8* pixels = static_cast<const u8*>(device->LockBackBuffer(&pitch));
    // Nothing was locked, so there is nothing to unlock, and the output stays untouched.
    if (!pixels)
        return false;
    if (bitsPerPixel == 16)
        ConvertRows<u16>(pixels, pitch, device->width, device->height, red, green, blue, bgrRows);
    else
        ConvertRows<u32>(pixels, pitch, device->width, device->height, red, green, blue, bgrRows);
    device->UnlockBackBuffer();
    return true;
}
