/*
 * Ripples a textured grid by rewriting its vertices on the CPU at each render. Init loads the
 * picture, makes the buffer and writes the index list once, as the way the vertices join up stays
 * the same. PhaseRender works out one colour for the whole grid, has WriteGrid fill the locked
 * buffer with positions, wave heights and that colour, then draws it. The placement and Effect
 * fields are read at each render, so a changed value shows in the next frame.
 */
#include "Effects/Layers/OnduleGFXLayer.h"

#include "Effects/Common/Levels.h"
#include "Effects/Common/ParameterPairs.h"
#include "Effects/Common/PhaseScope.h"
#include "Effects/Common/Pictures.h"
#include "Effects/Common/RandomForms.h"
#include "Effects/Common/RenderStates.h"
#include "Render/RenderCamera.h"
#include "Render/RenderDevice.h"
#include "Render/VertexBuffer.h"
#include "Script/LayerFactory.h"

#include <cmath>

namespace {

TLayerRegistration<COnduleGFXLayer> registration("OnduleGFXLayer");

const RenderCamera CAMERA = {Vector4(0.0f, 0.0f, 6.5f, 0.0f), Vector4(), 0.7f, 1.0f, 1500.0f, 0.0f};
constexpr f32 FLICKER_LEVEL = 60.0f;             // in units of 255 at full intensity

} // namespace

COnduleGFXLayer::COnduleGFXLayer(CRenderDevice* device, const LayerOperations* childOperations)
    : CEnvelopeLayer(device, childOperations)
{
    RegisterIntPair(*this, 6, "Effect", &Effect);
    RegisterStringPair(*this, 0, "AlphaTexture", &AlphaTexture);
    RegisterStringPair(*this, 1, "Texture", &Texture);
    RegisterFloatPair(*this, 2, "XOffset", &XOffset);
    RegisterFloatPair(*this, 3, "YOffset", &YOffset);
    RegisterFloatPair(*this, 4, "XScale", &XScale);
    RegisterFloatPair(*this, 5, "YScale", &YScale);
    name = DefaultName("Ondule Gfx Layer [%X]");
}

COnduleGFXLayer::~COnduleGFXLayer() = default;

void COnduleGFXLayer::Init()
{
    CEnvelopeLayer::Init();
    texture = LoadPicture(device, Texture, AlphaTexture);
    grid.Reset(device, device->CreateVertexBuffer());
    // With no buffer, PhaseRender finds grid empty as well and draws nothing.
    if (!grid)
        return;
    grid->Create(0, GRID_VERTICES, GRID_INDICES);
    if (Vertex* vertices = grid->Lock()) {
        WriteGrid(vertices, 0xFFFFFFFF, 0.0f, false);
        grid->Unlock();
    }
    if (u16* indices = grid->GetIndexData()) {
        const u32 n = u32(gridSize);
        u32 at = 0;
        for (u32 r = 0; r < n; ++r)
            for (u32 c = 0; c < n; ++c) {
                // k is the cell's first corner and k + n + 1 the vertex one row on. With n = 63,
                // the cell r = 1, c = 2 has k = 66 and gives the triangles 66, 67, 130 and 130,
                // 67, 131. The last vertex is 4095, so every index fits in 16 bits.
                const u32 k = (n + 1) * r + c;
                for (u32 index : {k, k + 1, k + n + 1, k + n + 1, k + 1, k + n + 2})
                    indices[at++] = u16(index);
            }
    }
    grid->UnlockIndexData();
}

void COnduleGFXLayer::Release()
{
    CLayer::Release();
    texture.Reset();
    grid.Reset();
}

void COnduleGFXLayer::BeginRender()
{
    device->SetCullMode(CULL_NONE);
    SetCamera(device, CAMERA);
    SetAlphaTypeStates(device, 0);
    device->SetCullMode(CULL_NONE);
    device->SetTexture(0, texture.Get());
}

void COnduleGFXLayer::EndRender()
{
    ResetPictureStates(device);
}

void COnduleGFXLayer::WriteGrid(Vertex* vertices, u32 colour, f32 t, bool wave) const
{
    const i32 n = gridSize;
    for (i32 r = 0; r <= n; ++r)
        for (i32 c = 0; c <= n; ++c) {
            const f32 u = f32(c) / f32(n), v = f32(r) / f32(n);
            Vertex& vertex = vertices[(n + 1) * r + c];
            vertex = Vertex();
            vertex.x = (u - 0.5f) * XScale + XOffset;
            vertex.y = (v - 0.5f) * YScale + YOffset;
            if (wave) {
                // The distance is taken after the offset, from the layer's origin and not the
                // grid's centre, so the offsets slide the picture across the rings. The height
                // stays between -2 and 2, and the whole grid is flat whenever cos(t) is 0.
                const f32 d = std::sqrt(vertex.x * vertex.x + vertex.y * vertex.y);
                vertex.z = 2.0f * std::sin(0.25f * d - t) * std::cos(t);
            }
            vertex.nz = 1.0f;
            vertex.diffuse = colour;
            // Seen from +z, the screen's left is the grid's +x side: u 0 there.
            vertex.tu = 1.0f - u;
            vertex.tv = 1.0f - v;
        }
}

void COnduleGFXLayer::PhaseRender()
{
    const TPhaseScope scope(device, this, &COnduleGFXLayer::BeginRender, &COnduleGFXLayer::EndRender);
    const f32 I = envelopeIntensity;
    // One draw serves the whole grid: at intensity 1, a draw of 0.5 gives level 30 under Effect 1,
    // against a steady 255 otherwise.
    const f32 level = Effect == 1 ? UnitRandom() * I * FLICKER_LEVEL : I * 255.0f;
    const u32 colour = WithAlpha(0xFFFFFFFF, level);
    if (grid) {
        if (Vertex* vertices = grid->Lock()) {
            WriteGrid(vertices, colour, localTime, true);
            grid->Unlock();
            grid->Draw(PRIM_TRIANGLELIST);
        }
    }
}
