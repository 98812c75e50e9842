/*
 * Finds points on the surface where the summed field of a set of balls crosses isoLevel.
 * Polygonise samples a box's corners, Subdivide splits the box into halves recursively and drops
 * parts that show no crossing, and PolygoniseCube turns each remaining smallest box into points by
 * marching cubes. The points go into one fixed pool, which fills across calls until ClearPoints.
 * SetBalls must come first, and the positions it is given have to stay valid while boxes are
 * polygonised.
 */
#include "Effects/Layers/MetaballPolygoniser.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr f64 INTERP_TOLERANCE = 0.00001;
constexpr f32 FIELD_WEIGHT = 0.2f;

// Corner k of a box as (x, y, z) steps on the 3 x 3 x 3 lattice of its
// halves: 0 the low side, 2 the high side.
constexpr i32 CORNER_STEPS[8][3] = {{0, 2, 2}, {2, 2, 2}, {2, 2, 0}, {0, 2, 0},
                                    {0, 0, 2}, {2, 0, 2}, {2, 0, 0}, {0, 0, 0}};

// The eight halves in the order they are visited, as their low lattice step.
constexpr i32 HALF_STEPS[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                  {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};

// Maps steps of 0 to 2 to 0..26 with x changing slowest: the centre (1, 1, 1) is 13 and (2, 0, 2)
// is 20.
constexpr i32 LatticeIndex(i32 i, i32 j, i32 k)
{
    return (i * 3 + j) * 3 + k;
}

Vector4 Corner(f32 x, f32 y, f32 z)
{
    return Vector4(x, y, z, 0.0f);
}

} // namespace

// The pool gets its full size once; ClearPoints resets only the count, so frames reuse the same
// storage.
CMetaballPolygoniser::CMetaballPolygoniser()
    : pool(size_t(POINT_CAPACITY) + 1)
{
}

void CMetaballPolygoniser::SetBalls(const Vector4* positions, i32 count)
{
    balls = positions;
    // A null pointer or a negative count leaves an empty set, whose field is 0 everywhere.
    ballCount = positions ? std::max(count, 0) : 0;
}

void CMetaballPolygoniser::ClearPoints()
{
    pointCount = 0;
}

f32 CMetaballPolygoniser::Field(f32 x, f32 y, f32 z) const
{
    f32 sum = 0.0f;
    for (i32 i = 0; i < ballCount; ++i) {
        const f32 dx = x - balls[i].x, dy = y - balls[i].y, dz = z - balls[i].z;
        const f32 squared = dx * dx + dy * dy + dz * dz;
        // Saves the square root for distant balls, and is needed for the result too: beyond the
        // reach rest would be negative and its square would grow again with distance.
        if (squared >= BALL_REACH * BALL_REACH)
            continue;
        const f32 rest = BALL_REACH - std::sqrt(squared);
        // A point 2 inside the reach gets 0.2 * 4 = 0.8 from this ball, one at the reach gets
        // nothing.
        sum += FIELD_WEIGHT * rest * rest;
    }
    return sum;
}

f32 CMetaballPolygoniser::Evaluate(f32 x, f32 y, f32 z)
{
    ++counts.fieldEvaluations;
    return Field(x, y, z);
}

void CMetaballPolygoniser::Polygonise(f32 x0, f32 x1, f32 y0, f32 y1, f32 z0, f32 z1, i32 depth)
{
    const Box box{x0, x1, y0, y1, z0, z1};
    const f32 xs[2] = {x0, x1}, ys[2] = {y0, y1}, zs[2] = {z0, z1};
    f32 values[8];
    // Halving a step of 0 or 2 gives the low or high entry of the pair, so corner 0 with steps (0,
    // 2, 2) is (x0, y1, z1).
    for (i32 k = 0; k < 8; ++k)
        values[k] = Evaluate(xs[CORNER_STEPS[k][0] / 2], ys[CORNER_STEPS[k][1] / 2], zs[CORNER_STEPS[k][2] / 2]);
    Subdivide(box, values, depth);
}

