/*
 * Writes PNG files with EncodePng and checks that CPngLoader turns them into tightly packed 8-bit
 * RGB rows, or fails with the expected text. Loading takes two calls in a fixed order: the first
 * yields width and height, the caller then allocates width x height x 3 bytes, and the second
 * fills them. Decode wraps that pair for the tests that want pixels, while the error tests mostly
 * make the calls one by one, since either can fail. Failures are observed through ErrorText and,
 * for damaged pictures, also through the log, which Record gathers in g_logged.
 */
#include "Foundation/File.h"
#include "Foundation/Log.h"
#include "Foundation/PngLoader.h"
#include "Support/PictureWriter.h"
#include "Support/ShowDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <png.h>
#include <string>
#include <vector>

namespace {

// Global because Record is handed over as a plain function and has no other place to put its text;
// the damage test clears it before each file.
std::vector<std::string> g_logged;
void Record(const char* text) { g_logged.emplace_back(text); }

class PngLoaderTest : public ::testing::Test {
protected:
    // Both calls, as a texture loader makes them.
    std::vector<u8> Decode(const std::string& name, u32* width = nullptr, u32* height = nullptr)
    {
        u32 w = 0, h = 0;
        // A failing load leaves Decode here by exception, before the buffer is sized.
        EXPECT_TRUE(loader.PngLoad(name.c_str(), &w, &h));
        std::vector<u8> pixels(size_t(w) * h * 3);
        loader.PngLoad(name.c_str(), pixels.data());
        if (width)
            *width = w;
        if (height)
            *height = h;
        return pixels;
    }

