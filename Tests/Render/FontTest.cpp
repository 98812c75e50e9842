/*
 * Checks bitmap fonts cut from PNG pictures, and the surface textures that load and copy such
 * pictures, on a test device that records its calls. WriteFont and WidthOf fix where each glyph
 * lies, so the tests can work out the expected positions themselves. They then compare the glyph
 * table, the recorded blits or the pixels that arrive. A picture has to be written before the font
 * or texture that loads it is opened.
 */
#include "Render/DDSurfaceTexture.h"
#include "Render/Font.h"
#include "Support/D3DTestDevice.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr u32 RED = 0xFF0000, WHITE = 0xFFFFFF, BLACK = 0x000000;
constexpr u32 H = 4;    // glyph height of the fonts written here

// Neighbouring glyphs differ in width, so a glyph table shifted by one shows up as wrong widths.
u32 WidthOf(u32 glyph) { return 5 + glyph % 3; }   // '!' 5, '"' 6, '#' 7

// A font picture: per line, its number of glyphs; glyphs are checkered white
// and black, each run closed by a red pixel, each line followed by a red row.
void WriteFont(CD3DTestDevice& test, const std::string& name, const std::vector<u32>& lines, bool redCorner = false)
{
    std::vector<std::vector<u32>> separators(lines.size());
    u32 width = 1, glyph = 0;
    for (size_t k = 0; k < lines.size(); ++k) {
        u32 x = 0;
        for (u32 i = 0; i < lines[k]; ++i, ++glyph) {
            x += WidthOf(glyph);
            // x is now the column just past the glyph, where its separator goes; the increment
            // starts the next glyph behind it. Glyph 0 fills columns 0 to 4, its separator is
            // column 5 and glyph 1 starts at 6.
            separators[k].push_back(x++);
        }
        width = std::max(width, x + 3);   // a black tail without a closing separator ends the line
    }
    test.WritePng(name, width, u32(lines.size()) * (H + 1), [&](u32 x, u32 y) {
        const u32 line = y / (H + 1), row = y % (H + 1);
        if (row == H || (redCorner && x == 0 && y == 0))
            return RED;
        // Separators are red in the top row of a line alone; the rows below keep the checkered
        // pattern in those columns.
        if (row == 0)
            for (u32 s : separators[line])
                if (s == x)
                    return RED;
        return (x + y) % 2 ? BLACK : WHITE;
    });
}

// 5 x 16 + 14 = 94 glyphs, one for each character from '!' to '~'.
const std::vector<u32> GOOD = {16, 16, 16, 16, 16, 14};

class FontTest : public ::testing::Test {
protected:
    std::unique_ptr<CFont> Open(const std::string& name)
    {
        return std::make_unique<CFont>(&test.Device(), name);
    }

    std::vector<RECT> BlitDestinations()
    {
        std::vector<RECT> rects;
        for (const DxCall& call : test.Backend().CallsOf("IDirectDrawSurface7::Blt"))
            rects.push_back(call.DataAs<RECT>(0));
        return rects;
    }

    // As a fixture member it outlives the fonts local to a test body, which are handed a pointer
    // to its device.
    CD3DTestDevice test;
};

// One picture and the exact text that opening it must give; when error is not empty, the glyph
// checks are skipped.
struct FontCase {
    const char* what;
    std::vector<u32> lines;
    bool redCorner;
    const char* error;
};

class FontPictureTest : public FontTest, public ::testing::WithParamInterface<FontCase> {};

