/*
 * Keeps a rippling height field in memory and turns it into a shaded triangle mesh each frame.
 * Update drives it: it runs a simulation step when the interval has passed, blends the two height
 * buffers into a copy of the flat grid, has ShadeSurface derive the normals, then uploads and
 * draws the result. Heights, vertices, indices and relief maps share one order, row * side +
 * column. CreateBuffer has to run before anything can be drawn, while the simulation needs only
 * the constructor.
 */
#include "Effects/Layers/WaterSurface.h"

#include "Effects/Layers/TextMap.h"
#include "Foundation/TimeBase.h"
#include "Render/RenderDevice.h"
#include "Render/VertexBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// With the aspect below, x runs from -16.8 to 16.8 and y from -12.6 to 12.6, centred on the
// origin.
constexpr f64 GRID_HEIGHT = 25.2;
constexpr f64 GRID_ASPECT = 1.3333333333333333;
constexpr u32 FLAT_COLOUR = 0x00FFFFFF;
constexpr f32 RELIEF_SCALE = 0.005f;        // height of one relief unit
constexpr f32 DAMPING = 0.75f;

Vector3 Position(const Vertex& v)
{
    return {v.x, v.y, v.z};
}

} // namespace

CWaterSurface::CWaterSurface(CRenderDevice* device) : device(device), lastStep(GetTime())
{
    const i32 side = gridSize + 1;
    vertexCount = side * side;
    baseVertices.resize(size_t(vertexCount));
    for (i32 i = 0; i <= gridSize; ++i) {
        for (i32 j = 0; j <= gridSize; ++j) {
            // Column i runs along x and row j along y: i = 63, j = 0 is entry 63, at x = 16.8, y =
            // -12.6, with tu = 1 and tv = 0.
            Vertex& v = baseVertices[size_t(j * side + i)];
            const f32 u = f32(i) / f32(gridSize), t = f32(j) / f32(gridSize);
            v.x = f32((f64(u) - 0.5) * GRID_HEIGHT * GRID_ASPECT);
            v.y = f32((f64(t) - 0.5) * GRID_HEIGHT);
            v.z = 0.0f;
            v.nz = 1.0f;
            v.diffuse = FLAT_COLOUR;
            v.tu = u;
            v.tv = t;
        }
    }
    indices.reserve(size_t(6 * gridSize * gridSize));
    for (i32 j = 0; j < gridSize; ++j) {
        for (i32 i = 0; i < gridSize; ++i) {
            // 64 x 64 vertices end at index 4095, which fits 16 bits. Both triangles wind the same
            // way, so a flat cell gets normals along +z in ShadeSurface.
            const u16 a = u16(side * j + i), b = u16(side * (j + 1) + i);
            indices.insert(indices.end(), {a, u16(a + 1), b, b, u16(a + 1), u16(b + 1)});
        }
    }
    heights[0].assign(size_t(vertexCount), 0.0f);
    heights[1].assign(size_t(vertexCount), 0.0f);
    frame.resize(size_t(vertexCount));

}

CWaterSurface::~CWaterSurface() = default;

void CWaterSurface::CreateBuffer()
{
    vertexBuffer.Reset(device, device->CreateVertexBuffer());
    if (!vertexBuffer)
        return;
    // Not static: every frame rewrites it whole.
    vertexBuffer->Create(0, u32(vertexCount), u32(indices.size()));
    if (Vertex* out = vertexBuffer->Lock()) {
        std::memcpy(out, baseVertices.data(), baseVertices.size() * sizeof(Vertex));
        vertexBuffer->Unlock();
    }
    // The index list is written only here; Update rewrites the vertices alone. The copy is capped
    // by the count the buffer reports.
    if (u16* list = vertexBuffer->GetIndexData()) {
        std::memcpy(list, indices.data(), std::min<size_t>(indices.size(), vertexBuffer->GetIndexCount()) * sizeof(u16));
        vertexBuffer->UnlockIndexData();
    }
}

void CWaterSurface::ReleaseBuffer()
{
    vertexBuffer.Reset();
}

// The map is borrowed: it has to stay alive until Imprint has read it or another call has replaced
// it.
void CWaterSurface::SetImprint(const CTextMap* map)
{
    pendingMap = map;
    imprintPending = true;
}

void CWaterSurface::Update()
{
    const f64 now = GetTime();
    // At most one step per call: after a one-second pause a single step runs and the surplus time
    // is dropped, so f restarts at 0. Halfway, 0.15 s after a step, f is 0.5.
    if (now - lastStep > stepInterval)
        Step(now);
    const f32 f = f32((now - lastStep) / stepInterval);
    WriteVertices(f);
    if (vertexBuffer) {
        if (Vertex* out = vertexBuffer->Lock()) {
            std::memcpy(out, frame.data(), frame.size() * sizeof(Vertex));
            vertexBuffer->Unlock();
            vertexBuffer->Draw(PRIM_TRIANGLELIST);
        }
    }
    if (imprintPending)
        Imprint();
}

