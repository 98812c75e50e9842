/*
 * Lays a flat grid over a four-corner mesh and moves it as a damped wave held in two height
 * buffers that swap roles. Init builds the grid and fills both buffers, so it must come before
 * BeforeDraw, which runs Update while the mesh is in view. When a step is due, Update may put a
 * drop in the current buffer, has Ripple write the next step over the older one, and swaps them.
 * On every call it then offsets the vertices from the kept flat grid by a blend of the two.
 */
#include "Effects/Modifiers/WaterPlane.h"

#include "Effects/Common/RandomForms.h"
#include "Foundation/Log.h"
#include "Foundation/Random.h"
#include "Scene/MDLScene.h"
#include "Scene/Mesh.h"
#include "Script/ModifiersFactory.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

TModifierRegistration<CWaterPlane> registration("WaterPlane");

constexpr u32 GRID_COLOUR = 0x00FFFFFF;
constexpr i32 DROP_BORDER = 4;               // first row and column a drop may hit

Vector3 PositionOf(const Vertex& v)
{
    return Vector3(v.x, v.y, v.z);
}

// a + (b - a) t
Vector3 Between(const Vector3& a, const Vector3& b, f32 t)
{
    return Vector3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

} // namespace

CWaterPlane::CWaterPlane(CRenderDevice* device, CMDLScene* model) : CModifier(device, model)
{
    AddStringParameter("Object", &Object);
    AddIntParameter("SquareSize", &SquareSize);
    AddFloatParameter("UpdateFrequency", &UpdateFrequency);
    AddFloatParameter("PeakFrequency", &PeakFrequency);
    AddFloatParameter("PeakSize", &PeakSize);
    AddFloatParameter("Density", &Density);
    AddBoolParameter("AlreadyMoving", &AlreadyMoving);
    AddBoolParameter("InvertNormals", &InvertNormals);
}

CWaterPlane::~CWaterPlane() = default;

void CWaterPlane::Init()
{
    mesh = model->FindMesh(Object.c_str());
    if (!mesh)
        Error("Could not find meshe [%s]", Object.c_str());
    BuildGrid();
}

void CWaterPlane::BuildGrid()
{
    if (mesh->GetName().find(".UserModif") == std::string::npos)
        Error("Cannot use mesh [%s], must have the flag .UserModif", Object.c_str());
    if (mesh->vertices.size() != 4)
        Error("Cannot use mesh [%s], must have exactly 4 vertices, (Currently has %d)", Object.c_str(),
              i32(mesh->vertices.size()));
    // The range is enforced before anything is sized from it: the largest grid has 65536 vertices,
    // whose last index, 65535, still fits 16 bits.
    const i32 held = std::clamp(SquareSize, MIN_SQUARE_SIZE, MAX_SQUARE_SIZE);
    if (held != SquareSize)
        Log("WaterPlane [%s] : SquareSize %d held to %d", Object.c_str(), SquareSize, held);
    SquareSize = held;
    DampingDivisor();        // a Density below 1 is logged here, before the first step
    const i32 n = SquareSize;

    const Vector3 c0 = PositionOf(mesh->vertices[0]), c1 = PositionOf(mesh->vertices[1]);
    const Vector3 c2 = PositionOf(mesh->vertices[2]), c3 = PositionOf(mesh->vertices[3]);
    normal = Vector4(c0.y * c1.z - c0.z * c1.y, c0.z * c1.x - c0.x * c1.z, c0.x * c1.y - c0.y * c1.x, 0.0f);
    const f32 length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    if (length > 0.0f)
        normal = Vector4(normal.x / length, normal.y / length, normal.z / length, 0.0f);

    // Every grid vertex is lit as the quad was.
    Vertex flat = mesh->vertices[0];
    flat.diffuse = GRID_COLOUR;
    flat.tu2 = flat.tv2 = 0.0f;
    mesh->vertices.assign(size_t(n) * n, flat);
    // Corners 0 and 1 end the first row, corners 2 and 3 the last, so p and q slide down the two
    // sides. With n = 6, row 1 has a = 0.2 and column 5 has b = 1, which lands on q, a fifth of
    // the way from corner 1 to corner 3.
    for (i32 r = 0; r < n; ++r) {
        const f32 a = f32(r) / f32(n - 1);
        const Vector3 p = Between(c0, c2, a), q = Between(c1, c3, a);
        for (i32 c = 0; c < n; ++c) {
            const f32 b = f32(c) / f32(n - 1);
            const Vector3 at = Between(p, q, b);
            Vertex& v = mesh->vertices[size_t(r) * n + c];
            v.x = at.x;
            v.y = at.y;
            v.z = at.z;
            v.tu = b;
            v.tv = a;
        }
    }

    const u32 cells = u32(n - 1) * u32(n - 1);
    mesh->faces.resize(2 * cells);
    mesh->faceCount = 2 * cells;
    Face* face = mesh->faces.data();
    const u32 side = u32(n);
    for (u32 i = 0; i + 1 < side; ++i) {
        for (u32 j = 0; j + 1 < side; ++j) {
            const u32 k = i * side + j;
            // Both branches split the cell along the same diagonal, k + 1 to k + side; only the
            // winding differs, which turns the faces over.
            if (InvertNormals) {
                *face++ = {k, k + side, k + 1};
                *face++ = {k + 1, k + side, k + side + 1};
            } else {
                *face++ = {k, k + 1, k + side};
                *face++ = {k + side, k + 1, k + side + 1};
            }
        }
    }
    // Keeps the flat grid as the rest positions Update moves from.
    mesh->ParseNameFlags();
    mesh->Prepare();

    for (std::vector<f32>& buffer : heights)
        buffer.assign(size_t(n) * n, 0.0f);
    current = 0;
    if (AlreadyMoving) {
        for (i32 column = 1; column < n - 1; ++column)
            for (i32 row = 1; row < n - 1; ++row)
                heights[0][size_t(row) * n + column] =
                    ((Flicker() - 0.5f) * PeakSize + heights[1][size_t(row - 1) * n + column]) * 0.5f;
    }
}

