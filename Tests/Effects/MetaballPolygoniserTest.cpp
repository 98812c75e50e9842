/*
 * Checks the marching cubes tables and the metaball surface finder built on them. The table tests
 * hold EdgeTable, TriTable and CUBE_EDGES against each other, because the plain finder below
 * indexes the same tables and would repeat an error in them. The finder tests load balls with
 * SetBalls, pass boxes to Polygonise and read the stored points, which add up from call to call
 * until ClearPoints. The strictest test runs the plain recursive finder over the same field and
 * demands equal points in equal order. Both finders take their values from Field, so that test
 * covers the traversal and the limits, not the field's formula.
 */
#include "Effects/Layers/MetaballPolygoniser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>

namespace {

constexpr f32 SINGLE_RADIUS = 4.2928932f;        // 5 - sqrt(0.5)

// The corners of a box in the cube's numbering.
void BoxCorners(f32 x0, f32 x1, f32 y0, f32 y1, f32 z0, f32 z1, Vector4 corners[8])
{
    // Corners 0 to 3 go round the y1 face and 4 to 7 lie below them at y0, so k and k + 4 differ
    // in y alone. Bit k of a cube index belongs to corner k, so another order here would pick the
    // wrong table rows.
    const Vector4 c[8] = {{x0, y1, z1, 0}, {x1, y1, z1, 0}, {x1, y1, z0, 0}, {x0, y1, z0, 0},
                          {x0, y0, z1, 0}, {x1, y0, z1, 0}, {x1, y0, z0, 0}, {x0, y0, z0, 0}};
    for (int k = 0; k < 8; ++k)
        corners[k] = c[k];
}

// The surface finder as plainly as it can be written: every box computes its
// own eight corners, nothing is shared and nothing stops early.
class PlainPolygoniser {
public:
    // Only a reference is kept: the finder passed in must outlive this object and still hold its
    // balls when Polygonise runs.
    explicit PlainPolygoniser(const CMetaballPolygoniser& field) : field(field) {}

    void Polygonise(f32 x0, f32 x1, f32 y0, f32 y1, f32 z0, f32 z1, i32 depth)
    {
        Vector4 p[8];
        BoxCorners(x0, x1, y0, y1, z0, z1, p);
        f32 v[8];
        for (int k = 0; k < 8; ++k)
            v[k] = field.Field(p[k].x, p[k].y, p[k].z);
        // The top box is exempt, since a ball can lie well inside it while all eight corners are
        // outside. Below it, a box is dropped when its corners agree. A corner exactly on the
        // level counts for neither side, so such a box is kept.
        if (depth != 0) {
            int above = 0, below = 0;
            for (f32 value : v) {
                above += value > CMetaballPolygoniser::ISO_LEVEL;
                below += value < CMetaballPolygoniser::ISO_LEVEL;
            }
            if (above == 8 || below == 8)
                return;
        }
        if (depth >= CMetaballPolygoniser::SUBDIVISION_DEPTH) {
            // A cube adds at most five points, so one that starts at POINT_CAPACITY - 6 ends at
            // POINT_CAPACITY - 1 at the latest. From POINT_CAPACITY - 5 on, nothing more is added.
            if (i32(points.size()) >= CMetaballPolygoniser::POINT_CAPACITY - 5)
                return;
            // A set bit means the corner is below the level, that is outside: with only corner 0
            // inside, the index is 255 - 1 = 254.
            int index = 0;
            for (int k = 0; k < 8; ++k)
                if (v[k] < CMetaballPolygoniser::ISO_LEVEL)
                    index |= 1 << k;
            // Each triangle gives one point, on the first of its three edges, so entries 0, 3, 6,
            // 9 and 12 of the row are read. Row 3, {1, 8, 3, 9, 8, 1}, gives points on edges 1 and
            // 9.
            for (int t = 0; t < 5 && TriTable[index][3 * t] != -1; ++t) {
                const int e = TriTable[index][3 * t], a = CUBE_EDGES[e][0], b = CUBE_EDGES[e][1];
                points.push_back(CMetaballPolygoniser::VertexInterp(CMetaballPolygoniser::ISO_LEVEL, p[a], p[b],
                                                                    v[a], v[b]));
            }
            return;
        }
        // The points are later compared for exact equality, so the midpoints must round as the
        // tested finder's do; an equivalent formula with other rounding could break the match.
        const f32 mx = x0 + (x1 - x0) * 0.5f, my = y0 + (y1 - y0) * 0.5f, mz = z0 + (z1 - z0) * 0.5f;
        // The order of the eight calls decides the order of the points, and also which ones still
        // fit when the pool fills up.
        Polygonise(x0, mx, y0, my, z0, mz, depth + 1);
        Polygonise(mx, x1, y0, my, z0, mz, depth + 1);
        Polygonise(mx, x1, my, y1, z0, mz, depth + 1);
        Polygonise(x0, mx, my, y1, z0, mz, depth + 1);
        Polygonise(x0, mx, y0, my, mz, z1, depth + 1);
        Polygonise(mx, x1, y0, my, mz, z1, depth + 1);
        Polygonise(mx, x1, my, y1, mz, z1, depth + 1);
        Polygonise(x0, mx, my, y1, mz, z1, depth + 1);
    }

