#include "Effects/Layers/TrouDuVers.h"

#include "Effects/Common/Levels.h"
#include "Effects/Common/Pictures.h"
#include "Effects/Common/RandomForms.h"
#include "Effects/Common/RenderStates.h"
#include "Foundation/Log.h"
#include "Render/RenderCamera.h"
#include "Render/RenderDevice.h"
#include "Render/Texture.h"
#include "Render/TransformScope.h"
#include "Render/VertexBuffer.h"
#include "Scene/MDLScene.h"
#include "Script/LayerFactory.h"

#include <algorithm>
#include <cmath>

namespace {

TLayerRegistration<CTrouDuVers> registration("TrouDuVers");

constexpr f32 PI = 3.1415927f;
constexpr f32 HALF_PI = 1.5707964f;
constexpr f32 GRID_SPAN = 55.0f;             // the grid's side in world units
constexpr u32 GRID_COLOUR = 0x77FFFFFF;
constexpr f32 FOG_START = 20.0f;
constexpr f32 FOG_END = 60.0f;

const RenderCamera GRID_CAMERA = {Vector4(0.0f, 0.0f, 20.0f, 0.0f), Vector4(0.0f, 0.0f, 0.0f, 0.0f), HALF_PI, 0.1f,
                                  20.0f, 0.0f};

Vertex FanVertex(f32 x, f32 y, u32 colour, f32 u, f32 v)
{
    Vertex vertex;
    vertex.x = x;
    vertex.y = y;
    vertex.diffuse = colour;
    vertex.tu = u;
    vertex.tv = v;
    return vertex;
}

// Grid vertex of row r and column c as Init lays it out, at height z. The
// steps are taken in floating point.
Vertex GridVertex(u32 r, u32 c, f32 z, u32 colour)
{
    const f32 across = f32(c) / f32(CTrouDuVers::GRID_CELLS), up = f32(r) / f32(CTrouDuVers::GRID_CELLS);
    Vertex vertex;
    vertex.x = (across - 0.5f) * GRID_SPAN;
    vertex.y = (up - 0.5f) * GRID_SPAN;
    vertex.z = z;
    vertex.nz = 1.0f;
    vertex.diffuse = colour;
    vertex.tu = 1.0f - across;
    vertex.tv = 1.0f - up;
    return vertex;
}

} // namespace

CTrouDuVers::CTrouDuVers(CRenderDevice* device, const LayerOperations* childOperations)
    : CEnvelopeLayer(device, childOperations)
{
    glowFan[0] = FanVertex(0.0f, 0.0f, 0xFFFFAAFF, 0.5f, 0.5f);
    glowFan[1] = FanVertex(0.5f, 0.5f, 0, 1.0f, 0.0f);
    glowFan[2] = FanVertex(0.5f, -0.5f, 0, 1.0f, 1.0f);
    glowFan[3] = FanVertex(-0.5f, -0.5f, 0, 0.0f, 1.0f);
    glowFan[4] = FanVertex(-0.5f, 0.5f, 0, 0.0f, 0.0f);
    glowFan[5] = glowFan[1];
    AddStringParameter("MDLFile", &MDLFile);
    AddStringParameter("AlphaTexture", &AlphaTexture);
    AddStringParameter("Texture", &Texture);
}

CTrouDuVers::~CTrouDuVers() = default;

void CTrouDuVers::Init()
{
    CEnvelopeLayer::Init();
    model = std::make_unique<CMDLScene>(device);
    model->Load(MDLFile.c_str());
    model->LoadHalos();
    renderTarget.Reset(device, device->CreateTexture());
    if (renderTarget)
        renderTarget->CreateRenderTarget(TARGET_SIDE, nullptr, 0);
    grid.Reset(device, device->CreateVertexBuffer());
    BuildGrid();
    FindTunnel();
    texture = LoadPicture(device, Texture, AlphaTexture);
}

void CTrouDuVers::BuildGrid()
{
    if (!grid)
        return;
    grid->Create(0, GRID_VERTICES, GRID_INDICES);
    if (Vertex* out = grid->Lock()) {
        for (u32 r = 0; r <= GRID_CELLS; ++r)
            for (u32 c = 0; c <= GRID_CELLS; ++c)
                out[(GRID_CELLS + 1) * r + c] = GridVertex(r, c, 0.0f, 0xFFFFFFFF);
        grid->Unlock();
    }
    if (u16* indices = grid->GetIndexData()) {
        const u32 count = std::min(grid->GetIndexCount(), GRID_INDICES);
        u32 i = 0;
        for (u32 r = 0; r < GRID_CELLS; ++r)
            for (u32 c = 0; c < GRID_CELLS; ++c) {
                const u16 k = u16((GRID_CELLS + 1) * r + c);
                const u16 cell[6] = {k, u16(k + 1), u16(k + GRID_CELLS + 1), u16(k + GRID_CELLS + 1), u16(k + 1),
                                     u16(k + GRID_CELLS + 2)};
                for (u16 index : cell)
                    if (i < count)
                        indices[i++] = index;
            }
        grid->UnlockIndexData();
    }
}