// Truncates Density, so 100.9 gives 100, and caps it first because converting a float beyond the
// i32 range is undefined.
i32 CWaterPlane::DampingDivisor()
{
    // Below 1 the step would divide by zero (or by a negative count).
    if (Density >= 1.0f)
        return i32(std::min(Density, f32(std::numeric_limits<i32>::max() / 2)));
    if (!densityLogged) {
        Log("WaterPlane [%s] : Density %.2f held to 1", Object.c_str(), Density);
        densityLogged = true;
    }
    return 1;
}

void CWaterPlane::BeforeDraw()
{
    if (model->IsMeshVisible(mesh))
        Update();
}

void CWaterPlane::Drop()
{
    const i32 n = SquareSize;
    // With n = 32 a non-negative remainder is 0 to 26 and the row 4 to 30, so k - n and k + n stay
    // inside the grid.
    const i32 row = Rand() % (n - DROP_BORDER - 1) + DROP_BORDER;
    const i32 column = Rand() % (n - DROP_BORDER - 1) + DROP_BORDER;
    const size_t k = size_t(row) * n + column;
    std::vector<f32>& field = heights[current];
    field[k] = PeakSize;
    for (const size_t neighbour : {k - 1, k + 1, k - n, k + n})
        field[neighbour] = PeakSize * 0.5f;
}

void CWaterPlane::Update()
{
    const f32 local = localTime;
    // A clock started again (RESTART) counts its steps and drops afresh.
    if (local < lastStepTime) {
        lastStepTime = local;
        lastDropTime = std::min(lastDropTime, local);
    }
    const bool timed = UpdateFrequency > 0.0f;
    // At most one step is taken per call, so a long gap out of view is not caught up. Drops are
    // tested only here and wait for a step.
    if (!timed || local - lastStepTime > UpdateFrequency) {
        lastStepTime = local;
        if (local - lastDropTime > PeakFrequency) {
            // The drop goes in before the ripple, which reads the current buffer, so it spreads in
            // this same step.
            Drop();
            lastDropTime = local;
        }
        Ripple(1 - current, DampingDivisor());
        current = 1 - current;
    }

    // Right after a timed step f is 0 and the older buffer is drawn, so the picture runs one step
    // behind. At 0.06 s into a 0.15 s step f is 0.4, and a height going from 10 to 20 is drawn at
    // 14. Untimed, f is 1 and only the newest step shows.
    const f32 f = timed ? (local - lastStepTime) / UpdateFrequency : 1.0f;
    const std::vector<f32>& newest = heights[current];
    const std::vector<f32>& previous = heights[1 - current];
    const size_t count = std::min({mesh->vertices.size(), mesh->keptVertices.size(), newest.size()});
    for (size_t i = 0; i < count; ++i) {
        const f32 h = (1.0f - f) * previous[i] + f * newest[i];
        const Vertex& rest = mesh->keptVertices[i];
        Vertex& v = mesh->vertices[i];
        v.x = rest.x + h * normal.x;
        v.y = rest.y + h * normal.y;
        v.z = rest.z + h * normal.z;
    }
}

void CWaterPlane::Ripple(i32 target, i32 density)
{
    const size_t n = size_t(SquareSize);
    const std::vector<f32>& src = heights[current];
    std::vector<f32>& dst = heights[target];
    const f32 loss = 1.0f / f32(density);
    for (size_t row = 1; row + 1 < n; ++row) {
        for (size_t column = 1; column + 1 < n; ++column) {
            const size_t k = row * n + column;
            const f32 s = src[k - n - 1] + src[k - n] + src[k - n + 1] + src[k - 1] + src[k + 1] + src[k + n - 1] +
                          src[k + n] + src[k + n + 1];
            // A quarter of the eight neighbours' sum is twice their mean; subtracting the cell's
            // older height, still in dst[k], makes the wave swing back. If that height is 0, the
            // centre of a 50-unit drop with four neighbours at 25 gets s = 100 and v = 25, and a
            // density of 100 leaves 24.75.
            const f32 v = s * 0.25f - dst[k];
            dst[k] = v - v * loss;
        }
    }
}

void CWaterPlane::Release()
{
    CModifier::Release();
    if (!mesh)
        return;
    mesh->flags |= MESH_HIDDEN;
    mesh->BuildStateBlock();
}
