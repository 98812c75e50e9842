/*
 * Draws one picture in one of four ways, chosen through a member pointer that changes with
 * "Effect". Init makes the texture and vertex buffer and bakes the fixed placement into the stored
 * quad; PhaseRender then sets the states, runs the chosen routine and resets them. Three routines
 * place a fresh copy of the quad each frame, while the exploding one rewrites a grid of loose
 * triangles in the vertex buffer. The quad routines compare the intensity with previousIntensity
 * to detect the fall, so each must update it after that test.
 */
#include "Effects/Layers/GFXLayer.h"

#include "Effects/Common/Levels.h"
#include "Effects/Common/PhaseScope.h"
#include "Effects/Common/Pictures.h"
#include "Effects/Common/RandomForms.h"
#include "Effects/Common/RenderStates.h"
#include "Effects/Common/Routines.h"
#include "Render/RenderCamera.h"
#include "Render/RenderDevice.h"
#include "Render/Texture.h"
#include "Render/VertexBuffer.h"
#include "Script/LayerFactory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

TLayerRegistration<CGFXLayer> registration("GFXLayer");

constexpr u32 PICTURE_COLOUR = 0xFFFFFFFF;
constexpr f32 HALF_PI = 1.5707963705f;

// Routine 2 and routine 0 with a rotation draw through it; the others replace
// its projection by the 2D one.
const RenderCamera CAMERA = {Vector4(0.0f, 0.0f, 7.0f, 0.0f), Vector4(0.0f, 0.0f, 0.0f, 0.0f), 1.4765485f, 0.01f,
                             30.0f, 0.0f};

// Grid cell side, and the texture step of one cell (1 / 31).
constexpr f32 CELL = 0.06666667f;
constexpr f32 CELL_UV = 0.032258064f;
// This is 15/31. A cell is 1/15 wide, so it advances the texture by 1/31, and 31 cells from -1 to
// about 1.067 cover the picture exactly once.
constexpr f32 UV_PER_UNIT = 0.48387095f;

Vertex GridVertex(f32 x, f32 y, f32 u, f32 v, u32 colour)
{
    Vertex vertex;
    vertex.x = x;
    vertex.y = y;
    vertex.nz = 1.0f;
    vertex.diffuse = colour;
    vertex.tu = u;
    vertex.tv = v;
    return vertex;
}

// A turn with yaw, pitch and roll all equal to a.
void TumbleCorner(Vertex& corner, f32 a)
{
    const f32 sa = std::sin(a), ca = std::cos(a);
    // The old coordinates are copied first because each output row needs all three. At angle 0 the
    // rows reduce to x, y and z unchanged.
    const f32 x = corner.x, y = corner.y, z = corner.z;
    corner.x = (ca * ca + sa * sa * sa) * x + (ca * sa) * y + (sa * ca - ca * sa * sa) * z;
    corner.y = (sa * sa * ca - ca * sa) * x + (ca * ca) * y + (-ca * ca * sa - sa * sa) * z;
    corner.z = (-sa * ca) * x + sa * y + (ca * ca) * z;
}

} // namespace

CGFXLayer::CGFXLayer(CRenderDevice* device, const LayerOperations* childOperations)
    : CEnvelopeLayer(device, childOperations)
{
    // The quad starts as a unit square in full white; Init bakes in the placement once the
    // parameters have been given.
    MakeStripQuad(quad, 0.5f, PICTURE_COLOUR, PICTURE_MAPPING);
    AddIntParameter("Effect", &Effect, [this] { OnEffectChanged(); });
    AddIntParameter("AlphaType", &AlphaType);
    AddStringParameter("AlphaTexture", &AlphaTexture);
    AddStringParameter("Texture", &Texture);
    DeclarePlacementParameters(*this, placement);
    AddFloatParameter("Scintille", &Scintille);
    AddFloatParameter("Rotate", &Rotate);
    AddFloatParameter("Intensity", &Intensity);
    AddFloatParameter("QuadCoefRise", &QuadCoefRise);
    AddFloatParameter("QuadCoefFall", &QuadCoefFall);
    AddIntParameter("RenderType", &RenderType);
    AddBoolParameter("Bilinear", &Bilinear);
    name = DefaultName("Gfx Layer [%X]");
}

CGFXLayer::~CGFXLayer() = default;

