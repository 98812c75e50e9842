/*
 * Captures what is drawn between BeforeDraw and AfterDraw in a texture, then draws that texture on
 * a rippling grid. Init builds the flat grid and its indices once. Each AfterDraw recomputes
 * heights from localTime, sums triangle normals from them, and turns the normals into texture
 * shifts while copying the working vertices to the vertex buffer. The three steps depend on that
 * order, because ComputeHeights also clears the normals that ComputeNormals adds to. The
 * redirected flag tells Release whether the target is still bound.
 */
#include "Effects/Modifiers/Mercure.h"

#include "Foundation/Log.h"
#include "Render/RenderDevice.h"
#include "Render/Texture.h"
#include "Render/TransformScope.h"
#include "Render/VertexBuffer.h"
#include "Script/ModifiersFactory.h"

#include <algorithm>
#include <cmath>

namespace {

TModifierRegistration<CMercure> registration("Mercure");

constexpr u32 GRID_COLOUR = 0x00FFFFFF;
constexpr f32 RING_FREQUENCY = 10.0f;
constexpr f32 RING_HEIGHT = 0.004f;
constexpr f32 NORMAL_SHIFT = 0.5f;           // of the texture coordinates, per unit of normal

void Normalise(f32& x, f32& y, f32& z)
{
    // A zero vector is left as it is, which avoids a division by zero.
    const f32 length = std::sqrt(x * x + y * y + z * z);
    if (length > 0.0f) {
        x /= length;
        y /= length;
        z /= length;
    }
}

} // namespace

CMercure::CMercure(CRenderDevice* device, CMDLScene* model) : CModifier(device, model)
{
    AddFloatParameter("WaveCountX", &WaveCountX);
    AddFloatParameter("WaveCountY", &WaveCountY);
    AddFloatParameter("Attenuation", &Attenuation);
    AddIntParameter("GridSize", &GridSize);
    AddIntParameter("Effect", &Effect);
    AddIntParameter("Variant", &Variant);
}

CMercure::~CMercure() = default;

void CMercure::Init()
{
    // At 255 cells there are 256 x 256 vertices, so the last index is 65535, the largest a u16
    // holds.
    const i32 held = std::clamp(GridSize, MIN_GRID_SIZE, MAX_GRID_SIZE);
    if (GridSize > MAX_GRID_SIZE)
        Log("Mercure : GridSize %d held to %d", GridSize, held);
    GridSize = held;
    const u32 g = u32(GridSize), w = g + 1;

    vertexBuffer.Reset(device, device->CreateVertexBuffer());
    renderTarget.Reset(device, device->CreateTexture());
    if (renderTarget)
        renderTarget->CreateRenderTarget(TARGET_SIDE, nullptr, 0);
    if (!vertexBuffer)
        return;
    // Each cell is two triangles of three indices: 40 cells a side make 1681 vertices and 9600
    // indices.
    vertexBuffer->Create(0, w * w, 6 * g * g);
    vertexCount = i32(w * w);
    vertices.assign(size_t(w) * w, Vertex());

    Vertex* out = vertexBuffer->Lock();
    for (u32 a = 0; a <= g; ++a) {
        for (u32 b = 0; b <= g; ++b) {
            Vertex& v = vertices[b * w + a];
            // Positions run from -0.5 to 0.5, which fills the 1 x 1 orthographic view set in
            // AfterDraw.
            v.x = f32(a) / f32(g) - 0.5f;
            v.y = f32(b) / f32(g) - 0.5f;
            v.nz = 1.0f;
            v.diffuse = GRID_COLOUR;
            v.tu2 = f32(a) / f32(g);
            // Texture rows run downwards while y runs upwards, so this coordinate is flipped.
            v.tv2 = 1.0f - f32(b) / f32(g);
            if (out)
                out[b * w + a] = v;
        }
    }
    if (out)
        vertexBuffer->Unlock();

    if (u16* index = vertexBuffer->GetIndexData()) {
        for (u32 r = 0; r < g; ++r) {
            for (u32 c = 0; c < g; ++c) {
                // The lower corner of the cell. With 4 cells a side, row 1 and column 2 give k = 7
                // and the triangles 7, 8, 12 and 12, 8, 13.
                const u32 k = w * r + c;
                for (const u32 corner : {k, k + 1, k + w, k + w, k + 1, k + w + 1})
                    *index++ = u16(corner);
            }
        }
    }
    vertexBuffer->UnlockIndexData();
}

