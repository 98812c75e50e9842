#pragma once
// The metaball layer's surface finder: marching cubes on an adaptive grid.
// A box is split into eight down to a fixed depth; from depth 1 on, a box
// whose eight corners all lie inside or all outside the surface is dropped
// with its whole subtree. Each cube of the finest level stores the first
// edge point of each of its triangles in a fixed pool, so the layer can put
// one sprite on every surface triangle.
//
// The field at p sums 0.2 * (5 - d)^2 over the balls nearer than 5 (d the
// distance to the ball); a ball alone crosses the iso level 0.1 at
// 5 - sqrt(0.5), about 4.29 from its centre.
//
// Cube corners of the box (x0..x1, y0..y1, z0..z1): 0 to 3 go round the y1
// face from (x0, y1, z1), (x1, y1, z1), (x1, y1, z0) to (x0, y1, z0); corner
// k + 4 lies below corner k on the y0 face. Edges 0-3 join the y1 face's
// corners in order, 4-7 the y0 face's, 8-11 join corner k to k + 4.
#include "Foundation/Math.h"
#include "Foundation/Types.h"

#include <vector>

// Bit e of entry i: edge e crosses the surface in the cube of index i.
extern const u32 EdgeTable[256];
// Row i: the cube's triangles as triples of edge numbers, -1 after the last.
extern const i32 TriTable[256][16];
// The two corners of each edge.
constexpr i32 CUBE_EDGES[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                   {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

// What one pass cost, for measuring.
struct PolygoniserCounts {
    u64 boxes = 0;              // boxes visited, the given ones included
    u64 fieldEvaluations = 0;   // field values computed (each one distance per ball)
    u64 cubes = 0;              // finest-level cubes polygonised
};

class CMetaballPolygoniser {
public:
    static constexpr i32 POINT_CAPACITY = 2000;
    static constexpr i32 CUBE_POINTS = 5;           // at most five triangles a cube
    static constexpr f32 ISO_LEVEL = 0.1f;
    static constexpr i32 SUBDIVISION_DEPTH = 4;     // 16 x 16 x 16 cubes a box at most
    static constexpr f32 BALL_REACH = 5.0f;         // a ball further away adds nothing

                    CMetaballPolygoniser();

    // The field's balls: x, y, z of count entries, read until the next call.
    void            SetBalls(const Vector4* positions, i32 count);
    void            ClearPoints();

    // Appends the surface inside the box to the pool. A box given at depth 0
    // is never dropped; once the pool has fewer than five places left no
    // cube stores anything more.
    void            Polygonise(f32 x0, f32 x1, f32 y0, f32 y1, f32 z0, f32 z1, i32 depth);

    // Where the field crosses iso on the edge from p1 (value v1) to p2 (v2);
    // an end within 0.00001 of iso, or two values that close, gives that end.
    static Vector4  VertexInterp(f32 iso, const Vector4& p1, const Vector4& p2, f32 v1, f32 v2);

    f32             Field(f32 x, f32 y, f32 z) const;

    const Vector4*  Points() const { return pool.data(); }
    i32             PointCount() const { return pointCount; }
    PolygoniserCounts counts;

private:
    struct Box {
        f32 x0, x1, y0, y1, z0, z1;
    };

    void            Subdivide(const Box& box, const f32 values[8], i32 depth);
    void            PolygoniseCube(const Box& box, const f32 values[8]);
    bool            PoolFull() const { return pointCount >= pointCapacity - CUBE_POINTS; }
    f32             Evaluate(f32 x, f32 y, f32 z);

    std::vector<Vector4> pool;                   // capacity + 1 entries, x, y, z used
    i32             pointCount = 0;
    i32             pointCapacity = POINT_CAPACITY;
    f32             isoLevel = ISO_LEVEL;
    i32             subdivisionDepth = SUBDIVISION_DEPTH;
    const Vector4*  balls = nullptr;             // not owned
    i32             ballCount = 0;
};
