// The depths' pictures: each zoom level is the centre of the one before at
// twice the size, and the environment map tiles.
#include "AssetMaker/DepthPictures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr u32 SIZE = 128;

f32 Distance(const Rgb& a, const Rgb& b)
{
    return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b);
}

// The mean distance between level's pixels and next's 2 x 2 blocks, with
// next's centre moved by (dx, dy) pixels of level.
f32 MismatchOfCentre(const CImage& level, const CImage& next, i32 dx, i32 dy)
{
    f32 sum = 0;
    u32 count = 0;
    for (u32 y = SIZE / 4; y < SIZE * 3 / 4; ++y)
        for (u32 x = SIZE / 4; x < SIZE * 3 / 4; ++x) {
            const u32 nx = (x - SIZE / 4 + dx) * 2, ny = (y - SIZE / 4 + dy) * 2;
            if (nx + 1 >= SIZE || ny + 1 >= SIZE)
                continue;
            Rgb block;
            for (u32 k = 0; k < 4; ++k) {
                const Rgb& c = next.At(nx + k % 2, ny + k / 2);
                block = {block.r + c.r / 4, block.g + c.g / 4, block.b + c.b / 4};
            }
            sum += Distance(level.At(x, y), block);
            ++count;
        }
    return sum / f32(count);
}

} // namespace

TEST(DepthPictures, EachZoomLevelIsTheCentreOfTheOneBeforeAtTwiceTheSize)
{
    for (u32 level : {0u, 5u}) {
        SCOPED_TRACE(level);
        const CImage outer = MakeZoomLevel(SIZE, level, "zinnia", "ocean");
        const CImage inner = MakeZoomLevel(SIZE, level + 1, "zinnia", "ocean");
        const f32 centred = MismatchOfCentre(outer, inner, 0, 0);
        EXPECT_LT(centred, 0.05f);
        // The same comparison three pixels off tells the pictures apart.
        EXPECT_GT(MismatchOfCentre(outer, inner, 3, 0), 10.0f * centred);
        EXPECT_GT(MismatchOfCentre(outer, inner, 0, 3), 10.0f * centred);
    }
}

TEST(DepthPictures, TheEnvironmentMapTilesAcrossItsEdges)
{
    const CImage map = MakeEnvironmentMap(SIZE, "steel", 7, 14);
    // The step across an edge is no larger than the steps beside it.
    const u32 last = SIZE - 1;
    f32 across = 0, beside = 0;
    for (u32 k = 0; k < SIZE; ++k) {
        across += Distance(map.At(last, k), map.At(0, k)) + Distance(map.At(k, last), map.At(k, 0));
        beside += (Distance(map.At(last - 1, k), map.At(last, k)) + Distance(map.At(0, k), map.At(1, k)) +
                   Distance(map.At(k, last - 1), map.At(k, last)) + Distance(map.At(k, 0), map.At(k, 1))) / 2;
    }
    EXPECT_LT(across, 1.5f * beside + 0.01f);
}
