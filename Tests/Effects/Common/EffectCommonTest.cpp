/*
 * Checks the small helpers the effects share: levels turned into alpha bytes, a picture's quad and
 * its placement over the envelope, the blending states of an alpha type, and the random forms.
 * They are free functions, called directly with chosen inputs and compared with worked results,
 * without a layer or a scene. The blending test uses a fresh recording device for each case,
 * because its result is the list of calls. The random tests draw from one shared generator, so
 * each seeds it first and does not depend on what ran before.
 */
#include "Effects/Common/Levels.h"
#include "Effects/Common/Quad.h"
#include "Effects/Common/RandomForms.h"
#include "Effects/Common/RenderStates.h"

#include "Foundation/Random.h"
#include "Support/EffectDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>

TEST(AlphaByte, TruncatesTowardZeroAndKeepsTheLowEightBits)
{
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const f32 inf = std::numeric_limits<f32>::infinity();
    // The level is cut to a whole number, then its low byte is taken: 300.7 gives 300 - 256 = 44,
    // and -204 gives 256 - 204 = 52. Levels beyond the integer range are first held at its ends,
    // so infinity ends in 0xFF and minus infinity in 0x00. 2147483520 is 0x7FFFFF80, hence 0x80.
    const struct {
        f32 level;
        u32 byte;
    } cases[] = {
        {0.0f, 0},      {127.5f, 127},  {254.99f, 254}, {255.0f, 255},  {256.0f, 0},
        {300.7f, 44},   {-0.9f, 0},     {-1.0f, 255},   {-204.0f, 52},  {nan, 0},
        {inf, 255},     {-inf, 0},      {1e30f, 255},   {-1e30f, 0},    {2147483520.0f, 0x80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(AlphaByte(c.level), c.byte);
    }
    EXPECT_EQ(WithAlpha(0x12345678, 128.0f), 0x80345678u);
}

TEST(StripQuad, CornersInStripOrderWithTheirMapping)
{
    Vertex quad[4];
    MakeStripQuad(quad, 0.5f, 0xFFFFFFFF, PICTURE_MAPPING);
    // Columns are x, y, u and v. The v axis runs against y, so the upper corners have v = 0.
    const f32 expected[4][4] = {{0.5f, -0.5f, 1, 1}, {0.5f, 0.5f, 1, 0}, {-0.5f, -0.5f, 0, 1}, {-0.5f, 0.5f, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(quad[i].x, expected[i][0]);
        EXPECT_EQ(quad[i].y, expected[i][1]);
        EXPECT_EQ(quad[i].tu, expected[i][2]);
        EXPECT_EQ(quad[i].tv, expected[i][3]);
        EXPECT_EQ(quad[i].z, 0.0f);
        EXPECT_EQ(quad[i].nz, 0.0f);
        EXPECT_EQ(quad[i].diffuse, 0xFFFFFFFFu);
    }
}

TEST(AlphaTypeStates, BlendAdditiveOrNothing)
{
    // The whole list is compared, so order and absence count too. Types 2 and -1 make no call and
    // leave the device's states as they were.
    const struct {
        i32 alphaType;
        std::vector<std::string> calls;
    } cases[] = {
        {0,
         {"SetLighting(0)", "SetAlphaBlendEnable(1)", "SetZEnable(0)", "SetAlphaOp(0,2)", "SetAlphaArg1(0,1)",
          "SetAlphaArg2(0,2)", "SetSrcBlend(4)", "SetDestBlend(5)"}},
        {1, {"SetLighting(1)", "SetAlphaBlendEnable(1)", "SetZEnable(0)", "SetSrcBlend(1)", "SetDestBlend(1)"}},
        {2, {}},
        {-1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alphaType);
        CRecordingRenderDevice device;
        SetAlphaTypeStates(&device, c.alphaType);
        EXPECT_EQ(device.calls, c.calls);
    }
}

TEST(EffectRandom, FormsStayInTheirRanges)
{
    SRand(7);
    // Each starts at the opposite end, so the draws must move it. Flicker has 1000 steps, about 20
    // draws for each, enough to meet both ends.
    f32 lowest = 1.0f, highest = 0.0f;
    for (int i = 0; i < 20000; ++i) {
        const f32 unit = UnitRandom(), jitter = CentredJitter(), flicker = Flicker();
        ASSERT_GE(unit, 0.0f);
        ASSERT_LT(unit, 1.0f);
        ASSERT_GE(jitter, -0.5f);
        ASSERT_LT(jitter, 0.5f);
        ASSERT_GE(flicker, 0.0f);
        ASSERT_LE(flicker, 0.9990001f);     // 999 x 0.001 in single precision
        lowest = std::min(lowest, flicker);
        highest = std::max(highest, flicker);
    }
    EXPECT_EQ(lowest, 0.0f);
    EXPECT_FLOAT_EQ(highest, 0.999f);
}

TEST(EffectRandom, DefaultNameCarriesOneRandValueInHex)
{
    SRand(3);
    const i32 value = Rand();
    // Seeding again makes DefaultName draw the same number as the Rand call above.
    SRand(3);
    char expected[64];
    std::snprintf(expected, sizeof(expected), "Gfx Layer [%X]", unsigned(value));
    EXPECT_EQ(DefaultName("Gfx Layer [%X]"), expected);
}

TEST(EnvelopePlacement, StartsAtTheStartValuesAndEndsAtMinusTheEndValues)
{
    PicturePlacement p;
    p.XScale = 2.0f;
    p.XOffset = 0.1f;
    p.XScaleStart = 0.5f;
    p.XOffsetStart = 0.3f;
    p.XScaleEnd = 0.25f;
    p.XOffsetEnd = 0.4f;
    const QuadPlacement start = EnvelopePlacement(p, 0.0f, false);
    EXPECT_FLOAT_EQ(start.sx, 2.5f);
    EXPECT_FLOAT_EQ(start.ox, 0.4f);
    const QuadPlacement stable = EnvelopePlacement(p, 1.0f, false);
    EXPECT_FLOAT_EQ(stable.sx, 2.0f);
    EXPECT_FLOAT_EQ(stable.ox, 0.1f);
    const QuadPlacement end = EnvelopePlacement(p, 0.0f, true);
    EXPECT_FLOAT_EQ(end.sx, 1.75f);
    EXPECT_FLOAT_EQ(end.ox, -0.3f);
    // The last argument scales the end value: 0.1 - 0.5 x 0.4 = -0.1, where the full share gave
    // -0.3.
    const QuadPlacement eased = EnvelopePlacement(p, 0.0f, true, 0.5f);
    EXPECT_FLOAT_EQ(eased.ox, -0.1f);
}
