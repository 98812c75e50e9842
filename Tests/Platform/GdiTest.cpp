/*
 * Drives the GDI calls by their visible effects: pixels in memory sections, return codes and the
 * window system's region lists. The fixture resets the window system before and after a test, and
 * Section hands out a context with its bitmap selected, so tests can write pixels through a plain
 * pointer, blit, and compare. Tests that create windows register a class first. Where a result
 * needs a real SDL window, it is checked only if one exists.
 */
#include "Foundation/Types.h"
#include "Platform/Window/Gdi.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class GdiTest : public testing::Test {
protected:
    void SetUp() override { WindowSystem::ResetForTest(); }
    void TearDown() override
    {
        // Contexts go before the bitmaps selected into them, and the reset comes last, once the
        // handles are no longer needed.
        for (HDC dc : contexts)
            DeleteDC(dc);
        for (HBITMAP b : bitmaps)
            DeleteObject(reinterpret_cast<HGDIOBJ>(b));
        WindowSystem::ResetForTest();
    }

    // A memory context holding a top-down 32-bit section; its pixels in *bits.
    HDC Section(int width, int height, u32** bits)
    {
        BITMAPINFO info{};
        // The negative height asks for top-down rows, so pixel (x, y) is at index y * width + x.
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* pixels = nullptr;
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(bitmap));
        // Recorded for TearDown, so callers must not delete these handles without also removing
        // them from the lists.
        contexts.push_back(dc);
        bitmaps.push_back(bitmap);
        *bits = static_cast<u32*>(pixels);
        return dc;
    }

    std::vector<HDC>     contexts;
    std::vector<HBITMAP> bitmaps;
};

TEST_F(GdiTest, SectionsAreZeroedTopDownRowsInTheDibsByteOrder)
{
    u32* a = nullptr;
    Section(3, 2, &a);
    ASSERT_NE(a, nullptr);
    // 3 x 2 pixels of 32 bits need no row padding, hence six values.
    EXPECT_EQ(std::vector<u32>(a, a + 6), std::vector<u32>(6, 0));
    BITMAPINFO bottomUp{};
    bottomUp.bmiHeader = {sizeof(BITMAPINFOHEADER), 3, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    // Starts non-null, so the null check below proves that the refused bottom-up request clears
    // the pointer.
    void* bits = &bits;
    EXPECT_EQ(CreateDIBSection(nullptr, &bottomUp, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
}

TEST_F(GdiTest, ABlitCopiesTheRectangleAndLeavesOutWhatLiesOutside)
{
    u32 *from = nullptr, *to = nullptr;
    HDC source = Section(4, 4, &from);
    HDC target = Section(4, 4, &to);
    // Gives each pixel its own value, so a copy from the wrong place shows up.
    for (u32 i = 0; i < 16; ++i)
        from[i] = 0x00010203 * (i + 1);
    std::fill(to, to + 16, 0xAAAAAA);
    // The source's 2 x 2 corner at (2, 2) onto (3, -1): only its lower-left pixel lands, at (3, 0).
    EXPECT_TRUE(BitBlt(target, 3, -1, 2, 2, source, 2, 2, SRCCOPY));
    // Index 3 is (3, 0), fed by source (2, 3) at index 14. The row at y = -1 and the column at x =
    // 4 fall outside the target.
    for (u32 i = 0; i < 16; ++i)
        EXPECT_EQ(to[i], i == 3 ? from[3 * 4 + 2] : 0xAAAAAAu) << i;
    EXPECT_FALSE(BitBlt(target, 0, 0, 1, 1, source, 0, 0, 0x00EE0086)) << "only SRCCOPY";
}

TEST_F(GdiTest, ADeletedBitmapLeavesItsContext)
{
    u32* bits = nullptr;
    HDC dc = Section(2, 2, &bits);
    HDC other = CreateCompatibleDC(nullptr);
    contexts.push_back(other);
    EXPECT_TRUE(DeleteObject(reinterpret_cast<HGDIOBJ>(bitmaps.back())));
    // Dropped from the list so that TearDown does not delete the handle a second time.
    bitmaps.pop_back();
    EXPECT_FALSE(BitBlt(other, 0, 0, 1, 1, dc, 0, 0, SRCCOPY)) << "nothing to read from any more";
    HFONT font = CreateFontA(10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
    EXPECT_TRUE(DeleteObject(reinterpret_cast<HGDIOBJ>(font)));
    EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(font)));
}

TEST_F(GdiTest, RegionsUniteTheirRectanglesAndTheWindowTakesThemOver)
{
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    EXPECT_TRUE(WindowSystem::GetRegionRects(region).empty());
    HRGN a = CreateRectRgn(1, 2, 5, 3);
    HRGN b = CreateRectRgn(7, 2, 6, 3);   // given the wrong way round
    // The region is both destination and first operand, so it accumulates: one rectangle is
    // simple, two are complex.
    EXPECT_EQ(CombineRgn(region, region, a, RGN_OR), SIMPLEREGION);
    EXPECT_EQ(CombineRgn(region, region, b, RGN_OR), COMPLEXREGION);
    EXPECT_EQ(CombineRgn(region, region, b, 1), ERROR) << "only RGN_OR";
    // The region must keep its own rectangles, since the operands are gone before it is read.
    DeleteObject(reinterpret_cast<HGDIOBJ>(a));
    DeleteObject(reinterpret_cast<HGDIOBJ>(b));
    const std::vector<RECT> rects = WindowSystem::GetRegionRects(region);
    ASSERT_EQ(rects.size(), 2u);
    // The reversed 7 to 6 comes back ordered, as left 6 and right 7.
    EXPECT_EQ(rects[1].left, 6);
    EXPECT_EQ(rects[1].right, 7);

    WNDCLASSA c{};
    c.lpfnWndProc = DefWindowProcA;
    c.lpszClassName = "RegionTest";
    RegisterClassA(&c);
    HWND w = CreateWindowExA(0, "RegionTest", "", WS_POPUP, 10, 10, 40, 30, nullptr, nullptr, nullptr, nullptr);
    // Success passes ownership of the region to the window, so the test does not delete it
    // afterwards.
    EXPECT_EQ(SetWindowRgn(w, region, TRUE), 1);
    EXPECT_EQ(WindowSystem::GetWindowRegionRects(w).size(), 2u);
    EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(region))) << "the window owns it";
    if (SDL_Window* sdl = WindowSystem::GetSdlWindow(w)) {
        int width = 0, height = 0;
        SDL_GetWindowSize(sdl, &width, &height);
        EXPECT_EQ(width, 40) << "a shaped or undecorated window keeps its size";
    }
    // A null region removes the shape, leaving no rectangles.
    EXPECT_EQ(SetWindowRgn(w, nullptr, TRUE), 1);
    EXPECT_TRUE(WindowSystem::GetWindowRegionRects(w).empty());
}

