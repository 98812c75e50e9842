// The show's generated pictures, read back with libpng and libjpeg.
#include "AssetMaker/Fonts.h"
#include "AssetMaker/Image.h"
#include "AssetMaker/Recipes.h"
#include "AssetMaker/Skin.h"
#include "Tools/Pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

// Fixed when the tests are compiled, so they read the pictures of the build they belong to. Built
// puts a plain file name behind it.
const std::string SHOW = SHOW_BUILD_DIR;

std::string Built(const std::string& name)
{
    return SHOW + "/" + name;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    // The length test comes first because the sizes are unsigned: for a text shorter than the
    // ending, the difference would wrap and compare would throw.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The names come from the recipes and not from a folder listing, so a picture the build failed to
// make is still asked for and fails its test. The endings are compared with their case.
std::vector<std::string> PictureNames()
{
    std::vector<std::string> names;
    for (const Recipe& r : ReadRecipes(SHOW_SOURCE_DIR "/Assets.recipes"))
        if (EndsWith(r.file, ".png") || EndsWith(r.file, ".jpg"))
            names.push_back(r.file);
    return names;
}

bool IsGrey(const Picture& p)
{
    // The bound i + 2 keeps all three reads inside the buffer. A picture without pixels counts as
    // grey.
    for (size_t i = 0; i + 2 < p.rgb.size(); i += 3)
        if (p.rgb[i] != p.rgb[i + 1] || p.rgb[i] != p.rgb[i + 2])
            return false;
    return true;
}

// The box the set-up screen finds for a key colour: rows from the leftmost
// column holding it, columns from the topmost row holding it.
struct Box {
    u32 left = 0, top = 0, width = 0, height = 0;
    bool found = false;
};

// The first pass finds the leftmost column and topmost row, the second measures the key along just
// those two lines. With the key filling columns 3 to 6 and rows 5 to 9 the box is left 3, top 5,
// width 4, height 5. Colours are compared exactly, so a blended edge pixel does not count.
Box FindBox(const Picture& mapping, u32 key)
{
    Box box;
    u32 leftColumn = mapping.width, topRow = mapping.height;
    for (u32 y = 0; y < mapping.height; ++y)
        for (u32 x = 0; x < mapping.width; ++x)
            if (mapping.Pixel(x, y) == key) {
                leftColumn = std::min(leftColumn, x);
                topRow = std::min(topRow, y);
            }
    // No pixel moved leftColumn, so the key is absent. Going on would read a column outside the
    // picture.
    if (leftColumn == mapping.width)
        return box;
    // The ends start crossed over, so the first hit sets both. The chosen column and row each hold
    // a key pixel, so the differences below cannot wrap.
    u32 first = mapping.height, last = 0, lo = mapping.width, hi = 0;
    for (u32 y = 0; y < mapping.height; ++y)
        if (mapping.Pixel(leftColumn, y) == key)
            first = std::min(first, y), last = std::max(last, y);
    for (u32 x = 0; x < mapping.width; ++x)
        if (mapping.Pixel(x, topRow) == key)
            lo = std::min(lo, x), hi = std::max(hi, x);
    // Both ends are inclusive, hence the + 1: rows 5 to 9 are 5 rows. Left comes from the topmost
    // row and top from the leftmost column, which match the outer edges when the area is a
    // rectangle.
    return {lo, first, hi - lo + 1, last - first + 1, true};
}

}   // namespace

// The engine reads only 8-bit RGB PNGs and 3-channel JPEGs; textures need
// power-of-two sides, and every other picture of the show keeps to it too.
TEST(ShowPictures, EveryPictureIsEightBitRgbWithPowerOfTwoSides)
{
    const std::vector<std::string> names = PictureNames();
    // Without a lower bound, an empty or shortened recipe list would pass with little or nothing
    // checked.
    ASSERT_GT(names.size(), 40u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const Picture p = ReadPicture(Built(name));
        ASSERT_EQ(p.error, "");
        // For a JPEG this is the component count stored in the file, taken before the conversion
        // to RGB, so a grey JPEG is caught here.
        EXPECT_EQ(p.channels, 3u);
        EXPECT_EQ(p.bitDepth, 8u);
        EXPECT_TRUE(IsPowerOfTwo(p.width) && IsPowerOfTwo(p.height)) << p.width << "x" << p.height;
        EXPECT_LE(std::max(p.width, p.height), 512u);
        if (EndsWith(name, ".png")) {
            EXPECT_EQ(std::count(p.chunks.begin(), p.chunks.end(), "tIME"), 0) << "a time stamp breaks reproducible packs";
        }
    }
}