TEST_P(FontPictureTest, GlyphsAreCutFromTheRedSeparators)
{
    const FontCase& c = GetParam();
    WriteFont(test, "f.png", c.lines, c.redCorner);
    std::unique_ptr<CFont> font;
    // Counted before opening, so that a font failing halfway must bring the number back to this.
    const u32 surfaces = test.Backend().LiveSurfaceCount();
    // The picture was written as plain f.png: loading has to find it despite the directory, while
    // the messages repeat the path as given.
    EXPECT_EQ(ErrorText([&] { font = Open("fonts\\f.png"); }), c.error);
    if (*c.error) {
        EXPECT_EQ(test.Backend().LiveSurfaceCount(), surfaces) << "the failed font gave its surface back";
        return;
    }
    EXPECT_EQ(font->GetGlyphHeight(), H);
    u32 x = 0;
    // Each glyph starts one separator past the end of the one before: 0, then 6, then 13.
    for (u32 i = 0; i < 16; ++i) {
        EXPECT_EQ(font->GetGlyph(i).x, x);
        EXPECT_EQ(font->GetGlyph(i).width, WidthOf(i));
        x += WidthOf(i) + 1;
    }
    EXPECT_EQ(font->GetGlyph(16).x, 0u);
    EXPECT_EQ(font->GetGlyph(16).y, H + 1);
    // Glyph 93 is the last one and sits on the last line: y is 25 with six lines and 5 with two.
    EXPECT_EQ(font->GetGlyph(93).y, u32(c.lines.size() - 1) * (H + 1));
    EXPECT_EQ(font->GetGlyph(93).width, WidthOf(93));
    EXPECT_EQ(font->GetGlyph(93).height, H);
}