TEST_F(GdiTest, AWindowsContextShowsWhatIsBlittedIntoIt)
{
    WNDCLASSA c{};
    c.lpfnWndProc = DefWindowProcA;
    c.lpszClassName = "BlitTest";
    RegisterClassA(&c);
    HWND w = CreateWindowExA(0, "BlitTest", "", WS_POPUP, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr);
    if (!WindowSystem::GetSdlWindow(w))
        GTEST_SKIP() << "no video";
    u32 *picture = nullptr, *copy = nullptr;
    HDC source = Section(8, 8, &picture);
    HDC back = Section(8, 8, &copy);
    // Values run from 0x00112233 to 0x00112272, so position errors show and the top byte stays
    // zero.
    for (u32 i = 0; i < 64; ++i)
        picture[i] = 0x00112233 + i;
    HDC dc = GetDC(w);
    EXPECT_TRUE(BitBlt(dc, 0, 0, 8, 8, source, 0, 0, SRCCOPY));
    // Reading back through the same window context shows that the first blit was kept.
    EXPECT_TRUE(BitBlt(back, 0, 0, 8, 8, dc, 0, 0, SRCCOPY));
    EXPECT_EQ(ReleaseDC(w, dc), 1);
    // Only the 24 colour bits are compared; the top byte may differ after the round trip.
    for (u32 i = 0; i < 64; ++i)
        EXPECT_EQ(copy[i] & 0xFFFFFF, picture[i]) << i;
}

TEST_F(GdiTest, TheScreenWithoutAnXServerReadsBlack)
{
    u32* bits = nullptr;
    HDC memory = Section(4, 4, &bits);
    // A nonzero fill, so the zeros expected at the end can only come from the screen read.
    std::fill(bits, bits + 16, 0x123456);
    HDC screen = GetDC(nullptr);
    EXPECT_TRUE(BitBlt(memory, 0, 0, 4, 4, screen, 100, 100, SRCCOPY));
    // Writing to the screen is accepted too, and must leave the memory section unchanged.
    EXPECT_TRUE(BitBlt(screen, 100, 100, 4, 4, memory, 0, 0, SRCCOPY));
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    EXPECT_EQ(std::vector<u32>(bits, bits + 16), std::vector<u32>(16, 0));
}

TEST_F(GdiTest, CaptureBelongsToOneLiveWindow)
{
    WNDCLASSA c{};
    c.lpfnWndProc = DefWindowProcA;
    c.lpszClassName = "CaptureTest";
    RegisterClassA(&c);
    HWND w = CreateWindowExA(0, "CaptureTest", "", WS_POPUP, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr);
    // SetCapture returns the previous holder, which is null after the fixture's reset.
    EXPECT_EQ(SetCapture(w), nullptr);
    EXPECT_EQ(GetCapture(), w);
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(GetCapture(), nullptr);
    // Captured again because the release above cleared it; destroying the window must then drop
    // the capture by itself.
    SetCapture(w);
    DestroyWindow(w);
    EXPECT_EQ(GetCapture(), nullptr);
}

} // namespace