void CGFXLayer::OnEffectChanged()
{
    // The position in the table is the "Effect" value. The null at 4 selects no drawing, while 5
    // or -1 leaves the routine in use.
    static const Routine routines[] = {&CGFXLayer::RenderFade, &CGFXLayer::RenderHold, &CGFXLayer::RenderExplode,
                                       &CGFXLayer::RenderDrop, nullptr};
    EffectRoutine = PickRoutine(routines, std::size(routines), Effect, EffectRoutine);
}

void CGFXLayer::Init()
{
    CEnvelopeLayer::Init();
    // Both are made before the picture loads.
    texture.Reset(device, device->CreateTexture());
    vertexBuffer.Reset(device, device->CreateVertexBuffer());
    LoadPicture(texture.Get(), Texture, AlphaTexture);
    // The stored corners carry the script placement from here on; the routines apply their
    // per-frame factors on top of it.
    BakePlacement(quad, placement.XScale, placement.XOffset, placement.YScale, placement.YOffset);
    // Starting from the current intensity keeps the first drawn frame from being taken for a fall
    // unless the intensity has really dropped.
    previousIntensity = envelopeIntensity;
    // Other effects need no grid, so its memory is filled only for this one.
    if (Effect == 2)
        BuildGrid();
}

void CGFXLayer::Release()
{
    CLayer::Release();
    texture.Reset();
    vertexBuffer.Reset();
    baseGrid = {};
    workingGrid = {};
    workingCentres = {};
    baseCentres = {};
    // A zero count tells RenderExplode to build the grid again, so it must be cleared together
    // with the vectors.
    gridVertexCount = 0;
}

void CGFXLayer::BuildGrid()
{
    // Triangles share no vertices, since each has to move away from its neighbours on its own.
    // That costs six vertices a cell instead of four.
    baseGrid.assign(GRID_VERTICES, Vertex());
    workingGrid.assign(GRID_VERTICES, Vertex());
    workingCentres.assign(GRID_CENTRES, Centre());
    baseCentres.assign(GRID_CENTRES, Centre());

    u32 vertex = 0;
    f32 y = -1.0f;
    for (u32 row = 0; row < GRID_CELLS; ++row, y += CELL) {
        f32 x = -1.0f;
        for (u32 column = 0; column < GRID_CELLS; ++column, x += CELL) {
            // u falls from 1 to 0 as x rises, which makes up for the mirrored view through the
            // camera at z 7. v falls as y rises, putting the top of the picture at the high end.
            const f32 u = 1.0f - (x + 1.0f) * UV_PER_UNIT;
            const f32 v = 1.0f - (y + 1.0f) * UV_PER_UNIT;
            Vertex* cell = &baseGrid[vertex];
            // Lower left, upper right, upper left; the second triangle runs lower left, lower
            // right, upper right. Both wind the same way.
            cell[0] = GridVertex(x, y, u, v, WHITE_NO_ALPHA);
            cell[1] = GridVertex(x + CELL, y + CELL, u - CELL_UV, v - CELL_UV, WHITE_NO_ALPHA);
            cell[2] = GridVertex(x, y + CELL, u, v - CELL_UV, WHITE_NO_ALPHA);
            cell[3] = GridVertex(x, y, u, v, 0);
            cell[4] = GridVertex(x + CELL, y, u - CELL_UV, v, 0);
            cell[5] = GridVertex(x + CELL, y + CELL, u - CELL_UV, v - CELL_UV, 0);
            for (u32 triangle = 0; triangle < 2; ++triangle) {
                const Vertex* t = cell + triangle * 3;
                // Three vertices make a triangle, so vertex / 3 is the cell's first centre. The
                // second cell starts at vertex 6 and owns centres 2 and 3.
                Centre& centre = baseCentres[vertex / 3 + triangle];
                centre.x = (t[0].x + t[1].x + t[2].x) * 0.33333334f;
                centre.y = (t[0].y + t[1].y + t[2].y) * 0.33333334f;
                centre.z = (t[0].z + t[1].z + t[2].z) * 0.33333334f;
                workingCentres[vertex / 3 + triangle] = centre;
            }
            vertex += 6;
        }
    }
    workingGrid = baseGrid;
    // Set before the buffer check, so without a vertex buffer the grid still counts as built and
    // is not rebuilt each frame.
    gridVertexCount = i32(GRID_VERTICES);

    if (!vertexBuffer)
        return;
    vertexBuffer->Create(false, GRID_VERTICES, GRID_VERTICES);
    if (u16* indices = vertexBuffer->GetIndexData()) {
        // The indices simply count up, 0, 1, 2 and on. The smaller of the two counts keeps the
        // writes inside the index data, and 5765 fits in 16 bits.
        const u32 count = std::min(vertexBuffer->GetIndexCount(), GRID_VERTICES);
        for (u32 i = 0; i < count; ++i)
            indices[i] = u16(i);
        vertexBuffer->UnlockIndexData();
    }
    // The flat grid goes in now because RenderExplode rewrites the vertices only once the stable
    // phase has ended; until then this is what it draws.
    if (Vertex* locked = vertexBuffer->Lock()) {
        std::memcpy(locked, workingGrid.data(), GRID_VERTICES * sizeof(Vertex));
        vertexBuffer->Unlock();
    }
}