    std::vector<Vector4> points;

private:
    const CMetaballPolygoniser& field;
};

// All balls are set before the first box, so each box samples the joint field. Boxes reach 9 to
// each side of a ball and may overlap; the points are cleared once, so those of all boxes pile up.
void PolygoniseBalls(CMetaballPolygoniser& surface, const std::vector<Vector4>& balls)
{
    surface.SetBalls(balls.data(), i32(balls.size()));
    surface.ClearPoints();
    for (const Vector4& b : balls)
        surface.Polygonise(b.x - 9, b.x + 9, b.y - 9, b.y + 9, b.z - 9, b.z + 9, 0);
}

f32 Distance(const Vector4& a, const Vector4& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

} // namespace

TEST(MarchingCubesTables, EdgeTableMarksTheEdgesWhoseCornersDiffer)
{
    for (u32 i = 0; i < 256; ++i) {
        u32 expected = 0;
        // An edge is crossed when its two corners lie on different sides. For entry 1 only corner
        // 0's bit is set, so the edges that meet there, 0, 3 and 8, give 0x001 + 0x008 + 0x100 =
        // 0x109.
        for (u32 e = 0; e < 12; ++e)
            if (((i >> CUBE_EDGES[e][0]) ^ (i >> CUBE_EDGES[e][1])) & 1)
                expected |= 1u << e;
        EXPECT_EQ(EdgeTable[i], expected) << "entry " << i;
    }
    EXPECT_EQ(EdgeTable[1], 0x109u);
}

TEST(MarchingCubesTables, EveryRowUsesExactlyTheEdgesOfItsEntry)
{
    for (u32 i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        const i32* row = TriTable[i];
        i32 used = 0;
        while (used < 16 && row[used] != -1)
            ++used;
        EXPECT_EQ(used % 3, 0);
        // With 15 entries at most, a row of 16 keeps at least one -1 to end it.
        EXPECT_LE(used, 15) << "five triangles at most";
        for (i32 k = used; k < 16; ++k)
            EXPECT_EQ(row[k], -1) << "only -1 after the last triangle";
        u32 edges = 0;
        for (i32 k = 0; k < used; ++k) {
            // The range is asserted before the shift, which would be undefined for a negative
            // count.
            ASSERT_GE(row[k], 0);
            ASSERT_LT(row[k], 12);
            edges |= 1u << row[k];
        }
        EXPECT_EQ(edges, EdgeTable[i]);
    }
}

TEST(MarchingCubesTables, KnownRows)
{
    // Rows 1 and 254 are complements: the same three edges, with the triangle wound the other way.
    const std::vector<std::pair<u32, std::vector<i32>>> rows = {
        {0, {}},
        {1, {0, 8, 3}},
        {3, {1, 8, 3, 9, 8, 1}},
        {7, {2, 8, 3, 2, 10, 8, 10, 9, 8}},
        {254, {0, 3, 8}},
        {255, {}},
    };
    for (const auto& [index, triangles] : rows) {
        std::vector<i32> row(TriTable[index], TriTable[index] + 16);
        std::vector<i32> expected = triangles;
        expected.resize(16, -1);
        EXPECT_EQ(row, expected) << "row " << index;
    }
}

TEST(MetaballPolygoniser, EdgePointTolerances)
{
    const Vector4 p1(1, 2, 3, 0), p2(3, 6, 7, 0);
    // The share of the way from p1 to p2 is (0.1 - v1) / (v2 - v1). For 0.5 and 0 that is 0.8, so
    // x = 1 + 0.8 x 2 = 2.6. In the last case it is about -0.00005, which puts the point slightly
    // before p1; y and z, 0.0002 off, tell it from a point snapped to p1.
    struct Case {
        f32 v1, v2;
        Vector4 expected;
    } cases[] = {
        {0.1f, 0.5f, p1},                  // the first end on the level
        {0.1f + 0.000009f, 0.5f, p1},      // within the tolerance
        {0.5f, 0.1f - 0.000009f, p2},      // the second end within it
        {0.3f, 0.3f + 0.000005f, p1},      // no slope to speak of
        {0.0f, 0.2f, {2, 4, 5, 0}},        // half way
        {0.5f, 0.0f, {2.6f, 5.2f, 6.2f, 0}},
        {0.1f + 0.00002f, 0.5f, {0.9999f, 1.9998f, 2.9998f, 0}},   // just outside the tolerance
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v1 << " " << c.v2);
        const Vector4 p = CMetaballPolygoniser::VertexInterp(0.1f, p1, p2, c.v1, c.v2);
        EXPECT_NEAR(p.x, c.expected.x, 1e-4f);
        EXPECT_NEAR(p.y, c.expected.y, 1e-4f);
        EXPECT_NEAR(p.z, c.expected.z, 1e-4f);
    }
}