// Character numbers in the errors count from 0. A first line of 15 glyphs lacks number 15, and
// five lines of 16 end before number 80. The red corner puts the row separator at row 0, which
// leaves no glyph height.
INSTANTIATE_TEST_SUITE_P(Table, FontPictureTest, ::testing::Values(
    FontCase{"SixLinesOfSixteen", GOOD, false, ""},
    FontCase{"TheLastLineMayHoldAll", {16, 78}, false, ""},
    FontCase{"FifteenThenAnEnd", {15, 16, 16, 16, 16, 16}, false, "Malformed font for file [fonts\\f.png] (at char 15)"},
    FontCase{"SeparatorInRowZero", GOOD, true,
             "Error loading font from file [fonts\\f.png] (Can't find height of font)\n"},
    FontCase{"TooFewRows", {16, 16, 16, 16, 16}, false, "Malformed font for file [fonts\\f.png] (at char 80)"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(FontTest, OnlyPngPicturesMakeFonts)
{
    // No such picture is written here, so the refusal has to come from the name; the message drops
    // the directory.
    EXPECT_EQ(ErrorText([&] { Open("dir\\font.jpg"); }), "Font system only accepts PNG files. ([font.jpg] is invalid)");
}

TEST_F(FontTest, ThePenAdvancesByEachGlyphAndTheSpacing)
{
    WriteFont(test, "f.png", GOOD);
    auto font = Open("f.png");
    // Forgets the calls made while opening the font, leaving just those of the text.
    test.Backend().ClearCalls();
    font->Printf(0, 10, 20, "%s", "!\"#");
    const std::vector<RECT> rects = BlitDestinations();
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0].left, 10);
    EXPECT_EQ(rects[0].top, 20);
    EXPECT_EQ(rects[1].left, 10 + 5 + 2);
    EXPECT_EQ(rects[2].left, 10 + 5 + 2 + 6 + 2);
    // Widths 5, 6 and 7 with 2 pixels after each put the pen at 10, 17 and 25; the last glyph ends
    // at 32, and the whole advance is 24.
    EXPECT_EQ(rects[2].right + 2, 10 + 24);

    // Spaces, line feeds and characters without a glyph all take the one at the place of '~'.
    test.Backend().ClearCalls();
    font->Printf(0, 0, 0, "a b\n\x01\xC8");
    const std::vector<RECT> more = BlitDestinations();
    ASSERT_EQ(more.size(), 6u);
    EXPECT_EQ(more[2].left - more[1].left, i32(WidthOf(93) + 2));
    // The line feed before this character did not move the pen down.
    EXPECT_EQ(more[5].top, 0);
    for (const DxCall& call : test.Backend().CallsOf("Blt")) {
        EXPECT_TRUE(call.args[3] & DDBLT_KEYSRC);
        EXPECT_TRUE(call.args[3] & DDBLT_WAIT);
    }
}

TEST_F(FontTest, BlackIsTransparentOnTheBackBuffer)
{
    WriteFont(test, "f.png", GOOD);
    auto font = Open("f.png");
    CRecordingSurface* back = Recorded(test.Device().GetBackBuffer());
    // A colour the picture doesn't contain, so untouched pixels can be told from drawn ones.
    back->Fill({0, 0, LONG(back->Width()), LONG(back->Height())}, 0x00123456);
    font->Printf(0, 30, 40, "!");
    EXPECT_EQ(back->ReadPixel(30, 40), WHITE);    // glyph (0, 0) is white
    EXPECT_EQ(back->ReadPixel(31, 40), 0x00123456u);
    EXPECT_EQ(back->ReadPixel(31, 41), WHITE);
    // Column 5 of the picture is the red separator, which must not be drawn with the glyph.
    EXPECT_EQ(back->ReadPixel(35, 40), 0x00123456u);   // past the glyph
}

TEST_F(FontTest, ALongTextIsCutToTheBuffer)
{
    WriteFont(test, "f.png", GOOD);
    auto font = Open("f.png");
    test.Backend().ClearCalls();
    font->Printf(0, 0, 0, "%s", std::string(2000, '!').c_str());
    // 1023 characters and a terminator make 1024.
    EXPECT_EQ(test.Backend().CountOf("Blt"), 1023u);
}

TEST_F(FontTest, SurfaceTexturesCopyWholeOnlyWithMinusOne)
{
    WriteFont(test, "f.png", GOOD);
    CDDSurfaceTexture picture(&test.Device()), copy(&test.Device());
    picture.LoadTexture("f.png");
    copy.Create(picture.GetWidth(), picture.GetHeight(), 0, 0);
    picture.Blit(&copy, 0, 0, 4, 4, 0, 0, 4, 4, 0);
    // The picture's corner is white, so black here shows that the 4x4 blit above left the copy as
    // it was.
    EXPECT_EQ(Recorded(copy.GetSurface())->ReadPixel(0, 0), BLACK);
    picture.Blit(&copy, -1, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(Recorded(copy.GetSurface())->ReadPixel(0, 0), WHITE);
    // The first separator lies outside a 4x4 corner, so finding it shows that more than that was
    // copied, although the sizes passed were 0.
    EXPECT_EQ(Recorded(copy.GetSurface())->ReadPixel(5, 0), RED);
    EXPECT_TRUE(Recorded(copy.GetSurface())->HasSourceKey());
    EXPECT_EQ(Recorded(copy.GetSurface())->SourceKey().dwColorSpaceLowValue, 0u);
}

TEST(SurfaceTexture, SixteenBitDisplaysPackTheirOwnLayout)
{
    CD3DTestDevice test(D3DTestOptions(16));
    test.WritePng("p.png", 3, 1, [](u32 x, u32) { return x == 0 ? 0xFF0000u : x == 1 ? 0x00FF00u : 0x0000FFu; });
    CDDSurfaceTexture picture(&test.Device());
    picture.LoadTexture("p.png");
    CRecordingSurface* surface = Recorded(picture.GetSurface());
    ASSERT_NE(surface, nullptr);
    // Five bits of red, six of green, five of blue: full red is 31 << 11 = 0xF800, full green 63
    // << 5 = 0x07E0.
    EXPECT_EQ(surface->ReadPixel(0, 0), 0xF800u);
    EXPECT_EQ(surface->ReadPixel(1, 0), 0x07E0u);
    EXPECT_EQ(surface->ReadPixel(2, 0), 0x001Fu);
    CDDSurfaceTexture none(&test.Device());
    // No p.bmp was written; loading it must leave the texture without a surface and not throw.
    none.LoadTexture("p.bmp");
    EXPECT_EQ(none.GetSurface(), nullptr);
    none.Blit(nullptr, 0, 0, 1, 1, 0, 0, 1, 1, 1);   // nothing to draw, nothing drawn
}

} // namespace