void CGFXLayer::PhaseRender()
{
    const TPhaseScope scope(device, this, &CGFXLayer::BeginRender, &CGFXLayer::EndRender);
    // With a null routine the states are still set and reset, but nothing is drawn.
    if (EffectRoutine)
        (this->*EffectRoutine)();
}

void CGFXLayer::BeginRender()
{
    SetCamera(device, CAMERA);
    SetTextureTimesDiffuse(device);
    device->SetFogEnable(false);
    SetAlphaTypeStates(device, AlphaType);
    if (!Bilinear)
        device->SetTextureFilter(0, false);
    // The turn follows the layer's clock: with Rotate 0.5, four seconds give 2 radians. It must
    // precede the routine, which may replace the world matrix.
    device->SetWorld(RotationAboutZ(Rotate * localTime));
    device->SetTexture(0, texture.Get());
}

void CGFXLayer::EndRender()
{
    ResetPictureStates(device);
    // Filtering is put back only where BeginRender turned it off.
    if (!Bilinear)
        device->SetTextureFilter(0, true);
}

void CGFXLayer::RenderFade()
{
    const f32 I = envelopeIntensity;
    if (Rotate == 0.0f)
        SetOrtho2D(device);
    // With I 0.5, Scintille 20, a flicker of 0.5 and Intensity 1, this is 127.5 - 5 = 122.5,
    // stored as alpha 122.
    const f32 level = (I * 255.0f - Flicker() * Scintille * I) * Intensity;
    u32 colour;
    if (AlphaType == 1) {
        SetGreyMaterial(device, (I - Flicker() * Scintille * I) * Intensity);
        colour = WHITE_NO_ALPHA;
    } else {
        colour = WithAlpha(quad[0].diffuse, level);
    }
    // Tested before previousIntensity is overwritten below; the other way round the difference
    // would always be zero and no fall would be seen.
    const QuadPlacement at = EnvelopePlacement(placement, I, IsFalling(previousIntensity, I));
    Vertex corners[4];
    PlaceCorners(quad, corners, at, colour);
    previousIntensity = I;
    // Through the camera at z 7 the picture is mirrored and turns clockwise
    // on screen, which clockwise culling would remove: drawn without culling,
    // the mode it found is put back.
    const bool throughCamera = Rotate != 0.0f;
    const CullMode cull = device->cullMode;
    if (throughCamera)
        device->SetCullMode(CULL_NONE);
    device->Draw(PRIM_TRIANGLESTRIP, corners, 4);
    if (throughCamera)
        device->SetCullMode(cull);
}

void CGFXLayer::RenderHold()
{
    const f32 I = envelopeIntensity;
    SetOrtho2D(device);
    u32 colour;
    if (AlphaType == 1) {
        SetGreyMaterial(device, I * Intensity);
        colour = WHITE_NO_ALPHA;
    } else {
        colour = WithAlpha(quad[0].diffuse, I * Intensity * 255.0f);
    }
    const bool falling = IsFalling(previousIntensity, I);
    f32 weight = 1.0f;
    if (falling) {
        // The alpha no longer follows the envelope, so the picture keeps its brightness while it
        // slides out. Intensity still scales it: 0.5 without flicker gives 127.
        colour = WithAlpha(WHITE_NO_ALPHA, (255.0f - Flicker() * Scintille) * Intensity);
        // The slide out eases in over the first tenth of the fall.
        const f32 stableEnd = envelope.stableEnd;
        const f32 ease = 0.1f * FallingTime;
        // The first test also prevents a division by zero when there is no falling time. For a
        // fall of 2 seconds the easing lasts 0.2, and 0.1 into it the weight is sin(pi/4), about
        // 0.71.
        if (ease > 0.0f && localTime < stableEnd + ease)
            weight = std::min(1.0f, std::sin((localTime - stableEnd) / ease * HALF_PI));
    }
    const QuadPlacement at = EnvelopePlacement(placement, I, falling, weight);
    Vertex corners[4];
    PlaceCorners(quad, corners, at, colour);
    previousIntensity = I;
    device->Draw(PRIM_TRIANGLESTRIP, corners, 4);
}