TEST(MetaballPolygoniser, OneBallIsCoveredNearItsRadius)
{
    CMetaballPolygoniser surface;
    const std::vector<Vector4> balls = {{2.5f, -1.0f, 7.0f, 0}};
    PolygoniseBalls(surface, balls);
    ASSERT_GT(surface.PointCount(), 200);
    // Staying under the limit shows that the sweep was not cut short by a full pool.
    EXPECT_LT(surface.PointCount(), CMetaballPolygoniser::POINT_CAPACITY - 5);
    std::set<int> octants;
    for (i32 i = 0; i < surface.PointCount(); ++i) {
        const Vector4& p = surface.Points()[i];
        // Along an edge the field is interpolated linearly, so the points
        // lie a little outside the true sphere, never inside it.
        EXPECT_GE(Distance(p, balls[0]), SINGLE_RADIUS - 0.01f);
        EXPECT_LE(Distance(p, balls[0]), SINGLE_RADIUS + 0.2f);
        // One bit per axis: a point beyond the centre in x and z but not in y gives 1 + 4 = 5.
        octants.insert((p.x > balls[0].x) | (p.y > balls[0].y) << 1 | (p.z > balls[0].z) << 2);
    }
    EXPECT_EQ(octants.size(), 8u) << "the whole sphere, not a part of it";
}

TEST(MetaballPolygoniser, NoBallNoPoints)
{
    CMetaballPolygoniser surface;
    // A null array must count as no balls, whatever count comes with it.
    surface.SetBalls(nullptr, 3);
    surface.Polygonise(-9, 9, -9, 9, -9, 9, 0);
    EXPECT_EQ(surface.PointCount(), 0);
}

TEST(MetaballPolygoniser, ABoxGivenBelowTheTopIsDroppedWhenItsCornersAgree)
{
    CMetaballPolygoniser surface;
    // The sphere bulges into the box through the middle of one face, between
    // corners that all lie outside it.
    const Vector4 ball(-3.5f, 0.0f, 0.0f, 0);
    surface.SetBalls(&ball, 1);
    // The ball reaches x = -3.5 + 4.29 = 0.79, inside the box, yet the nearest corners are
    // sqrt(3.5² + 4² + 4²) = 6.65 from its centre.
    surface.Polygonise(0, 8, -4, 4, -4, 4, 1);
    EXPECT_EQ(surface.PointCount(), 0) << "missed from depth 1";
    surface.Polygonise(0, 8, -4, 4, -4, 4, 0);
    EXPECT_GT(surface.PointCount(), 0) << "a box at depth 0 is always split";

    // Wholly inside: nothing.
    surface.ClearPoints();
    // The farthest corner is only 0.87 from the centre, so all eight are above the level and the
    // box is dropped.
    surface.Polygonise(-4, -3, -0.5f, 0.5f, -0.5f, 0.5f, 1);
    EXPECT_EQ(surface.PointCount(), 0);
}

