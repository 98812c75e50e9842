/*
 * Exercises surfaces of the recording backend: locking, blits with keys, clipping and format
 * conversion, flip chains, loss and restoring, mip chains and reference counts. Each test gets an
 * open DirectDraw object from the fixture, builds small surfaces whose pixels can be worked out by
 * hand, and looks at the result through AsRecording, past the DirectDraw interface. Every surface
 * has to be released before TearDown, because a surface holds a reference to the DirectDraw object
 * whose count is checked there.
 */
#include "DxFixture.h"

#include <cstring>

namespace {

class DxSurfaceTest : public DxTest {
protected:
    void SetUp() override
    {
        // The base resets the backend, so it has to run before the DirectDraw object is opened.
        DxTest::SetUp();
        directDraw = OpenDirectDraw();
    }

    void TearDown() override
    {
        // Released before the base class counts the live objects, or this object would itself be
        // reported as left over.
        EXPECT_EQ(directDraw->Release(), 0u);
        DxTest::TearDown();
    }

    // A system-memory surface of 32-bit pixels given row by row.
    IDirectDrawSurface7* Picture(DWORD width, DWORD height, const std::vector<DWORD>& pixels)
    {
        IDirectDrawSurface7* surface =
            Create(directDraw, Desc(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, width, height, DxFormatX8R8G8B8()));
        CRecordingSurface* recording = AsRecording(surface);
        for (DWORD y = 0; y < height; ++y)
            for (DWORD x = 0; x < width; ++x)
                recording->WritePixel(x, y, pixels[y * width + x]);
        return surface;
    }

    // Returns raw values in the surface's own format, so a 16-bit surface is compared with 16-bit
    // numbers.
    static std::vector<DWORD> Read(IDirectDrawSurface7* surface)
    {
        CRecordingSurface* recording = AsRecording(surface);
        std::vector<DWORD> pixels;
        for (DWORD y = 0; y < recording->Height(); ++y)
            for (DWORD x = 0; x < recording->Width(); ++x)
                pixels.push_back(recording->ReadPixel(x, y));
        return pixels;
    }

    IDirectDraw7* directDraw = nullptr;
};

} // namespace