TEST(ShowPictures, AlphaMapsAreGreyAndMatchTheirPictures)
{
    u32 maps = 0;
    for (const std::string& name : PictureNames()) {
        if (!EndsWith(name, ".alpha.png"))
            continue;
        SCOPED_TRACE(name);
        ++maps;
        const Picture alpha = ReadPng(Built(name));
        // The ending .alpha.png has 10 characters, so glyphs.alpha.png leads to glyphs.png.
        const Picture color = ReadPng(Built(name.substr(0, name.size() - 10) + ".png"));
        ASSERT_EQ(color.error, "");
        EXPECT_TRUE(IsGrey(alpha));
        EXPECT_EQ(alpha.width, color.width);
        EXPECT_EQ(alpha.height, color.height);
        EXPECT_NE(*std::max_element(alpha.rgb.begin(), alpha.rgb.end()), 0) << "an empty alpha map hides everything";
    }
    // Guards the skip above: if the maps were renamed, the loop would check nothing and still
    // pass.
    EXPECT_GE(maps, 8u);
}

TEST(ShowPictures, FixedFilesHoldTheirColour)
{
    // JPEG is lossy, so its white may come back a little darker. PNG is lossless and must match
    // exactly.
    const struct {
        const char* name;
        u8          low, high;
    } cases[] = {{"white.NoDither.jpg", 250, 255}, {"white.png", 255, 255}, {"black.png", 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture p = ReadPicture(Built(c.name));
        ASSERT_EQ(p.error, "");
        EXPECT_EQ(p.channels, 3u) << "the JPEG reader takes 24-bit files only";
        // The extremes are taken over all bytes, so one pair of bounds covers red, green and blue
        // together.
        const auto [low, high] = std::minmax_element(p.rgb.begin(), p.rgb.end());
        EXPECT_GE(*low, c.low);
        EXPECT_LE(*high, c.high);
    }
}

TEST(ShowFonts, StripFontFollowsTheFontRules)
{
    const Picture font = ReadPng(Built("font1.png"));
    ASSERT_EQ(font.error, "");
    std::string reason;
    const std::vector<GlyphRect> glyphs = CutStripFont(font, reason);
    // The characters '!' (33) to '~' (126) make 94 glyphs. CutStripFont returns an empty list on
    // failure, so this also catches a malformed strip.
    ASSERT_EQ(glyphs.size(), 94u) << reason;
    for (u32 i = 0; i < glyphs.size(); ++i) {
        SCOPED_TRACE(i);
        const GlyphRect& g = glyphs[i];
        // CutStripFont checks that a line of glyphs starts inside the picture, and this checks
        // that it ends there too.
        EXPECT_LE(g.y + g.height, font.height);
        u32 ink = 0;
        for (u32 y = g.y; y < g.y + g.height; ++y)
            for (u32 x = g.x; x < g.x + g.width; ++x) {
                EXPECT_NE(font.Pixel(x, y), 0xFF0000u) << "separator red inside a glyph";
                // Ink is the brightest blue byte in the glyph, so one lit pixel is enough.
                ink = std::max(ink, font.Pixel(x, y) & 0xFF);
            }
        // The glyph at the place of '~' is drawn for spaces, so it stays blank.
        if (i == 93) {
            EXPECT_EQ(ink, 0u);
        } else {
            EXPECT_GT(ink, 0u);
        }
    }
}

TEST(ShowFonts, StripFontsOfOtherSizesFollowTheRulesToo)
{
    for (u32 pixels : {8u, 13u, 20u, 32u}) {
        SCOPED_TRACE(pixels);
        const CImage made = MakeStripFont(DEJAVU_FONT_DIR "/DejaVuSans.ttf", pixels);
        Picture p;
        // CutStripFont needs just the size and the packed bytes, so the picture is filled by hand
        // with no file or decoder in between.
        p.width = made.Width(), p.height = made.Height(), p.channels = 3, p.rgb = made.ToBytes();
        std::string reason;
        EXPECT_EQ(CutStripFont(p, reason).size(), 94u) << reason;
    }
}

TEST(ShowFonts, GlyphGridsHoldSixteenBySixteenCells)
{
    for (const char* name : {"glyphs.alpha.png", "glyphs.blur.alpha.png"}) {
        SCOPED_TRACE(name);
        const Picture p = ReadPng(Built(name));
        ASSERT_EQ(p.error, "");
        ASSERT_EQ(p.width, p.height);
        ASSERT_EQ(p.width % 16, 0u);
        const u32 cell = p.width / 16;
        // Cell k lies in column k % 16 and row k / 16: with 16-pixel cells, cell 40 starts at x
        // 128, y 32. The values are summed, not maximised, so that the cursor can be compared with
        // a letter.
        auto cellInk = [&](u32 k) {
            u32 sum = 0;
            for (u32 y = 0; y < cell; ++y)
                for (u32 x = 0; x < cell; ++x)
                    sum += p.Pixel((k % 16) * cell + x, (k / 16) * cell + y) & 0xFF;
            return sum;
        };
        // Cell 0 holds character 33, '!', which puts 'M' (77) in cell 44.
        for (u32 k = 0; k < GRID_CURSOR_CELL; ++k)
            EXPECT_GT(cellInk(k), 0u) << "cell of character " << char(33 + k);
        // The cursor is a solid bar, more ink than any character.
        EXPECT_GT(cellInk(GRID_CURSOR_CELL), cellInk('M' - 33));
        for (u32 k = GRID_CURSOR_CELL + 1; k < 256; ++k)
            EXPECT_EQ(cellInk(k), 0u) << "cell " << k;
    }
    // Equal bytes would mean the blur changed nothing. Two unreadable files both come back empty
    // and fail here as well.
    EXPECT_NE(ReadBytes(Built("glyphs.png")), ReadBytes(Built("glyphs.blur.png")));
}

TEST(ShowSkin, MainPictureIsShapedByMagenta)
{
    const Picture main = ReadPng(Built("Main.png"));
    ASSERT_EQ(main.error, "");
    EXPECT_EQ(main.width, SKIN_WIDTH);
    EXPECT_EQ(main.height, SKIN_HEIGHT);
    EXPECT_EQ(main.Pixel(0, 0), KEY_MAGENTA);
    EXPECT_EQ(main.Pixel(main.width - 1, main.height - 1), KEY_MAGENTA);
    u32 inside = 0;
    for (u32 y = 0; y < main.height; ++y)
        for (u32 x = 0; x < main.width; ++x)
            inside += main.Pixel(x, y) != KEY_MAGENTA;
    // The product is formed before the division; 8 / 10 on its own would be 0 in whole numbers.
    EXPECT_GT(inside, main.width * main.height * 8 / 10);
    // The window's shape has no holes: every row is one run of panel.
    for (u32 y = 0; y < main.height; ++y) {
        u32 runs = 0;
        // A run starts at a panel pixel in column 0 or right after a magenta one. Testing x == 0
        // first keeps x - 1 from wrapping. A fully magenta row has no run and passes.
        for (u32 x = 0; x < main.width; ++x)
            runs += main.Pixel(x, y) != KEY_MAGENTA && (x == 0 || main.Pixel(x - 1, y) == KEY_MAGENTA);
        EXPECT_LE(runs, 1u) << "row " << y;
    }
}

TEST(ShowSkin, EachButtonHasABoxAndThreePicturesOfItsSize)
{
    const Picture main = ReadPng(Built("Main.png"));
    const Picture mapping = ReadPng(Built("ButtonMapping.png"));
    ASSERT_EQ(mapping.error, "");
    // Boxes found in the mapping are used as coordinates in the main picture, so the sizes must
    // agree before any pixel is read.
    ASSERT_EQ(mapping.width, main.width);
    ASSERT_EQ(mapping.height, main.height);
    // The keys are written as 0x00RRGGBB, the form Pixel returns, and they all differ, so each
    // finds its own box.
    const struct {
        const char* name;
        u32         key;
    } buttons[] = {{"Res640", 0x0000FF}, {"Res800", 0x00FF00}, {"Res1024", 0x00FFFF},
                   {"Depth16", 0xFF0000}, {"Depth32", 0xFF00FF}, {"FullScreen", 0xFFFF00},
                   {"Start", 0x7F0000}, {"Quit", 0x007F00}, {"KeldaWS", 0x00007F}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        const Box box = FindBox(mapping, b.key);
        ASSERT_TRUE(box.found);
        // Inside the window's shape, so the button can be clicked.
        EXPECT_NE(main.Pixel(box.left, box.top), KEY_MAGENTA);
        // The far corner is the last pixel inside: left 10 and width 4 end at column 13.
        EXPECT_NE(main.Pixel(box.left + box.width - 1, box.top + box.height - 1), KEY_MAGENTA);
        for (const char* state : {"-Enabled.png", "-Disabled.png", "-Hover.png"}) {
            const Picture p = ReadPng(Built(std::string(b.name) + state));
            ASSERT_EQ(p.error, "") << state;
            EXPECT_EQ(p.width, box.width) << state;
            EXPECT_EQ(p.height, box.height) << state;
        }
    }
}

TEST(ShowSkin, SplashShowsOnAMagentaKey)
{
    const Picture splash = ReadPng(Built("startup_fade.png"));
    ASSERT_EQ(splash.error, "");
    EXPECT_EQ(splash.Pixel(0, 0), KEY_MAGENTA);
    EXPECT_NE(splash.Pixel(splash.width / 2, splash.height / 2), KEY_MAGENTA);
}
