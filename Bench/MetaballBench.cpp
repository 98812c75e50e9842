// The metaball layer's surface finder on one frame's balls, apart and
// clustered, against a plain marching-cubes pass over the same boxes at the
// same resolution (the whole 16 x 16 x 16 grid of each box, every grid value
// computed once). "vs_full_grid" is the plain pass's time over the adaptive
// one's: above 1 the adaptive pass is the faster. Both stop once the point
// pool is full, as the layer does.
#include "Effects/Layers/MetaballPolygoniser.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr f32 BOX_HALF = 9.0f;
constexpr i32 CELLS = 1 << CMetaballPolygoniser::SUBDIVISION_DEPTH;   // per side of a box

// Apart: a grid 20 units apart, so no box reaches another sphere. Clustered: all
// within a few units of the origin, so the boxes overlap.
std::vector<Vector4> Balls(i32 count, bool clustered)
{
    std::vector<Vector4> balls;
    for (i32 i = 0; i < count; ++i) {
        if (clustered)
            balls.emplace_back(std::sin(f32(i) * 1.7f) * 2.5f, std::cos(f32(i) * 2.3f) * 2.5f,
                               std::sin(f32(i) * 0.9f) * 1.0f, 0.0f);
        else
            balls.emplace_back(f32(i % 4) * 20.0f, f32(i / 4 % 4) * 20.0f, f32(i / 16) * 20.0f, 0.0f);
    }
    return balls;
}

// The yardstick: every grid value of every box, then every cube of it.
class CFullGrid {
public:
    explicit CFullGrid(const CMetaballPolygoniser& field) : field(field) {}

    void Pass(const std::vector<Vector4>& balls)
    {
        points = 0;
        for (const Vector4& b : balls) {
            if (Full())
                return;
            Box(b.x - BOX_HALF, b.y - BOX_HALF, b.z - BOX_HALF, 2.0f * BOX_HALF / f32(CELLS));
        }
    }

    i32 points = 0;
    u64 evaluations = 0;

private:
    static constexpr i32 SIDE = CELLS + 1;

    bool Full() const { return points >= CMetaballPolygoniser::POINT_CAPACITY - CMetaballPolygoniser::CUBE_POINTS; }

    void Box(f32 x0, f32 y0, f32 z0, f32 step)
    {
        for (i32 i = 0; i < SIDE; ++i)
            for (i32 j = 0; j < SIDE; ++j)
                for (i32 k = 0; k < SIDE; ++k)
                    values[(i * SIDE + j) * SIDE + k] = field.Field(x0 + f32(i) * step, y0 + f32(j) * step,
                                                                    z0 + f32(k) * step);
        evaluations += u64(SIDE) * SIDE * SIDE;
        // Corner k of a cube as (x, y, z) steps from its low corner.
        static constexpr i32 steps[8][3] = {{0, 1, 1}, {1, 1, 1}, {1, 1, 0}, {0, 1, 0},
                                            {0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {0, 0, 0}};
        for (i32 i = 0; i < CELLS; ++i)
            for (i32 j = 0; j < CELLS; ++j)
                for (i32 k = 0; k < CELLS; ++k) {
                    if (Full())
                        return;
                    f32 v[8];
                    Vector4 p[8];
                    i32 index = 0;
                    for (i32 c = 0; c < 8; ++c) {
                        const i32 a = i + steps[c][0], b = j + steps[c][1], d = k + steps[c][2];
                        v[c] = values[(a * SIDE + b) * SIDE + d];
                        p[c] = Vector4(x0 + f32(a) * step, y0 + f32(b) * step, z0 + f32(d) * step, 0.0f);
                        if (v[c] < CMetaballPolygoniser::ISO_LEVEL)
                            index |= 1 << c;
                    }
                    const i32* row = TriTable[index];
                    for (i32 t = 0; t < 5 && row[3 * t] != -1; ++t) {
                        const i32 e = row[3 * t];
                        pool[size_t(points++)] = CMetaballPolygoniser::VertexInterp(
                            CMetaballPolygoniser::ISO_LEVEL, p[CUBE_EDGES[e][0]], p[CUBE_EDGES[e][1]],
                            v[CUBE_EDGES[e][0]], v[CUBE_EDGES[e][1]]);
                    }
                }
    }

    const CMetaballPolygoniser& field;
    std::vector<f32> values = std::vector<f32>(size_t(SIDE) * SIDE * SIDE);
    std::vector<Vector4> pool = std::vector<Vector4>(size_t(CMetaballPolygoniser::POINT_CAPACITY) + 1);
};

f64 Seconds(Clock::time_point start)
{
    return std::chrono::duration<f64>(Clock::now() - start).count();
}

void BM_Polygonise(benchmark::State& state, bool clustered)
{
    const std::vector<Vector4> balls = Balls(i32(state.range(0)), clustered);
    CMetaballPolygoniser surface;
    surface.SetBalls(balls.data(), i32(balls.size()));
    CFullGrid plain(surface);
    f64 adaptiveSeconds = 0, plainSeconds = 0;
    i64 points = 0, plainPoints = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        surface.ClearPoints();
        for (const Vector4& b : balls)
            surface.Polygonise(b.x - BOX_HALF, b.x + BOX_HALF, b.y - BOX_HALF, b.y + BOX_HALF, b.z - BOX_HALF,
                               b.z + BOX_HALF, 0);
        benchmark::DoNotOptimize(surface.Points());
        const f64 elapsed = Seconds(start);
        state.SetIterationTime(elapsed);
        adaptiveSeconds += elapsed;
        points += surface.PointCount();

        start = Clock::now();
        plain.Pass(balls);
        benchmark::ClobberMemory();
        plainSeconds += Seconds(start);
        plainPoints += plain.points;
    }
    const f64 frames = f64(state.iterations());
    state.counters["evals/frame"] = f64(surface.counts.fieldEvaluations) / frames;
    state.counters["boxes/frame"] = f64(surface.counts.boxes) / frames;
    state.counters["cubes/frame"] = f64(surface.counts.cubes) / frames;
    state.counters["points/frame"] = f64(points) / frames;
    state.counters["pool_full"] = surface.PointCount() >= CMetaballPolygoniser::POINT_CAPACITY - 5 ? 1 : 0;
    state.counters["grid_evals/frame"] = f64(plain.evaluations) / frames;
    state.counters["grid_points/frame"] = f64(plainPoints) / frames;
    state.counters["vs_full_grid"] = plainSeconds / adaptiveSeconds;
}

void Counts(benchmark::internal::Benchmark* b)
{
    for (i32 n : {1, 3, 8, 16, 32})
        b->Arg(n);
    b->UseManualTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK_CAPTURE(BM_Polygonise, apart, false)->Apply(Counts);
BENCHMARK_CAPTURE(BM_Polygonise, clustered, true)->Apply(Counts);

} // namespace

BENCHMARK_MAIN();
