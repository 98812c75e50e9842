/*
 * Decodes JPEG pictures through CJpegLoader, compares the pixels with those of a reference decoder
 * and checks the error texts. The fixture puts the JPEG library into the show folder first,
 * because making a loader already loads it. A decode normally runs GetSize to size the buffer and
 * then Load to fill it, though Load also works alone. A missing or broken library is tried in
 * child processes.
 */
#include "Foundation/JpegLoader.h"
#include "Support/PictureWriter.h"
#include "Support/ShowDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// The JPEG library travels beside the pictures, found by the file layer.
class JpegLoaderTest : public ::testing::Test {
protected:
    JpegLoaderTest()
    {
        std::filesystem::copy_file(IJL10_PATH, dir.Path() / "ijl10.dll");
    }
    std::vector<u8> Decode(const char* name, u8 rgbOrder)
    {
        CJpegLoader loader;
        u32 width = 0, height = 0;
        loader.GetSize(name, &width, &height);
        std::vector<u8> pixels(size_t(width) * height * 3);
        loader.Load(name, pixels.data(), rgbOrder);
        return pixels;
    }

    CShowDir dir;
};

// Each channel runs its own way, so exchanged channels or a mirrored picture show up. At 64 x 48
// the values stay within a byte: x * 4 reaches 252 and y * 5 reaches 235.
std::vector<u8> Gradient(u32 width, u32 height)
{
    std::vector<u8> samples;
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x)
            samples.insert(samples.end(), {u8(x * 4), u8(y * 5), u8(255 - x * 2)});
    return samples;
}

std::vector<u8> SwapRedBlue(std::vector<u8> pixels)
{
    for (size_t i = 0; i + 2 < pixels.size(); i += 3)
        std::swap(pixels[i], pixels[i + 2]);
    return pixels;
}

TEST_F(JpegLoaderTest, GivesTheLibrarysPixelsInEitherOrder)
{
    const std::string jpeg = EncodeJpeg(64, 48, 3, Gradient(64, 48));
    dir.WriteFile("picture.jpg", jpeg);
    u32 width = 0, height = 0;
    // JPEG loses detail, so the loader is held to a reference decode of the same bytes and not to
    // the gradient.
    const std::vector<u8> reference = DecodeJpegRgb(jpeg, &width, &height);

    CJpegLoader loader;
    u32 gotWidth = 0, gotHeight = 0;
    loader.GetSize("picture.jpg", &gotWidth, &gotHeight);
    EXPECT_EQ(gotWidth, 64u);
    EXPECT_EQ(gotHeight, 48u);
    std::vector<u8> rgb(64 * 48 * 3);
    loader.Load("picture.jpg", rgb.data(), 1);
    EXPECT_EQ(rgb, reference);
    EXPECT_EQ(Decode("picture.jpg", 0), SwapRedBlue(reference));
}

TEST_F(JpegLoaderTest, RgbOrderPutsRedFirstOrLast)
{
    std::vector<u8> red;
    for (int i = 0; i < 16 * 16; ++i)
        red.insert(red.end(), {255, 0, 0});
    dir.WriteFile("red.jpg", EncodeJpeg(16, 16, 3, red, 100));
    const std::vector<u8> rgb = Decode("red.jpg", 1);
    const std::vector<u8> bgr = Decode("red.jpg", 0);
    EXPECT_GT(rgb[0], 240);
    EXPECT_LT(rgb[2], 16);
    EXPECT_LT(bgr[0], 16);
    EXPECT_GT(bgr[2], 240);
}

TEST_F(JpegLoaderTest, LoadOpensAnotherNameItself)
{
    dir.WriteFile("a.jpg", EncodeJpeg(8, 8, 3, Gradient(8, 8)));
    // b.jpg has the size of a.jpg with red and blue exchanged, so pixels decoded from the wrong
    // file would fit the buffer but not match.
    const std::string b = EncodeJpeg(8, 8, 3, SwapRedBlue(Gradient(8, 8)));
    dir.WriteFile("b.jpg", b);
    CJpegLoader loader;
    std::vector<u8> pixels(8 * 8 * 3);
    loader.Load("b.jpg", pixels.data(), 1);           // no GetSize before it
    EXPECT_EQ(pixels, DecodeJpegRgb(b));
    u32 width = 0, height = 0;
    loader.GetSize("a.jpg", &width, &height);
    loader.Load("b.jpg", pixels.data(), 1);           // not the kept name
    EXPECT_EQ(pixels, DecodeJpegRgb(b));
}

TEST_F(JpegLoaderTest, FailuresNameTheFile)
{
    std::vector<u8> grey(16 * 16, 0x80);
    dir.WriteFile("grey.jpg", EncodeJpeg(16, 16, 1, grey));
    dir.WriteFile("text.jpg", "not a picture at all");
    // Cutting 40 bytes from the end keeps the header, so GetSize succeeds and only Load fails; the
    // first 40 bytes alone already fail in GetSize.
    const std::string whole = EncodeJpeg(32, 32, 3, Gradient(32, 32));
    dir.WriteFile("cut.jpg", whole.substr(0, whole.size() - 40));
    dir.WriteFile("header.jpg", whole.substr(0, 40));
    // One loader goes through all the failures, so each must leave it fit for the next call.
    CJpegLoader loader;
    u32 width = 0, height = 0;
    std::vector<u8> pixels(32 * 32 * 3);
    EXPECT_EQ(ErrorText([&] { loader.GetSize("missing.jpg", &width, &height); }), "Cannot open file [missing.jpg]");
    EXPECT_EQ(ErrorText([&] { loader.Load("missing.jpg", pixels.data(), 1); }), "Cannot open file [missing.jpg]");
    EXPECT_EQ(ErrorText([&] { loader.GetSize("text.jpg", &width, &height); }), "File [text.jpg] is not valid JPEG file.");
    EXPECT_EQ(ErrorText([&] { loader.GetSize("header.jpg", &width, &height); }), "File [header.jpg] is not valid JPEG file.");
    EXPECT_EQ(ErrorText([&] { loader.Load("grey.jpg", pixels.data(), 1); }),
              "File [grey.jpg] is not valid JPEG file. (24Bits files only)");
    loader.GetSize("cut.jpg", &width, &height);       // the header is whole
    EXPECT_EQ(width, 32u);
    EXPECT_EQ(ErrorText([&] { loader.Load("cut.jpg", pixels.data(), 1); }), "File [cut.jpg] is not valid JPEG file.");
}

// Runs where no loader has loaded the library yet: a process of its own.
void ExpectLibraryError(const std::string& libraryBytes, const char* expected)
{
    // The threadsafe style starts the test program anew for the child, so a library loaded by
    // earlier tests is not there already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child prints its error text to stderr, which is matched as a regular expression; exit
    // code 7 shows that it got that far.
    EXPECT_EXIT(
        {
            CShowDir dir;
            if (!libraryBytes.empty())
                dir.WriteFile("ijl10.dll", libraryBytes);
            std::fprintf(stderr, "[%s]\n", ErrorText([] { CJpegLoader loader; }).c_str());
            std::_Exit(7);
        },
        ::testing::ExitedWithCode(7), expected);
}

TEST(JpegLibraryTest, AMissingOrBrokenLibraryIsReportedByName)
{
    // The first call writes no library file, so opening fails; the second writes one that is found
    // but cannot be loaded, which has its own message.
    ExpectLibraryError("", "\\[Could not open \\[ijl10.dll\\]\\]");
    ExpectLibraryError("MZ but nothing more", "\\[Could not load \\[ijl10.dll\\]\\]");
}

}  // namespace