void CMercure::Release()
{
    CModifier::Release();
    // Never a target deleted while the drawing still goes into it.
    if (redirected) {
        device->SetRenderTarget(nullptr, 0);
        redirected = false;
    }
    vertexBuffer.Reset();
    renderTarget.Reset();
}

void CMercure::BeforeDraw()
{
    device->SetRenderTarget(renderTarget.Get(), 0);
    device->Clear(0);
    redirected = true;
}

void CMercure::AfterDraw()
{
    const CTransformScope transforms(device);
    // The redirect ends before any early return, so the screen is the target again even without a
    // vertex buffer. It must also end before the target is read as a texture.
    device->SetRenderTarget(nullptr, 0);
    redirected = false;
    device->SetLighting(false);
    device->SetAlphaBlendEnable(false);
    device->SetZEnable(false);
    device->SetCullMode(CULL_NONE);
    device->SetOrtho(1.0f, 1.0f, 20.0f, -20.0f);
    device->SetTexture(0, renderTarget.Get());
    if (!vertexBuffer)
        return;

    ComputeHeights();
    ComputeNormals();
    Vertex* out = vertexBuffer->Lock();
    for (size_t i = 0; i < vertices.size(); ++i) {
        Vertex& v = vertices[i];
        Normalise(v.nx, v.ny, v.nz);
        // The shift starts from the rest mapping each frame, so it never builds up. A flat spot
        // has nx and ny of 0 and no shift; an nx of 0.1 moves tu by 0.05.
        v.tu = v.tu2 + NORMAL_SHIFT * v.nx;
        v.tv = v.tv2 + NORMAL_SHIFT * v.ny;
        if (out)
            out[i] = v;
    }
    if (!out)
        return;
    vertexBuffer->Unlock();
    vertexBuffer->Draw(PRIM_TRIANGLELIST);
}

void CMercure::ComputeHeights()
{
    const f32 local = localTime;
    const bool rings = Variant == 1 || Variant == 2;
    for (size_t i = 0; i < vertices.size(); ++i) {
        Vertex& v = vertices[i];
        const f32 d = std::sqrt(v.x * v.x + v.y * v.y);
        f32 z;
        if (rings) {
            const f32 e = 1.0f - d;
            // A crest keeps e + local constant, so as time grows e falls and the ring moves
            // outwards. The second sine fades the height from about 0.004 at the centre to 0.0012
            // in the corners.
            z = std::sin((e + local) * RING_FREQUENCY) * std::sin(e * RING_HEIGHT);
        } else {
            // Each vertex has its own phase speed, taken from its index, so neighbours drift apart
            // as time goes on.
            const f32 s = std::sin(f32(i)) * local;
            z = std::fabs(std::cos(d + local) * std::cos(WaveCountY * v.y + s) * std::sin(WaveCountX * v.x + s)) /
                Attenuation;
        }
        // An Attenuation of 0 (or an endless wave count) leaves the surface flat, not undefined.
        v.z = std::isfinite(z) ? z : 0.0f;
        v.nx = v.ny = v.nz = 0.0f;
    }
}

void CMercure::ComputeNormals()
{
    const u16* index = vertexBuffer->GetIndexData();
    // Without index data the count is 0 and the normals stay zero, so the picture is drawn
    // unshifted.
    const u32 count = index ? vertexBuffer->GetIndexCount() : 0;
    for (u32 t = 0; t + 2 < count; t += 3) {
        Vertex& a = vertices[index[t]];
        Vertex& b = vertices[index[t + 1]];
        Vertex& c = vertices[index[t + 2]];
        const f32 ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
        const f32 vx = c.x - b.x, vy = c.y - b.y, vz = c.z - b.z;
        f32 nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        // Each face normal gets length 1 before it is added, so large and small triangles weigh
        // the same at a shared vertex.
        Normalise(nx, ny, nz);
        for (Vertex* v : {&a, &b, &c}) {
            v->nx += nx;
            v->ny += ny;
            v->nz += nz;
        }
    }
    vertexBuffer->UnlockIndexData();
}