// The tunnel mesh, its material and that material's first texture must all
// be there: the frame draws through each of them.
void CTrouDuVers::FindTunnel()
{
    mesh = model->FindMesh(TUNNEL_MESH);
    if (!mesh)
        Error("Cannot find meshe [%s]", TUNNEL_MESH);
    if (!mesh->material) {
        mesh = nullptr;
        Error("Meshe [%s] has no material", TUNNEL_MESH);
    }
    CTexture** slot = mesh->material->GetTexture(0);
    if (!slot || !*slot) {
        const std::string material = mesh->material->GetName();
        mesh = nullptr;
        Error("Material [%s] of meshe [%s] has no texture in slot 0", material.c_str(), TUNNEL_MESH);
    }
    mesh->flags |= MESH_USERMODIF;
    mesh->BuildStateBlock();
    tunnelTexture = *slot;
}

void CTrouDuVers::Release()
{
    CLayer::Release();
    if (model)
        model->ReleaseTextures();
    mesh = nullptr;
    tunnelTexture = nullptr;
    model.reset();
    renderTarget.Reset();
    texture.Reset();
    grid.Reset();
}

void CTrouDuVers::PhaseRender()
{
    if (mesh)
        RenderTunnel();
}

// Slot 0 of the tunnel's material holds the picture for the next draw; with
// alpha the tunnel is added to the screen.
void CTrouDuVers::UseTexture(CTexture* picture, bool alpha)
{
    *mesh->material->GetTexture(0) = picture;
    if (alpha)
        mesh->flags |= MESH_ALPHA;
    else
        mesh->flags &= ~MESH_ALPHA;
    mesh->BuildStateBlock();
}

void CTrouDuVers::RenderTunnel()
{
    device->SetRenderTarget(renderTarget.Get(), 0);
    AnimateTunnel();
    UseTexture(texture.Get(), false);
    device->Clear(0);
    model->DrawMesh(mesh);
    device->Clear(1);
    device->SetRenderTarget(nullptr, 0);

    // On screen the picture scrolls faster than in the target.
    const f32 scroll = std::fmod(0.7f * localTime * envelopeIntensity, 1.0f);
    for (Vertex& v : mesh->vertices)
        v.tv -= scroll;
    UseTexture(tunnelTexture, true);
    model->DrawMesh(mesh);
    mesh->RestoreVertices();
    device->SetFogEnable(false);

    DrawGlow();
    DrawGrid();
}

void CTrouDuVers::AnimateTunnel()
{
    const f32 t = localTime, I = envelopeIntensity;
    // The eye swings about the axis on a figure that grows with the
    // intensity, and trembles a little.
    const f32 u1 = UnitRandom();
    const f32 u2 = UnitRandom();
    const Vector4 eye(0.7f * I * std::sin(3.0f * t) + 0.05f * (u2 - 0.5f),
                      0.7f * I * std::cos(4.0f * t) + 0.05f * (u1 - 0.5f), 1.0f, 0.0f);
    SetCamera(device, {eye, Vector4(0.0f, 0.0f, 2.0f, 0.0f), 1.2566371f, 0.2f, FOG_END, 0.0f});
    SetTextureTimesDiffuse(device);
    device->SetFogColor(0.0f, 0.0f, 0.0f);
    device->SetFog(FOG_LINEAR, FOG_START, FOG_END, 1.0f);
    device->SetFogEnable(true);
    device->SetZEnable(true);

    // Wider with depth, squeezed to 90 % in height, snaking more the deeper it goes.
    const f32 scroll = std::fmod(1.6f * t * I, 1.0f);
    for (Vertex& v : mesh->vertices) {
        const f32 d = 0.1f * v.z;
        const f32 k = 1.0f + 0.2f * d;
        const f32 f = 0.6f * I * d * d * std::sin(3.0f * t + d) * std::cos(2.0f * t + d);
        v.tv -= scroll;
        v.x = k * v.x + std::sin(d + t) * f;
        v.y = 0.9f * k * v.y + std::cos(d + t) * f;
    }
}

void CTrouDuVers::DrawGlow()
{
    const CTransformScope transforms(device);
    SetOrtho2D(device);
    device->SetCullMode(CULL_NONE);
    device->SetLighting(true);
    SetAdditiveBlend(device);
    SetGreyMaterial(device, 1.0f);
    device->SetTexture(0, renderTarget.Get());
    device->Draw(PRIM_TRIANGLEFAN, glowFan, 6);
}

// Flat while the layer is stable; rising and falling it bulges towards and
// away from the camera, most at its centre. Drawn with the world the tunnel
// left, the target still bound, added and lit.
void CTrouDuVers::DrawGrid()
{
    {
        const CTransformScope transforms(device);
        device->SetCullMode(CULL_NONE);
        SetCamera(device, GRID_CAMERA);
        if (grid) {
            const f32 t = localTime, I = envelopeIntensity;
            const f32 height = 25.0f * (1.0f - I) * std::sin((I + 1.0f) * HALF_PI) * std::sin(10.0f * t);
            f32 bulge[GRID_CELLS + 1];
            for (u32 c = 0; c <= GRID_CELLS; ++c)
                bulge[c] = std::sin(f32(c) / f32(GRID_CELLS) * PI);
            // A lock may keep nothing of the last frame: every vertex is written whole.
            if (Vertex* out = grid->Lock()) {
                for (u32 r = 0; r <= GRID_CELLS; ++r)
                    for (u32 c = 0; c <= GRID_CELLS; ++c)
                        out[(GRID_CELLS + 1) * r + c] = GridVertex(r, c, height * bulge[c] * bulge[r], GRID_COLOUR);
                grid->Unlock();
            }
            grid->Draw(PRIM_TRIANGLELIST);
        }
    }
    device->SetLighting(false);
    device->SetAlphaBlendEnable(false);
}