void CGFXLayer::RenderExplode()
{
    // An "Effect" 2 given after Init finds no grid yet.
    if (gridVertexCount == 0)
        BuildGrid();
    device->SetCullMode(CULL_NONE);
    if (AlphaType == 1)
        SetGreyMaterial(device, Intensity * envelopeIntensity);

    // Negative until the stable phase ends, which leaves the buffer untouched and the picture
    // whole.
    const f32 t = localTime - envelope.stableEnd;
    if (t >= 0.0f && vertexBuffer) {
        // This is 0.01 t^4, so the pieces leave slowly and then rush: 0.01 after one second, 0.16
        // after two.
        const f32 lift = (0.1f * t * t) * (0.1f * t * t);
        if (Vertex* target = vertexBuffer->Lock()) {
            for (i32 k = 0; k + 2 < gridVertexCount; k += 3) {
                const Centre& c = workingCentres[u32(k) / 3];
                // The sine of the index gives each triangle its own turning speed between -1 and
                // 1, the same in every frame without storing it. Triangle 0 gets 0 and does not
                // turn.
                const f32 angle = std::sin(f32(k)) * t;
                const f32 z = (workingGrid[u32(k)].z - c.z) + lift;
                for (i32 corner = 0; corner < 3; ++corner) {
                    Vertex& v = target[k + corner];
                    v = workingGrid[u32(k + corner)];
                    // The corner is moved so the centre lies at the origin, turned, then moved
                    // back. The lift is already in z when the turn happens, so it is turned too
                    // and throws the pieces sideways as well as along z.
                    v.x -= c.x;
                    v.y -= c.y;
                    v.z = z;
                    TumbleCorner(v, angle);
                    v.x += c.x;
                    v.y += c.y;
                    v.z += c.z;
                }
            }
            vertexBuffer->Unlock();
        }
    }

    // Replaces the world matrix from BeginRender, so Rotate has no effect here. Row 3 holds the
    // translation.
    Matrix4 world = Matrix4::Identity();
    world.m[0][0] = 3.0f * placement.XScale;
    world.m[1][1] = 3.0f * placement.YScale;
    world.m[3][0] = placement.XOffset;
    world.m[3][1] = placement.YOffset;
    device->SetWorld(world);
    if (vertexBuffer)
        vertexBuffer->Draw(PRIM_TRIANGLELIST);
}

void CGFXLayer::RenderDrop()
{
    const f32 I = envelopeIntensity;
    SetOrtho2D(device);
    // Kept while falling: the picture drops at full alpha instead of fading.
    f32 level = 255.0f;
    QuadPlacement at;
    at.sx = placement.XScale;
    at.sy = placement.YScale;
    if (!IsFalling(previousIntensity, I)) {
        level = Intensity * I * 255.0f;
        // Drifts toward the end offsets over the whole life; a life of no
        // length has not drifted.
        const f32 k = LifeTime != 0.0f ? localTime * 1.15f / LifeTime : 0.0f;
        at.ox = (placement.XOffsetEnd - placement.XOffset) * k;
        at.oy = (placement.YOffsetEnd - placement.YOffset) * k;
        // Kept from the last frame before the fall, so the drop continues where the drift stopped.
        dropStart = at.oy;
        dropStartX = at.ox;
    } else {
        // From where the drift left it into the end offset, without overshoot;
        // a fall of no length is already over.
        const f32 end = placement.YOffsetEnd - placement.YOffset;
        const f32 x = FallingTime > 0.0f ? (localTime - envelope.stableEnd) / FallingTime : 1.0f;
        at.ox = dropStartX;
        // Fast at first and slowing toward the end: x 0 gives dropStart, 0.5 covers 73 percent of
        // the way and 1 reaches end.
        at.oy = dropStart + (end - dropStart) * (x + 0.92f * x * (1.0f - x));   // 1.92 x - 0.92 x^2
    }
    Vertex corners[4];
    PlaceCorners(quad, corners, at, WithAlpha(quad[0].diffuse, level));
    previousIntensity = I;
    device->Draw(PRIM_TRIANGLESTRIP, corners, 4);
}