// The halves share their corners with each other and with the box, so each
// split computes only the 19 lattice points the box's corners do not give;
// the values are the ones every half would compute for itself.
void CMetaballPolygoniser::Subdivide(const Box& box, const f32 values[8], i32 depth)
{
    ++counts.boxes;
    if (PoolFull())
        return;
    // The outermost box is split without this test, as a ball can lie wholly inside it with all
    // eight corners below the level. Further down, a corner exactly at the level is neither above
    // nor below and keeps the box.
    if (depth != 0) {
        bool allAbove = true, allBelow = true;
        for (i32 k = 0; k < 8; ++k) {
            allAbove = allAbove && values[k] > isoLevel;
            allBelow = allBelow && values[k] < isoLevel;
        }
        if (allAbove || allBelow)
            return;
    }
    // Each level halves the sides and gives up to eight times as many boxes: at depth 3 a box 18
    // wide has become cells of 2.25, at most 512 of them.
    if (depth >= subdivisionDepth) {
        PolygoniseCube(box, values);
        return;
    }

    const f32 mx = box.x0 + (box.x1 - box.x0) * 0.5f;
    const f32 my = box.y0 + (box.y1 - box.y0) * 0.5f;
    const f32 mz = box.z0 + (box.z1 - box.z0) * 0.5f;
    const f32 xs[3] = {box.x0, mx, box.x1}, ys[3] = {box.y0, my, box.y1}, zs[3] = {box.z0, mz, box.z1};
    f32 lattice[27];
    bool known[27] = {};
    for (i32 k = 0; k < 8; ++k) {
        const i32 at = LatticeIndex(CORNER_STEPS[k][0], CORNER_STEPS[k][1], CORNER_STEPS[k][2]);
        lattice[at] = values[k];
        known[at] = true;
    }
    for (i32 i = 0; i < 3; ++i)
        for (i32 j = 0; j < 3; ++j)
            for (i32 k = 0; k < 3; ++k)
                if (!known[LatticeIndex(i, j, k)])
                    lattice[LatticeIndex(i, j, k)] = Evaluate(xs[i], ys[j], zs[k]);

    for (const auto& half : HALF_STEPS) {
        const i32 i = half[0], j = half[1], k = half[2];
        const Box part{xs[i], xs[i + 1], ys[j], ys[j + 1], zs[k], zs[k + 1]};
        f32 partValues[8];
        // The half's low step plus the corner's 0 or 1 gives the lattice point: for the half (1,
        // 0, 0), corner 1 is (2, 1, 1), index 22.
        for (i32 c = 0; c < 8; ++c)
            partValues[c] = lattice[LatticeIndex(i + CORNER_STEPS[c][0] / 2, j + CORNER_STEPS[c][1] / 2,
                                                 k + CORNER_STEPS[c][2] / 2)];
        Subdivide(part, partValues, depth + 1);
    }
}

void CMetaballPolygoniser::PolygoniseCube(const Box& box, const f32 values[8])
{
    ++counts.cubes;
    if (PoolFull())
        return;
    // Bit k is set when corner k is below the level, so corners 0 and 3 alone give 1 + 8 = 9. With
    // no corner or all eight below, no edge is cut.
    i32 index = 0;
    for (i32 k = 0; k < 8; ++k)
        if (values[k] < isoLevel)
            index |= 1 << k;
    if (EdgeTable[index] == 0)
        return;

    const f32 xs[2] = {box.x0, box.x1}, ys[2] = {box.y0, box.y1}, zs[2] = {box.z0, box.z1};
    // The row lists three edges per triangle and ends with -1, so triangle 2 starts at row[6].
    const i32* row = TriTable[index];
    i32 appended = 0;
    // Only the first edge of each triangle gives a point.
    for (i32 t = 0; t < CUBE_POINTS && row[3 * t] != -1; ++t) {
        const i32 a = CUBE_EDGES[row[3 * t]][0], b = CUBE_EDGES[row[3 * t]][1];
        const Vector4 pa = Corner(xs[CORNER_STEPS[a][0] / 2], ys[CORNER_STEPS[a][1] / 2], zs[CORNER_STEPS[a][2] / 2]);
        const Vector4 pb = Corner(xs[CORNER_STEPS[b][0] / 2], ys[CORNER_STEPS[b][1] / 2], zs[CORNER_STEPS[b][2] / 2]);
        pool[size_t(pointCount + appended)] = VertexInterp(isoLevel, pa, pb, values[a], values[b]);
        ++appended;
    }
    pointCount += appended;
}

// Finds where the field reaches iso on the edge, taking it as linear between the ends: with iso 1,
// v1 0 and v2 4, mu is 0.25 and the point lies a quarter of the way from p1 to p2.
Vector4 CMetaballPolygoniser::VertexInterp(f32 iso, const Vector4& p1, const Vector4& p2, f32 v1, f32 v2)
{
    if (std::fabs(f64(iso) - f64(v1)) < INTERP_TOLERANCE)
        return p1;
    if (std::fabs(f64(iso) - f64(v2)) < INTERP_TOLERANCE)
        return p2;
    // Nearly equal ends would make the divisor below close to zero.
    if (std::fabs(f64(v1) - f64(v2)) < INTERP_TOLERANCE)
        return p1;
    const f64 mu = (f64(iso) - f64(v1)) / (f64(v2) - f64(v1));
    return Vector4(f32(p1.x + mu * (p2.x - p1.x)), f32(p1.y + mu * (p2.y - p1.y)), f32(p1.z + mu * (p2.z - p1.z)),
                   0.0f);
}
