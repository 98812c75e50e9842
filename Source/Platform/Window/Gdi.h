#pragma once
// Device contexts, DIB sections, blits, window regions and mouse capture in
// the Windows shapes the shell uses, over SDL2 surfaces.
//
// A DIB section is an SDL surface of 32-bit pixels in the DIB's own byte order
// (B, G, R, X). A window's device context draws into its SDL window surface
// and shows the blitted rectangle at once. The screen's device context
// (GetDC(NULL)) reads what the X server shows through its root window (black
// without X) and draws into a borderless window on top that covers the
// rectangle drawn to; releasing the context closes that window. A window
// region becomes the window's shape: a shaped SDL window where the video
// driver has them, otherwise a window without decorations; its rectangles are
// kept either way.
#include "Platform/Window/Window.h"

#include <vector>

struct HDC__;     using HDC     = HDC__*;
struct HBITMAP__; using HBITMAP = HBITMAP__*;
struct HRGN__;    using HRGN    = HRGN__*;

struct BITMAPINFOHEADER {
    DWORD         biSize;
    LONG          biWidth;
    LONG          biHeight;          // positive: rows bottom-up
    WORD          biPlanes;
    WORD          biBitCount;
    DWORD         biCompression;
    DWORD         biSizeImage;
    LONG          biXPelsPerMeter;
    LONG          biYPelsPerMeter;
    DWORD         biClrUsed;
    DWORD         biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
    BYTE          rgbBlue, rgbGreen, rgbRed, rgbReserved;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD          bmiColors[1];
};

constexpr DWORD BI_RGB         = 0;
constexpr UINT  DIB_RGB_COLORS = 0;
constexpr DWORD SRCCOPY        = 0x00CC0020;

// CombineRgn modes and results.
constexpr int RGN_OR        = 2;
constexpr int ERROR         = 0;
constexpr int NULLREGION    = 1;
constexpr int SIMPLEREGION  = 2;
constexpr int COMPLEXREGION = 3;

HDC     GetDC(HWND window);                      // null: the screen
int     ReleaseDC(HWND window, HDC dc);
HDC     CreateCompatibleDC(HDC dc);               // a memory context holding no bitmap of its own
BOOL    DeleteDC(HDC dc);
// 32 bits per pixel, BI_RGB only; a negative height gives top-down rows.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);     // bitmaps into memory contexts; the previous one
// Bitmaps, regions and fonts; a bitmap still selected somewhere is taken out first.
BOOL    DeleteObject(HGDIOBJ object);
// SRCCOPY only. Pixels outside either side are left out.
BOOL    BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop);
BOOL    GdiFlush();

HRGN    CreateRectRgn(int left, int top, int right, int bottom);
int     CombineRgn(HRGN destination, HRGN first, HRGN second, int mode);   // RGN_OR only
// The window takes the region over; null removes the shape.
int     SetWindowRgn(HWND window, HRGN region, BOOL redraw);

HWND    SetCapture(HWND window);                  // the window that had the capture
BOOL    ReleaseCapture();
HWND    GetCapture();
HWND    SetActiveWindow(HWND window);             // raises it when it is shown

// Fonts are remembered, not drawn: the dialogs' renderer has one face.
constexpr DWORD OUT_STRING_PRECIS = 1;
constexpr DWORD PROOF_QUALITY     = 2;
HFONT   CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                    DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                    DWORD quality, DWORD pitchAndFamily, LPCSTR face);

// Not of the Windows shape: for tests and the other stand-ins.
namespace WindowSystem {
    std::vector<RECT> GetRegionRects(HRGN region);        // in the order they were combined
    std::vector<RECT> GetWindowRegionRects(HWND window);  // window coordinates; empty without a region
    bool              IsShapedWindow(HWND window);        // the video driver cut the window to its region
}
