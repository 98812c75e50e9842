/*
 * Builds a memory device context with a DIB section selected into it and copies the caller's
 * pixels in; the destructor frees both.
 */
#include "MainApp/DibSurface.h"

#include <cstring>

CDibSurface::~CDibSurface()
{
    if (memoryDC) {
        // The context goes first, because GDI does not delete a bitmap that is still selected into
        // one.
        DeleteDC(memoryDC);
        DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
    }
}

void CDibSurface::Create(HWND window, u32 width, u32 height, u32 bitsPerPixel, const void* pixels)
{
    HDC dc = ::GetDC(window);
    memoryDC = CreateCompatibleDC(dc);

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = LONG(width);
    info.bmiHeader.biHeight = -LONG(height);   // rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = WORD(bitsPerPixel);
    info.bmiHeader.biCompression = BI_RGB;
    // At 32 bits, 100 x 50 pixels give 4 * 100 * 50 = 20000 bytes.
    info.bmiHeader.biSizeImage = bitsPerPixel / 8 * width * height;

    bitmap = CreateDIBSection(memoryDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    SelectObject(memoryDC, reinterpret_cast<HGDIOBJ>(bitmap));
    // A section the system refused stays empty rather than taking the copy.
    if (bits && pixels)
        std::memcpy(bits, pixels, std::size_t(bitsPerPixel / 8) * width * height);
    ReleaseDC(window, dc);
}