TEST_F(DxSurfaceTest, LockGivesThePaddedPitchAndTheMemoryInTheSurfaceFormat)
{
    RecordingBackend().Script().pitchPadding = 6;
    IDirectDrawSurface7* surface = Create(directDraw, Desc(DDSCAPS_OFFSCREENPLAIN, 3, 2, DxFormatR5G6B5()));
    DDSURFACEDESC2 locked{};
    locked.dwSize = sizeof(locked);
    ASSERT_EQ(surface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(locked.lPitch, 3 * 2 + 6);
    EXPECT_EQ(locked.ddpfPixelFormat.dwRBitMask, 0xF800u);
    // The second row starts a whole pitch further on, here 12 bytes. Stepping by the 6 bytes of
    // visible pixels would end up in the padding.
    auto row1 = reinterpret_cast<WORD*>(static_cast<BYTE*>(locked.lpSurface) + locked.lPitch);
    row1[2] = 0xF800;
    EXPECT_EQ(surface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
    ASSERT_EQ(surface->Unlock(nullptr), DD_OK);
    EXPECT_EQ(surface->Unlock(nullptr), DDERR_NOTLOCKED);
    EXPECT_EQ(AsRecording(surface)->ReadPixel(2, 1), 0xF800u);
    // Unpacking widens the five full red bits to 0xFF and gives a format without alpha an opaque
    // alpha.
    EXPECT_EQ(DxUnpackArgb(DxFormatR5G6B5(), 0xF800), 0xFFFF0000u);

    // A rectangle lock points into the same rows; writes through a read-only lock are lost.
    RECT rect = {1, 1, 3, 2};
    ASSERT_EQ(surface->Lock(&rect, &locked, DDLOCK_WAIT | DDLOCK_READONLY, nullptr), DD_OK);
    // The pointer of a rectangle lock stands at the rectangle's corner (1, 1), so two bytes
    // further is pixel (2, 1), written above.
    EXPECT_EQ(*reinterpret_cast<WORD*>(static_cast<BYTE*>(locked.lpSurface) + 2), 0xF800u);
    *static_cast<WORD*>(locked.lpSurface) = 0x1234;
    ASSERT_EQ(surface->Unlock(nullptr), DD_OK);
    EXPECT_EQ(AsRecording(surface)->ReadPixel(1, 1), 0u);

    // The dwSize of 0 is what gets this description refused.
    DDSURFACEDESC2 unsized{};
    EXPECT_EQ(surface->Lock(nullptr, &unsized, DDLOCK_WAIT, nullptr), DDERR_INVALIDPARAMS);
    // The right edge of 4 lies past the surface's width of 3.
    RECT outside = {2, 0, 4, 1};
    EXPECT_EQ(surface->Lock(&outside, &locked, DDLOCK_WAIT, nullptr), DDERR_INVALIDRECT);
    surface->Release();
}

TEST_F(DxSurfaceTest, KeyedStretchedBlitSkipsKeyPixelsAndIsClippedByTheClipList)
{
    // Black and red above, green and black below. With black as the key, only the red and green
    // pixels are drawn.
    IDirectDrawSurface7* glyph = Picture(2, 2, {0x000000, 0xFF0000, 0x00FF00, 0x000000});
    DDCOLORKEY black = {0, 0};
    ASSERT_EQ(glyph->SetColorKey(DDCKEY_SRCBLT, &black), DD_OK);
    IDirectDrawSurface7* back = Picture(4, 4, std::vector<DWORD>(16, 0x0000FF));

    // Stretched 2x2 -> 4x4 at the origin: each source pixel covers 2x2 destination pixels.
    RECT whole = {0, 0, 4, 4};
    ASSERT_EQ(back->Blt(&whole, glyph, nullptr, DDBLT_WAIT | DDBLT_KEYSRC, nullptr), DD_OK);
    const DWORD B = 0x0000FF, R = 0xFF0000, G = 0x00FF00;
    // The two black source pixels leave the top-left and bottom-right blocks blue, as they were.
    EXPECT_EQ(Read(back), (std::vector<DWORD>{B, B, R, R, B, B, R, R, G, G, B, B, G, G, B, B}));

    // Without a clipper a rectangle past the edge is refused; with one it is cut.
    RECT pastEdge = {3, 3, 5, 5};
    EXPECT_EQ(back->Blt(&pastEdge, glyph, nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
    IDirectDrawClipper* clipper = nullptr;
    ASSERT_EQ(directDraw->CreateClipper(0, &clipper, nullptr), DD_OK);
    // The rectangles of a region follow its header in memory, so the buffer has room for the
    // header and one RECT, aligned for the cast to RGNDATA.
    alignas(RGNDATA) char buffer[sizeof(RGNDATAHEADER) + sizeof(RECT)];
    auto region = reinterpret_cast<RGNDATA*>(buffer);
    region->rdh = {sizeof(RGNDATAHEADER), RDH_RECTANGLES, 1, sizeof(RECT), {0, 0, 4, 4}};
    const RECT clip = {0, 0, 4, 4};
    std::memcpy(region->Buffer, &clip, sizeof(clip));
    ASSERT_EQ(clipper->SetClipList(region, 0), DD_OK);
    ASSERT_EQ(back->SetClipper(clipper), DD_OK);
    EXPECT_EQ(clipper->Release(), 1u);          // the surface holds it
    ASSERT_EQ(back->Blt(&pastEdge, glyph, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(AsRecording(back)->ReadPixel(3, 3), 0u);   // the glyph's black top-left, unkeyed
    // Pixel (2, 2) lies outside the destination rectangle and keeps the blue left by the first
    // blit.
    EXPECT_EQ(AsRecording(back)->ReadPixel(2, 2), B);

    // A keyed blit from a surface without a key is an error.
    IDirectDrawSurface7* plain = Picture(1, 1, {0});
    EXPECT_EQ(back->Blt(nullptr, plain, nullptr, DDBLT_KEYSRC, nullptr), DDERR_NOCOLORKEY);
    plain->Release();
    glyph->Release();
    back->Release();
}

// A key compares the format's colour bits (and alpha where it has alpha), not its unused bits.
TEST_F(DxSurfaceTest, AColourKeyComparesOnlyTheBitsOfTheFormatsMasks)
{
    DDCOLORKEY black = {0, 0};
    // In a keyed case the source pixel matches the key and is skipped, so the destination keeps
    // its colour.
    struct Case { const char* what; DDPIXELFORMAT format; DWORD value; bool keyed; };
    const Case cases[] = {
        {"X8R8G8B8, unused byte set", DxFormatX8R8G8B8(), 0xFF000000, true},
        {"X8R8G8B8, a colour", DxFormatX8R8G8B8(), 0xFF000001, false},
        {"X1R5G5B5, unused bit set", DxFormatX1R5G5B5(), 0x8000, true},
        {"A8R8G8B8, opaque black", DxFormatA8R8G8B8(), 0xFF000000, false},
    };
    for (const Case& c : cases) {
        IDirectDrawSurface7* source = Create(directDraw, Desc(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, 1, 1, c.format));
        AsRecording(source)->WritePixel(0, 0, c.value);
        ASSERT_EQ(source->SetColorKey(DDCKEY_SRCBLT, &black), DD_OK);
        IDirectDrawSurface7* dest = Picture(1, 1, {0x123456});
        ASSERT_EQ(dest->Blt(nullptr, source, nullptr, DDBLT_WAIT | DDBLT_KEYSRC, nullptr), DD_OK);
        // The destination starts with a colour none of the sources can produce, so finding it
        // again means that nothing was copied.
        EXPECT_EQ(AsRecording(dest)->ReadPixel(0, 0) == 0x123456, c.keyed) << c.what;
        dest->Release();
        source->Release();
    }
}

TEST_F(DxSurfaceTest, ColourFillAndCopyConvertBetweenFormats)
{
    IDirectDrawSurface7* wide = Picture(2, 1, {0x00FF8000, 0x000000FF});
    IDirectDrawSurface7* narrow = Create(directDraw, Desc(DDSCAPS_OFFSCREENPLAIN, 2, 1, DxFormatR5G6B5()));
    ASSERT_EQ(narrow->Blt(nullptr, wide, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    // For 0xFF8000, red 0xFF becomes 31 (0xF800) and green 0x80 becomes 32 (0x0400), together
    // 0xFC00. Blue 0xFF becomes 31, or 0x001F.
    EXPECT_EQ(Read(narrow), (std::vector<DWORD>{0xFC00, 0x001F}));

    DDBLTFX fx{};
    fx.dwSize = sizeof(fx);
    fx.dwFillColor = 0xFFFF7F00;                // only the surface's 16 bits count
    ASSERT_EQ(narrow->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_ASYNC, &fx), DD_OK);
    EXPECT_EQ(Read(narrow), (std::vector<DWORD>{0x7F00, 0x7F00}));
    fx.dwSize = 0;
    EXPECT_EQ(narrow->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_INVALIDPARAMS);
    wide->Release();
    narrow->Release();
}

TEST_F(DxSurfaceTest, FullScreenFlipChainFlipsAndLostSurfacesRefuseUntilRestored)
{
    EXPECT_EQ(directDraw->SetCooperativeLevel(Window(), DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE | DDSCL_ALLOWREBOOT), DD_OK);
    ASSERT_EQ(directDraw->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
    EXPECT_EQ(directDraw->SetDisplayMode(641, 480, 16, 0, 0), DDERR_INVALIDMODE);
    // Neither size nor format is given; the chain takes both from the display mode set above, as
    // checked below.
    DDSURFACEDESC2 desc = Desc(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY | DDSCAPS_3DDEVICE);
    desc.dwFlags |= DDSD_BACKBUFFERCOUNT;
    desc.dwBackBufferCount = 1;
    IDirectDrawSurface7* front = Create(directDraw, desc);
    IDirectDrawSurface7* second = nullptr;
    EXPECT_EQ(directDraw->CreateSurface(&desc, &second, nullptr), DDERR_PRIMARYSURFACEALREADYEXISTS);

    DDSCAPS2 caps = {DDSCAPS_BACKBUFFER | DDSCAPS_3DDEVICE, 0, 0, 0};
    IDirectDrawSurface7* back = nullptr;
    ASSERT_EQ(front->GetAttachedSurface(&caps, &back), DD_OK);
    // One reference belongs to the chain and one was added for the caller by GetAttachedSurface.
    EXPECT_EQ(AsRecording(back)->GetRefCount(), 2u);
    CRecordingSurface* frontRecord = AsRecording(front);
    EXPECT_EQ(frontRecord->Width(), 640u);
    EXPECT_EQ(frontRecord->Format().dwRGBBitCount, 16u);

    AsRecording(back)->WritePixel(5, 5, 0xABCD);
    ASSERT_EQ(front->Flip(nullptr, DDFLIP_NOVSYNC), DD_OK);
    // A flip exchanges the contents while the interface pointers keep their roles: front now shows
    // what was written to back, and back holds the front's former zero.
    EXPECT_EQ(frontRecord->ReadPixel(5, 5), 0xABCDu);
    EXPECT_EQ(AsRecording(back)->ReadPixel(5, 5), 0u);
    EXPECT_EQ(back->Flip(nullptr, 0), DDERR_NOTFLIPPABLE);
    // Argument 0 is the target override and argument 1 the flags; the refused call on back comes
    // later in the record.
    EXPECT_EQ(RecordingBackend().CallsOf("Flip")[0].args[1], DDFLIP_NOVSYNC);

    RecordingBackend().LoseSurfaces();
    EXPECT_EQ(front->Flip(nullptr, 0), DDERR_SURFACELOST);
    EXPECT_EQ(back->IsLost(), DDERR_SURFACELOST);
    DDSURFACEDESC2 locked{};
    locked.dwSize = sizeof(locked);
    EXPECT_EQ(back->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
    // Both surfaces are restored before the chain is flipped again.
    EXPECT_EQ(back->Restore(), DD_OK);
    EXPECT_EQ(front->Restore(), DD_OK);
    EXPECT_EQ(front->Flip(nullptr, 0), DD_OK);

    EXPECT_EQ(back->Release(), 1u);
    EXPECT_EQ(front->Release(), 0u);           // takes the chain with it
    EXPECT_EQ(RecordingBackend().LiveSurfaceCount(), 0u);
}

TEST_F(DxSurfaceTest, MipChainZBufferAttachmentAndReferenceCounts)
{
    DDSURFACEDESC2 desc = Desc(DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX, 8, 4, DxFormatA4R4G4B4());
    desc.dwFlags |= DDSD_MIPMAPCOUNT;
    // The count includes the top level, so the chain is 8x4, 4x2 and 2x1, and the walk below finds
    // the widths 4 and 2.
    desc.dwMipMapCount = 3;
    IDirectDrawSurface7* top = Create(directDraw, desc);
    DDSCAPS2 mipCaps = {DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, 0, 0, 0};
    IDirectDrawSurface7* level = top;
    std::vector<DWORD> widths;
    for (;;) {
        IDirectDrawSurface7* next = nullptr;
        // The last level has nothing attached that matches, which ends the walk.
        if (level->GetAttachedSurface(&mipCaps, &next) != DD_OK)
            break;
        widths.push_back(AsRecording(next)->Width());
        EXPECT_EQ(next->Release(), 1u);         // its chain keeps it
        // The pointer stays valid after its release because the chain is held through top, which
        // is released only after the loop.
        level = next;
    }
    EXPECT_EQ(widths, (std::vector<DWORD>{4, 2}));
    EXPECT_EQ(top->Release(), 0u);

    desc.dwWidth = desc.dwHeight = 2;          // a 2x2 picture has only two levels
    IDirectDrawSurface7* tooDeep = nullptr;
    EXPECT_EQ(directDraw->CreateSurface(&desc, &tooDeep, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(tooDeep, nullptr);

    // Surfaces keep their DirectDraw object; attachments keep the z-buffer.
    const DWORD directDrawCount = AsRecording(directDraw)->GetRefCount();
    IDirectDrawSurface7* target = Create(directDraw, Desc(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, 4, 4));
    EXPECT_EQ(AsRecording(directDraw)->GetRefCount(), directDrawCount + 1);
    IDirectDrawSurface7* zBuffer =
        Create(directDraw, Desc(DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY, 4, 4, DxZBufferFormat(16, 0xFFFF)));
    IDirectDrawSurface7* smallZ =
        Create(directDraw, Desc(DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY, 2, 2, DxZBufferFormat(16, 0xFFFF)));
    // The 2x2 z-buffer does not fit the 4x4 target and is refused, so it keeps only its creator's
    // reference.
    EXPECT_EQ(target->AddAttachedSurface(smallZ), DDERR_CANNOTATTACHSURFACE);
    ASSERT_EQ(target->AddAttachedSurface(zBuffer), DD_OK);
    EXPECT_EQ(target->AddAttachedSurface(zBuffer), DDERR_SURFACEALREADYATTACHED);
    // The target holds the remaining reference, so the pointer can still be compared with the one
    // found below.
    EXPECT_EQ(zBuffer->Release(), 1u);
    DDSCAPS2 zCaps = {DDSCAPS_ZBUFFER, 0, 0, 0};
    IDirectDrawSurface7* found = nullptr;
    ASSERT_EQ(target->GetAttachedSurface(&zCaps, &found), DD_OK);
    EXPECT_EQ(found, zBuffer);
    EXPECT_EQ(found->Release(), 1u);
    EXPECT_EQ(smallZ->Release(), 0u);
    // Releasing the target also lets go of its z-buffer, which is why the DirectDraw count is back
    // at its starting value.
    EXPECT_EQ(target->Release(), 0u);
    EXPECT_EQ(AsRecording(directDraw)->GetRefCount(), directDrawCount);

    EXPECT_EQ(directDraw->CreateSurface(nullptr, &found, nullptr), DDERR_INVALIDPARAMS);
    DDSURFACEDESC2 zWithoutFormat = Desc(DDSCAPS_ZBUFFER, 4, 4);
    EXPECT_EQ(directDraw->CreateSurface(&zWithoutFormat, &found, nullptr), DDERR_INVALIDPIXELFORMAT);
}

TEST_F(DxSurfaceTest, WindowPrimaryHasTheDesktopFormat)
{
    // The fixture has already opened DirectDraw, so these values have to be picked up after that,
    // when the primary surface is made.
    RecordingBackend().Script().desktop = {800, 600, 16};
    RecordingBackend().Script().format16 = DxFormatX1R5G5B5();
    IDirectDrawSurface7* primary = Create(directDraw, Desc(DDSCAPS_PRIMARYSURFACE));
    DDPIXELFORMAT format{};
    format.dwSize = sizeof(format);
    ASSERT_EQ(primary->GetPixelFormat(&format), DD_OK);
    EXPECT_EQ(format.dwRGBBitCount, 16u);
    // The 16-bit desktop uses the scripted X1R5G5B5 layout, where red is 0x7C00 and not the 0xF800
    // of R5G6B5.
    EXPECT_EQ(format.dwRBitMask, 0x7C00u);
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof(desc);
    ASSERT_EQ(primary->GetSurfaceDesc(&desc), DD_OK);
    EXPECT_EQ(desc.dwWidth, 800u);
    EXPECT_EQ(desc.dwHeight, 600u);
    primary->Release();
}
