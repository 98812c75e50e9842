/*
 * Fades a picture in and out over a copy of the screen, drawing straight to the screen's device
 * context. The picture is decoded first, then the area beneath it is captured into a DIB section
 * and copied. Each frame is blended from that copy and not from the frame before, so errors don't
 * add up. Three timed phases follow one another, and the captured pixels are drawn back at the
 * end.
 */
#include "MainApp/Splash.h"

#include "Foundation/PixelConvert.h"
#include "Foundation/PngLoader.h"
#include "Platform/Window/Gdi.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr f64 FadeInSlope = 211.66666;     // weight per second
constexpr f64 FadeOutSlope = 213.33333;
constexpr f64 WeightOffset = 1.0;
constexpr f64 PhaseLength = 1.2;           // seconds
constexpr f64 FullWeight = 255.0;
constexpr f64 LeastFadeOutWeight = 2.0;
constexpr u32 KeyColor = 0xFF00FF;         // the same in R, G, B and in B, G, R order

void BlendPicture(u8* dib, const u8* screen, const u8* picture, u32 width, u32 height, u32 weight)
{
    const std::size_t row = std::size_t(width) * 4;
    for (u32 y = 0; y < height; ++y)
        BlendSplashRow(dib + y * row, screen + y * row, picture + y * row, width, weight);
}

} // namespace

u32 SplashFadeInWeight(f64 elapsed)
{
    // The weight starts at 1 and is 106 after 0.5 seconds. The cap matters because the last pass
    // runs past the phase length, and a weight above 255 would make 255 - weight wrap around in
    // the blend.
    return u32(std::min(elapsed * FadeInSlope + WeightOffset, FullWeight));
}

u32 SplashFadeOutWeight(f64 elapsed)
{
    // The weight starts at 254 and is 147 after 0.5 seconds. The lower limit keeps the late,
    // negative results from being converted to unsigned.
    return u32(std::max(FullWeight - (elapsed * FadeOutSlope + WeightOffset), LeastFadeOutWeight));
}

void BlendSplashRow(u8* dib, const u8* screen, const u8* picture, u32 count, u32 weight)
{
    for (u32 i = 0; i < count; ++i, dib += 4, screen += 4, picture += 4) {
        u32 value;
        std::memcpy(&value, picture, 4);
        // All four bytes are compared, so a magenta pixel matches only while its fourth byte is 0.
        if (value == KeyColor) {
            std::memcpy(dib, screen, 4);
            continue;
        }
        // The weights add up to 255 but the shift divides by 256, so results come out slightly
        // darker: screen 200 and picture 100 at weight 128 give 38200 >> 8 = 149.
        for (int b = 0; b < 3; ++b)
            dib[b] = u8((u32(screen[b]) * (255 - weight) + u32(picture[b]) * weight) >> 8);
    }
}

POINT SplashPosition(int screenWidth, int screenHeight, u32 width, u32 height)
{
    return {screenWidth / 2 - int(width) / 2, screenHeight / 2 - int(height) / 2};
}

void CSplash::Run()
{
    CPngLoader png;
    png.PngLoad("startup_fade.png", &width, &height);
    const u32 count = width * height;
    const std::size_t bytes = std::size_t(count) * 4;
    // Decoded before the screen is touched, so a bad picture leaves nothing behind.
    CPixelBuffer decoded(std::size_t(count) * 3);
    png.PngLoad("startup_fade.png", decoded.Get());
    ConvertRgb24To32(decoded.Slot(), count, 0);   // R, G, B, 0 in memory
    const std::vector<u8> picture(decoded.Get(), decoded.Get() + bytes);

    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = LONG(width);
    // A negative height puts the top row first in memory, the row order of the decoded picture.
    info.bmiHeader.biHeight = -LONG(height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ oldBitmap = SelectObject(memory, reinterpret_cast<HGDIOBJ>(dib));
    const POINT at = SplashPosition(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), width, height);
    const int w = int(width), h = int(height);

    // A picture too large for a DIB section shows nothing.
    if (bits) {
        u8* const target = static_cast<u8*>(bits);
        BitBlt(memory, 0, 0, w, h, screen, at.x, at.y, SRCCOPY);
        // GDI may batch its calls; the copy has to be finished before the bits are read directly.
        GdiFlush();
        const std::vector<u8> blendCopy(target, target + bytes);
        const std::vector<u8> restoreCopy(target, target + bytes);

        auto show = [&](u32 weight) {
            BlendPicture(target, blendCopy.data(), picture.data(), width, height, weight);
            GdiFlush();
            BitBlt(screen, at.x, at.y, w, h, memory, 0, 0, SRCCOPY);
        };
        f64 start = GetTime(), elapsed = 0;
        // Testing after drawing guarantees a last frame at or beyond 1.2 seconds, which here has
        // the full weight of 255.
        do {
            elapsed = GetTime() - start;
            show(SplashFadeInWeight(elapsed));
        } while (elapsed < PhaseLength);
        start = GetTime();
        do {
            elapsed = GetTime() - start;
            show(u32(FullWeight));
        } while (elapsed <= PhaseLength);
        start = GetTime();
        do {
            elapsed = GetTime() - start;
            show(SplashFadeOutWeight(elapsed));
            GdiFlush();
        } while (elapsed < PhaseLength);

        GdiFlush();
        std::memcpy(target, restoreCopy.data(), bytes);
        GdiFlush();
        BitBlt(screen, at.x, at.y, w, h, memory, 0, 0, SRCCOPY);
        GdiFlush();
    }

    // The bitmap must be out of the device context before it is deleted.
    SelectObject(memory, oldBitmap);
    DeleteObject(reinterpret_cast<HGDIOBJ>(dib));
    ReleaseDC(nullptr, screen);
    DeleteDC(memory);
}
