/*
 * Copies a rectangle of the X root window into a caller's 32-bit buffer. The buffer is blacked
 * first, then the rectangle is clipped to the screen, fetched as one X image and converted pixel
 * by pixel through the visual's colour masks. The X connection is opened and closed within each
 * call, so no state is kept between calls.
 */
#include "Platform/Window/ScreenCapture.h"
#include "Platform/Window/WindowObject.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// A mask of 0xFF00 gives 8; an empty mask gives 0 and does not loop.
int LowestBit(unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// One colour channel of an X pixel, scaled to 8 bits.
std::uint8_t Channel(unsigned long pixel, unsigned long mask)
{
    if (!mask)
        return 0;
    const unsigned long value = (pixel & mask) >> LowestBit(mask);
    // The channel's largest value. With mask 0xF800 it is 31, so 31 becomes 255 and 16 becomes
    // 131.
    const unsigned long top = mask >> LowestBit(mask);
    return std::uint8_t(value * 255 / top);
}

bool OnX11()
{
    if (!StartVideo())
        return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "x11") == 0;
}

} // namespace

void ReadScreen(int x, int y, int width, int height, std::uint8_t* pixels, int pitch)
{
    // Comes first so that each early return below leaves black.
    for (int row = 0; row < height; ++row)
        std::memset(pixels + std::ptrdiff_t(row) * pitch, 0, std::size_t(width) * 4);
    if (!OnX11())
        return;
    // A connection of our own: SDL's is not ours to use.
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    const int screen = DefaultScreen(display);
    // XGetImage fails for a rectangle that leaves the screen, so it is clipped. With x = -10 and
    // width 100, columns 0 to 89 are read and written from buffer column 10 on.
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = std::min(x + width, DisplayWidth(display, screen));
    const int bottom = std::min(y + height, DisplayHeight(display, screen));
    if (right > left && bottom > top) {
        XImage* image = XGetImage(display, RootWindow(display, screen), left, top, unsigned(right - left),
                                  unsigned(bottom - top), AllPlanes, ZPixmap);
        if (image) {
            const Visual* visual = DefaultVisual(display, screen);
            for (int sy = top; sy < bottom; ++sy) {
                std::uint8_t* out = pixels + std::ptrdiff_t(sy - y) * pitch + std::ptrdiff_t(left - x) * 4;
                for (int sx = left; sx < right; ++sx, out += 4) {
                    const unsigned long p = XGetPixel(image, sx - left, sy - top);
                    out[0] = Channel(p, visual->blue_mask);
                    out[1] = Channel(p, visual->green_mask);
                    out[2] = Channel(p, visual->red_mask);
                    out[3] = 0;
                }
            }
            XDestroyImage(image);
        }
    }
    XCloseDisplay(display);
}
