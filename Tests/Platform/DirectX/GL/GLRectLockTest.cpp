// Locks of a rectangle of a render target on the OpenGL backend: only that
// part is read back and written back, and the rest of the picture drawn on
// the GL side stays as it was.
#include "Platform/DirectX/GL/GLFixture.h"

#include <cstring>

namespace {

struct TargetCase {
    const char*   name;
    bool          backBuffer;   // the fixture's own 32-bit back buffer; else a new target of the format
    DDPIXELFORMAT format;
};

void PrintTo(const TargetCase& test, std::ostream* out)
{
    *out << test.name;
}

struct Spot {
    LONG  x, y;
    DWORD argb;
};

class GLRectLockTest : public GLTest, public ::testing::WithParamInterface<TargetCase> {
protected:
    IDirectDrawSurface7* Target()
    {
        if (GetParam().backBuffer)
            return back;
        IDirectDrawSurface7* target =
            Keep(CreateSurface(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY, Size, Size,
                               GetParam().format));
        EXPECT_EQ(device->SetRenderTarget(target, 0), D3D_OK);
        return target;
    }
    DWORD Raw(DWORD argb) const { return DxPackArgb(GetParam().format, argb) & ColourBits(); }
    DWORD ColourBits() const
    {
        const DDPIXELFORMAT& format = GetParam().format;
        return format.dwRBitMask | format.dwGBitMask | format.dwBBitMask;
    }
    // Pixel (x, y) of the surface through a lock whose memory starts at rect's top left.
    DWORD Locked(const DDSURFACEDESC2& desc, const RECT& rect, LONG x, LONG y) const
    {
        const DWORD bytes = desc.ddpfPixelFormat.dwRGBBitCount / 8;
        DWORD value = 0;
        std::memcpy(&value, static_cast<const BYTE*>(desc.lpSurface) + (y - rect.top) * desc.lPitch +
                                (x - rect.left) * bytes, bytes);
        return value & ColourBits();
    }
    void ExpectWhole(IDirectDrawSurface7* target, std::initializer_list<Spot> spots) const
    {
        for (const Spot& spot : spots)
            EXPECT_EQ(Pixel(target, DWORD(spot.x), DWORD(spot.y)) & ColourBits(), Raw(spot.argb))
                << spot.x << ", " << spot.y;
    }
};

constexpr DWORD Red = 0xFFFF0000, Green = 0xFF00FF00, Blue = 0xFF0000FF, White = 0xFFFFFFFF;

TEST_P(GLRectLockTest, ARectLockReadsItsPartAndWritesOnlyThatPartBack)
{
    IDirectDrawSurface7* target = Target();
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, Red, 1.0f, 0), D3D_OK);
    DrawQuad(-1, 0, 0, 1, 0.5f, Green);         // the top-left quarter: rows and columns 0..31
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof(desc);

    // Read across the quarter's corner: the top row of the rect is the picture's upper one.
    RECT across = {26, 24, 34, 34};
    ASSERT_EQ(target->Lock(&across, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr), DD_OK);
    for (const Spot& spot : {Spot{26, 24, Green}, Spot{31, 31, Green}, Spot{32, 31, Red}, Spot{31, 32, Red},
                             Spot{33, 33, Red}, Spot{33, 24, Red}, Spot{26, 33, Red}})
        EXPECT_EQ(Locked(desc, across, spot.x, spot.y), Raw(spot.argb)) << spot.x << ", " << spot.y;
    std::memset(desc.lpSurface, 0xFF, 2);      // lost with the read-only lock
    ASSERT_EQ(target->Unlock(&across), DD_OK);

    // A writing lock of a rect straddling the quarter's right edge; the last column too.
    RECT strip = {30, 2, 34, 4};
    RECT corner = {Size - 1, Size - 1, Size, Size};
    const DWORD blue = DxPackArgb(GetParam().format, Blue);
    for (RECT* rect : {&strip, &corner}) {
        ASSERT_EQ(target->Lock(rect, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        const DWORD bytes = desc.ddpfPixelFormat.dwRGBBitCount / 8;
        for (LONG y = rect->top; y < rect->bottom; ++y)
            for (LONG x = rect->left; x < rect->right; ++x)
                std::memcpy(static_cast<BYTE*>(desc.lpSurface) + (y - rect->top) * desc.lPitch +
                                (x - rect->left) * bytes, &blue, bytes);
        ASSERT_EQ(target->Unlock(rect), DD_OK);
    }

    // Drawing goes on after the writes; a whole lock then sees all of it.
    DrawQuad(-1, -1, 0, 0, 0.5f, White);         // the bottom-left quarter
    ExpectWhole(target, {{28, 28, Green}, {32, 31, Red}, {30, 2, Blue}, {33, 3, Blue}, {29, 2, Green},
                         {34, 2, Red}, {31, 4, Green}, {30, 1, Green}, {10, 10, Green}, {50, 10, Red},
                         {10, 50, White}, {50, 50, Red}, {Size - 1, Size - 1, Blue}, {Size - 2, Size - 1, Red},
                         {Size - 1, Size - 2, Red}});
}

TEST_P(GLRectLockTest, ARectWrittenWhileTheWholeMemoryIsCurrentKeepsBoth)
{
    IDirectDrawSurface7* target = Target();
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, Red, 1.0f, 0), D3D_OK);
    DrawQuad(-1, 0, 0, 1, 0.5f, Green);
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof(desc);
    ASSERT_EQ(target->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);      // reads it all back
    ASSERT_EQ(target->Unlock(nullptr), DD_OK);
    RECT pixel = {40, 5, 41, 6};
    ASSERT_EQ(target->Lock(&pixel, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(Locked(desc, pixel, 40, 5), Raw(Red));
    const DWORD blue = DxPackArgb(GetParam().format, Blue);
    std::memcpy(desc.lpSurface, &blue, desc.ddpfPixelFormat.dwRGBBitCount / 8);
    ASSERT_EQ(target->Unlock(&pixel), DD_OK);
    ExpectWhole(target, {{40, 5, Blue}, {41, 5, Red}, {10, 10, Green}});
    DrawQuad(0, -1, 1, 0, 0.5f, White);
    ExpectWhole(target, {{40, 5, Blue}, {39, 5, Red}, {10, 10, Green}, {50, 50, White}});
}

INSTANTIATE_TEST_SUITE_P(Formats, GLRectLockTest,
                         ::testing::Values(TargetCase{"BackBuffer", true, DxFormatX8R8G8B8()},
                                           TargetCase{"R5G6B5", false, DxFormatR5G6B5()},
                                           TargetCase{"X1R5G5B5", false, DxFormatX1R5G5B5()}),
                         [](const ::testing::TestParamInfo<TargetCase>& info) { return info.param.name; });

} // namespace