TEST(MetaballPolygoniser, ACubeWithOneCornerInsideStoresTheFirstEdgesPoint)
{
    // Only corner 0, (0, 1, 1), lies inside: cube index 254, one triangle
    // whose first edge is edge 0, from corner 0 to corner 1.
    const f32 away = 3.9f / std::sqrt(3.0f);
    const Vector4 ball(-away, 1 + away, 1 + away, 0);
    CMetaballPolygoniser surface;
    surface.SetBalls(&ball, 1);
    // Starting at the final depth turns the box into triangles as it is, without a split.
    surface.Polygonise(0, 1, 0, 1, 0, 1, CMetaballPolygoniser::SUBDIVISION_DEPTH);
    ASSERT_EQ(surface.PointCount(), 1);
    const Vector4& p = surface.Points()[0];
    EXPECT_FLOAT_EQ(p.y, 1.0f);
    EXPECT_FLOAT_EQ(p.z, 1.0f);
    EXPECT_GT(p.x, 0.0f);
    EXPECT_LT(p.x, 1.0f);
    EXPECT_NEAR(surface.Field(p.x, p.y, p.z), CMetaballPolygoniser::ISO_LEVEL, 0.02f);
}

// The corner values the halves share are the ones each would compute for
// itself, and a full pool stops the work: the points are those of the plain
// finder, in its order.
TEST(MetaballPolygoniser, FindsWhatThePlainFinderFinds)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<f32> place(-12.0f, 12.0f);
    for (u32 count : {1u, 2u, 3u, 5u, 9u}) {
        for (u32 trial = 0; trial < 4; ++trial) {
            SCOPED_TRACE(testing::Message() << count << " balls, trial " << trial);
            std::vector<Vector4> balls;
            // The balls spread mainly along x, with y within 6 and z within 1.2 of zero, so that
            // neighbours often merge and their boxes overlap.
            for (u32 i = 0; i < count; ++i)
                balls.emplace_back(place(random), place(random) * 0.5f, place(random) * 0.1f, 0.0f);
            CMetaballPolygoniser surface;
            PolygoniseBalls(surface, balls);
            PlainPolygoniser plain(surface);
            for (const Vector4& b : balls)
                plain.Polygonise(b.x - 9, b.x + 9, b.y - 9, b.y + 9, b.z - 9, b.z + 9, 0);
            // Equal counts are asserted first because the loop indexes both lists by the same i.
            ASSERT_EQ(surface.PointCount(), i32(plain.points.size()));
            for (i32 i = 0; i < surface.PointCount(); ++i) {
                ASSERT_EQ(surface.Points()[i].x, plain.points[size_t(i)].x) << i;
                ASSERT_EQ(surface.Points()[i].y, plain.points[size_t(i)].y) << i;
                ASSERT_EQ(surface.Points()[i].z, plain.points[size_t(i)].z) << i;
            }
        }
    }
}

TEST(MetaballPolygoniser, ClusteredBallsFillThePoolAndNoMore)
{
    for (i32 count : {5, 8, 32}) {
        SCOPED_TRACE(count);
        std::vector<Vector4> balls;
        for (i32 i = 0; i < count; ++i)
            balls.emplace_back(f32(i % 3) * 0.7f, f32(i % 5) * 0.4f, 0.0f, 0.0f);
        CMetaballPolygoniser surface;
        PolygoniseBalls(surface, balls);
        // The lower bound shows that the pool really filled; the upper one is the most that the
        // last accepted cube can reach.
        EXPECT_GE(surface.PointCount(), CMetaballPolygoniser::POINT_CAPACITY - 5);
        EXPECT_LE(surface.PointCount(), CMetaballPolygoniser::POINT_CAPACITY - 1);
    }
}