void CWaterSurface::Step(f64 now)
{
    lastStep = now;
    // The older buffer is both input and output, then becomes the newest by flipping the index.
    // The former newest is now the older one, so drawing goes on at f = 0 from the heights it was
    // approaching at f = 1.
    const i32 previous = 1 - currentBuffer;
    WaterStep(heights[currentBuffer].data(), heights[previous].data(), gridSize + 1);
    currentBuffer = previous;
}

void CWaterSurface::WriteVertices(f32 f)
{
    const std::vector<f32>& newest = heights[currentBuffer];
    const std::vector<f32>& older = heights[1 - currentBuffer];
    for (size_t v = 0; v < frame.size(); ++v) {
        Vertex& out = frame[v];
        out = baseVertices[v];
        out.z = (1.0f - f) * older[v] + baseVertices[v].z + f * newest[v];
        // The flat grid's nz of 1 must go, or it would be added to the face normals in
        // ShadeSurface.
        out.nx = out.ny = out.nz = 0.0f;
    }
    ShadeSurface(frame.data(), vertexCount, indices.data(), indices.size());
}

void CWaterSurface::Imprint()
{
    imprintPending = false;
    if (!pendingMap)
        return;
    // Only the first N^2 entries: the rest of the last but one row and the
    // last row are never pressed in.
    const std::vector<u32>& map = pendingMap->GetMap();
    std::vector<f32>& newest = heights[currentBuffer];
    const size_t count = std::min({size_t(gridSize * gridSize), map.size(), newest.size()});
    for (size_t p = 0; p < count; ++p)
        if (map[p] != 0)
            newest[p] += f32(map[p]) * RELIEF_SCALE;
    pendingMap = nullptr;
}

void WaterStep(const f32* current, f32* previous, i32 side)
{
    for (i32 row = 1; row < side - 1; ++row) {
        for (i32 column = 1; column < side - 1; ++column) {
            const i32 p = row * side + column;
            const f32 sum = current[p - 1] + current[p + 1] + current[p - side] + current[p + side] +
                            current[p - side - 1] + current[p - side + 1] + current[p + side - 1] +
                            current[p + side + 1];
            // Neighbours come from current alone, so previous can be overwritten in place. A lone
            // 1 in current over a zero previous gives 0.1875 to each interior neighbour and 0 at
            // its own place.
            previous[p] = (sum * 0.25f - previous[p]) * DAMPING;
        }
    }
    for (i32 k = 0; k < side; ++k) {
        previous[k] = 0.0f;
        previous[(side - 1) * side + k] = 0.0f;
        previous[k * side] = 0.0f;
        previous[k * side + side - 1] = 0.0f;
    }
}

void ShadeSurface(Vertex* vertices, i32 vertexCount, const u16* indices, size_t indexCount)
{
    for (size_t t = 0; t + 2 < indexCount; t += 3) {
        Vertex& a = vertices[indices[t]];
        Vertex& b = vertices[indices[t + 1]];
        Vertex& c = vertices[indices[t + 2]];
        const Vector3 pa = Position(a), pb = Position(b), pc = Position(c);
        const Vector3 A = {pc.x - pb.x, pc.y - pb.y, pc.z - pb.z};
        const Vector3 B = {pb.x - pa.x, pb.y - pa.y, pb.z - pa.z};
        // Cross product of edge a to b with edge b to c. It is normalised before being added, so
        // each triangle weighs the same whatever its area; one without area adds nothing.
        Vector3 n = {B.y * A.z - B.z * A.y, B.z * A.x - B.x * A.z, B.x * A.y - B.y * A.x};
        const f32 length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (length > 0.0f)
            n = {n.x / length, n.y / length, n.z / length};
        for (Vertex* v : {&a, &b, &c}) {
            v->nx += n.x;
            v->ny += n.y;
            v->nz += n.z;
        }
    }
    for (i32 i = 0; i < vertexCount; ++i) {
        Vertex& v = vertices[i];
        const f32 length = std::sqrt(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz);
        if (length > 0.0f) {
            v.nx /= length;
            v.ny /= length;
            v.nz /= length;
        }
        // Level water has the normal (0, 0, 1) and shifts nothing; a normal with x = 0.1 moves tu2
        // by 0.1.
        v.tu2 = v.tu + v.nx;
        v.tv2 = v.tv + v.ny;
    }
}
