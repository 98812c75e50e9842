/*
 * Checks the splash's arithmetic on plain numbers and byte arrays, without a window: fade weights
 * over time, the blending of a row and the centring. The last test runs the splash itself, but
 * only as far as its missing picture.
 */
#include "MainApp/Splash.h"
#include "Support/ShowDir.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(SplashTest, WeightsOfTheFades)
{
    struct Case { f64 elapsed; u32 in, out; };
    const Case cases[] = {
        {0.0, 1, 254},     // the first frame leaves the screen almost unchanged
        {0.5, 106, 147},
        {1.0, 212, 40},
        {1.19, 252, 2},
        {1.2, 254, 2},
        {1.21, 255, 2},    // a late frame: full in, least out
        {30.0, 255, 2},
    };
    for (const Case& c : cases) {
        // Both weights hold their end values from 1.21 on, so a frame that comes far too late does
        // not wrap around.
        EXPECT_EQ(SplashFadeInWeight(c.elapsed), c.in) << c.elapsed;
        EXPECT_EQ(SplashFadeOutWeight(c.elapsed), c.out) << c.elapsed;
    }
}

TEST(SplashTest, BlendMixesTheFirstThreeBytesAndLetsMagentaThrough)
{
    struct Case {
        u8  screen[4];
        u8  picture[4];
        u32 weight;
        u8  expected[4];   // the DIB held 0x77 in every byte before
    };
    const Case cases[] = {
        {{10, 20, 30, 40}, {255, 255, 255, 0}, 255, {254, 254, 254, 0x77}},   // full weight shows 255 as 254
        {{200, 100, 0, 9}, {0, 0, 0, 0}, 0, {199, 99, 0, 0x77}},             // weight 0 keeps the screen, less a shade
        {{100, 100, 100, 1}, {200, 0, 50, 0}, 128, {149, 49, 74, 0x77}},
        {{1, 2, 3, 4}, {255, 0, 255, 0}, 200, {1, 2, 3, 4}},                  // magenta: the screen's four bytes
    };
    for (const Case& c : cases) {
        u8 dib[4] = {0x77, 0x77, 0x77, 0x77};
        // The expected bytes fit (screen * (255 - weight) + picture * weight) / 256, rounded down:
        // 100 and 200 at weight 128 give (12700 + 25600) / 256 = 149.
        BlendSplashRow(dib, c.screen, c.picture, 1, c.weight);
        EXPECT_EQ(std::vector<u8>(dib, dib + 4), std::vector<u8>(c.expected, c.expected + 4)) << c.weight;
    }
}

TEST(SplashTest, TheRowIsBlendedPixelByPixel)
{
    const std::vector<u8> screen = {0, 0, 0, 0, 50, 60, 70, 80, 9, 9, 9, 9};
    const std::vector<u8> picture = {255, 0, 255, 0, 255, 255, 255, 0, 0, 255, 0, 0};
    std::vector<u8> dib(12, 1);
    BlendSplashRow(dib.data(), screen.data(), picture.data(), 3, 255);
    // The first pixel is magenta and takes all four screen bytes; the other two keep the DIB's 1
    // in their fourth byte.
    const std::vector<u8> expected = {0, 0, 0, 0, 254, 254, 254, 1, 0, 254, 0, 1};
    EXPECT_EQ(dib, expected);
}

TEST(SplashTest, CentredOnTheScreen)
{
    EXPECT_EQ(SplashPosition(1024, 768, 256, 256).x, 384);
    EXPECT_EQ(SplashPosition(1024, 768, 256, 256).y, 256);
    // With odd sizes, 400 - 50 = 350 across and 300 - 25 = 275 down.
    EXPECT_EQ(SplashPosition(801, 601, 101, 51).x, 350);
    EXPECT_EQ(SplashPosition(801, 601, 101, 51).y, 275);
}

TEST(SplashTest, AMissingPictureFailsBeforeTheScreenIsTouched)
{
    CShowDir show;
    CSplash splash;
    EXPECT_EQ(ErrorText([&] { splash.Run(); }), "PngLoad : Cannot open File [startup_fade.png].");
}

} // namespace