    CShowDir dir;
    CPngLoader loader;
};

TEST_F(PngLoaderTest, An8BitRgbPictureArrivesAsItsBytes)
{
    PngPicture picture{256, 128};
    for (u32 y = 0; y < 128; ++y)
        for (u32 x = 0; x < 256; ++x)
            picture.samples.insert(picture.samples.end(), {u8(x), u8(y), u8(x ^ y)});
    dir.WriteFile("picture.png", EncodePng(picture));
    u32 width = 0, height = 0;
    const std::vector<u8> pixels = Decode("picture.png", &width, &height);
    EXPECT_EQ(width, 256u);
    EXPECT_EQ(height, 128u);
    // 256 x 128 x 3, so the rows carry no padding and no alpha byte.
    ASSERT_EQ(pixels.size(), 98304u);
    EXPECT_EQ(pixels, picture.samples);
}

// Eight colours on a 13 x 7 picture, written in every colour type and depth.
struct ColourCase {
    const char* what;
    int colourType;
    int bitDepth;
    bool interlaced;
};

// Adds the parameter to the loader fixture, so Decode and the directory are available to every
// colour case.
class PngColourTest : public PngLoaderTest, public ::testing::WithParamInterface<ColourCase> {};

u8 Level(u32 x, u32 y) { return u8((x * 7 + y * 3) % 8); }   // 0..7 per pixel

TEST_P(PngColourTest, EveryColourTypeBecomesRgbRows)
{
    const ColourCase& c = GetParam();
    // 13 pixels do not fill whole bytes at 1, 2 or 4 bits: a row takes 13, 26 or 52 bits. A loader
    // that ignores the padding at the end of a row would drift from the second row on.
    const u32 width = 13, height = 7;
    PngPicture picture{width, height, c.colourType, c.bitDepth, c.interlaced};
    std::vector<u8> expected;
    // The largest value a sample can hold: 1, 3 or 15 below 8 bits, and 255 for both 8 and 16
    // bits, since 16-bit samples are built from a repeated byte.
    const int maxSample = (1 << std::min(c.bitDepth, 8)) - 1;
    auto sample = [&](u8 value) {      // one stored sample, 8 or 16 bits wide
        picture.samples.push_back(value);
        // Repeating the byte makes the 16-bit value exactly 257 times the 8-bit one, so dropping
        // the low byte and scaling down give the same answer.
        if (c.bitDepth == 16)
            picture.samples.push_back(value);
    };
    if (c.colourType == PNG_COLOR_TYPE_PALETTE) {
        // A palette may not have more entries than its depth can index, so 1 bit gets two entries
        // and 2 bits get four.
        for (int i = 0; i < 8 && i <= maxSample; ++i)
            picture.palette.insert(picture.palette.end(), {u8(i * 30), u8(255 - i * 20), u8(i * 7)});
        // Makes entry 0 fully and entry 1 half transparent. The expected colours ignore this:
        // transparency is dropped, not blended.
        picture.transparency = {0, 128};
    }
    for (u32 y = 0; y < height; ++y) {
        for (u32 x = 0; x < width; ++x) {
            // Folds the eight levels into the range of the depth; at 2 bits, level 6 becomes 2.
            const u8 level = u8(Level(x, y) % (maxSample + 1));
            switch (c.colourType) {
            case PNG_COLOR_TYPE_PALETTE:
                // One byte per index, even at depths below 8 bits.
                picture.samples.push_back(level);
                expected.insert(expected.end(), {u8(level * 30), u8(255 - level * 20), u8(level * 7)});
                break;
            case PNG_COLOR_TYPE_GRAY:
            case PNG_COLOR_TYPE_GRAY_ALPHA: {
                const u8 grey = c.bitDepth >= 8 ? u8(level * 36) : level;
                // Shallow greys are stretched to the full range: 2 at 2 bits shows as 2 x 255 / 3
                // = 170, and 5 at 4 bits as 85.
                const u8 shown = c.bitDepth >= 8 ? grey : u8(grey * 255 / maxSample);
                sample(grey);
                if (c.colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
                    sample(0x40);
                expected.insert(expected.end(), {shown, shown, shown});
                break;
            }
            default: {
                // The factors keep all three channels within 0 to 255, so nothing wraps, and make
                // them differ, so swapped channels would show.
                const u8 rgb[3] = {u8(level * 36), u8(200 - level * 20), u8(x * 19)};
                for (u8 value : rgb)
                    sample(value);
                if (c.colourType == PNG_COLOR_TYPE_RGB_ALPHA)
                    sample(0x80);
                expected.insert(expected.end(), rgb, rgb + 3);
            }
            }
        }
    }
    dir.WriteFile("colour.png", EncodePng(picture));
    EXPECT_EQ(Decode("colour.png"), expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(ColourTypes, PngColourTest, ::testing::Values(
    ColourCase{"rgb 8", PNG_COLOR_TYPE_RGB, 8, false},
    ColourCase{"rgb 16", PNG_COLOR_TYPE_RGB, 16, false},
    ColourCase{"rgba 8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false},
    ColourCase{"rgba 16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false},
    ColourCase{"grey 1", PNG_COLOR_TYPE_GRAY, 1, false},
    ColourCase{"grey 2", PNG_COLOR_TYPE_GRAY, 2, false},
    ColourCase{"grey 4", PNG_COLOR_TYPE_GRAY, 4, false},
    ColourCase{"grey 8", PNG_COLOR_TYPE_GRAY, 8, false},
    ColourCase{"grey 16", PNG_COLOR_TYPE_GRAY, 16, false},
    ColourCase{"grey alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false},
    ColourCase{"grey alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false},
    ColourCase{"palette 1", PNG_COLOR_TYPE_PALETTE, 1, false},
    ColourCase{"palette 2", PNG_COLOR_TYPE_PALETTE, 2, false},
    ColourCase{"palette 4", PNG_COLOR_TYPE_PALETTE, 4, false},
    ColourCase{"palette 8", PNG_COLOR_TYPE_PALETTE, 8, false},
    ColourCase{"interlaced rgb 8", PNG_COLOR_TYPE_RGB, 8, true},
    ColourCase{"interlaced palette 4", PNG_COLOR_TYPE_PALETTE, 4, true},
    ColourCase{"interlaced grey alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, true}),
    [](const ::testing::TestParamInfo<ColourCase>& info) {
        // Test names may not contain spaces, so "rgb 8" becomes rgb_8.
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST_F(PngLoaderTest, FilesThatCannotBeReadAreNamed)
{
    dir.WriteFile("text.png", "this is no picture");
    // Two bytes, fewer than the 8-byte PNG signature; this must count as an invalid file, not as a
    // read error.
    dir.WriteFile("tiny.png", "\x89P");
    u32 width = 0, height = 0;
    u8 pixel[3];
    EXPECT_EQ(ErrorText([&] { loader.PngLoad("missing.png", &width, &height); }), "PngLoad : Cannot open File [missing.png].");
    EXPECT_EQ(ErrorText([&] { loader.PngLoad("missing.png", pixel); }), "PngLoad : Cannot open File [missing.png].");
    EXPECT_EQ(ErrorText([&] { loader.PngLoad("text.png", &width, &height); }), "PngLoad : File [text.png] is not a valid PNG file.");
    EXPECT_EQ(ErrorText([&] { loader.PngLoad("text.png", pixel); }), "PngLoad : File [text.png] is not a valid PNG file.");
    EXPECT_EQ(ErrorText([&] { loader.PngLoad("tiny.png", &width, &height); }), "PngLoad : File [tiny.png] is not a valid PNG file.");
}

TEST_F(PngLoaderTest, IsPngFileLeavesTheFileAtItsStart)
{
    dir.WriteFile("a.png", EncodePng({1, 1, PNG_COLOR_TYPE_RGB, 8, false, {1, 2, 3}}));
    dir.WriteFile("b.png", "GIF89a");
    CFile png, other;
    ASSERT_TRUE(png.Open("a.png"));
    ASSERT_TRUE(other.Open("b.png"));
    // Whatever the answer, the check must rewind, so that whoever reads the file next starts at
    // the signature.
    EXPECT_TRUE(IsPngFile(&png));
    EXPECT_EQ(png.Tell(), 0u);
    EXPECT_FALSE(IsPngFile(&other));
    EXPECT_EQ(other.Tell(), 0u);
}

TEST_F(PngLoaderTest, ATruncatedOrDamagedPictureFailsCleanly)
{
    PngPicture picture{64, 64};
    for (u32 i = 0; i < 64 * 64; ++i)
        picture.samples.insert(picture.samples.end(), {u8(i), u8(i >> 3), u8(i * 5)});
    const std::string whole = EncodePng(picture);
    std::vector<std::string> damaged;
    // The cuts fall after the signature, inside the header chunk, right after it (8 + 25 = 33) and
    // further on. The last two only damage the end of the file: 13 bytes take the whole 12-byte
    // closing chunk and one byte more, 1 byte just clips its checksum. So the loader has to read
    // to the very end, even once all the pixels are there.
    for (size_t size : {size_t(8), size_t(20), size_t(33), size_t(50), whole.size() / 2, whole.size() - 13, whole.size() - 1})
        damaged.push_back(whole.substr(0, size));
    std::string flipped = whole;
    flipped[whole.size() / 2] ^= 0x55;          // CRC and zlib check fail
    damaged.push_back(flipped);
    SetLogCallback(Record);
    for (const std::string& bytes : damaged) {
        dir.WriteFile("damaged.png", bytes);
        g_logged.clear();
        const std::string text = ErrorText([&] {
            std::vector<u8> pixels = Decode("damaged.png");
        });
        EXPECT_EQ(text, "PngLoad : Error while reading PNG.") << bytes.size();
        EXPECT_NE(std::find(g_logged.begin(), g_logged.end(), "PngLoad : Error while reading [damaged.png]."),
                  g_logged.end()) << "the log names the file; " << bytes.size();
    }
    // The callback outlives the test, so it is removed before others run.
    SetLogCallback(nullptr);
}

TEST_F(PngLoaderTest, SidesAbove65535AreRefused)
{
    PngPicture picture{70000, 1};
    picture.samples.assign(70000 * 3, 0x7F);
    dir.WriteFile("wide.png", EncodePng(picture));
    u32 width = 0, height = 0;
    EXPECT_EQ(ErrorText([&] { loader.PngLoad("wide.png", &width, &height); }),
              "PngLoad : File [wide.png] is larger than 65535 pixels a side.");
    u8 pixel[3];
    // The pixel call must refuse by itself, before writing: the picture needs 210000 bytes and the
    // buffer has 3.
    EXPECT_NE(ErrorText([&] { loader.PngLoad("wide.png", pixel); }), "");
}

}  // namespace
