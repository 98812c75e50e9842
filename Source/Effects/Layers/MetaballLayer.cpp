/*
 * Moves a set of balls along random cosine paths and draws their merged surface as added light.
 * Each frame the ball positions are computed first, then the polygoniser collects surface points
 * from one box per ball, and these points become small sprites before the balls get their own
 * rotated quads. Paths and positions live in two vectors of equal size that grow with NBMeta but
 * do not shrink, and BallCount keeps the loops inside them. Init makes the textures and the vertex
 * buffer that the drawing uses, and Release gives them back.
 */
#include "Effects/Layers/MetaballLayer.h"

#include "Effects/Common/Levels.h"
#include "Effects/Common/ParameterPairs.h"
#include "Effects/Common/PhaseScope.h"
#include "Effects/Common/Pictures.h"
#include "Effects/Common/Quad.h"
#include "Effects/Common/RenderStates.h"
#include "Foundation/Log.h"
#include "Foundation/Random.h"
#include "Render/RenderCamera.h"
#include "Render/RenderDevice.h"
#include "Render/VertexBuffer.h"
#include "Script/LayerFactory.h"

#include <algorithm>
#include <cmath>

namespace {

TLayerRegistration<CMetaballLayer> registration("MetaballLayer");

constexpr QuadMapping SPRITE_MAPPING = {0.998f, 0.002f, 0.998f, 0.002f};
constexpr f32 SPRITE_HALF = 0.5f;                // point sprites one unit wide
constexpr f32 BALL_QUAD_SIZE = 15.5f;
// Boxes of balls less than 18 apart on all three axes overlap. The surface in the shared part is
// then polygonised once per box, and its sprites add up there.
constexpr f32 BOX_HALF = 9.0f;                   // each ball's box reaches this far
constexpr f32 SPRITE_LEVEL = 50.0f;              // in units of 255 at full intensity
constexpr f32 BALL_LEVEL = 150.0f;
// 128 quads make 512 vertices and 768 indices; the highest index, 511, fits the u16 index data.
constexpr u32 BUFFER_VERTICES = CMetaballLayer::BATCH_QUADS * 4;
constexpr u32 BUFFER_INDICES = CMetaballLayer::BATCH_QUADS * 6;

constexpr f32 CAMERA_DISTANCE = 30.0f;
constexpr f32 CAMERA_FOV = 1.5707963705f;         // pi / 2
constexpr f32 CAMERA_NEAR = 1.0f;
constexpr f32 CAMERA_FAR = 50.0f;

// A fresh rand() scaled to 0..limit in double precision, kept as f32.
f32 RandomUpTo(f64 limit)
{
    return f32(limit * Rand() / 32768.0);
}

// Draws nine random numbers in a fixed order, so reordering the lines changes the paths a given
// seed produces. The depth amplitude stays within 1 against 11 for the other axes, which keeps the
// balls near a flat sheet.
CMetaballLayer::MetaballPath RandomPath()
{
    CMetaballLayer::MetaballPath path;
    path.amplitudeX = RandomUpTo(11.0);
    path.amplitudeY = RandomUpTo(11.0);
    path.amplitudeZ = RandomUpTo(1.0);
    path.speedX = RandomUpTo(2.0);
    path.speedY = RandomUpTo(2.0);
    path.speedZ = RandomUpTo(2.0);
    path.phaseX = RandomUpTo(3.14);
    // Depends on phaseX, which must be set first. With phaseX 2 and a Rand() of 16384 it is 3.14 *
    // 0.5 * 2 + 1.570796 = 4.710796.
    path.phaseY = f32(3.14 * Rand() / 32768.0 * path.phaseX + 1.570796);
    path.phaseZ = RandomUpTo(3.14);
    return path;
}

// A level in units of 255 in all four bytes of a colour.
u32 Grey(f32 level)
{
    // The multiplication repeats the byte: 0x32 becomes 0x32323232.
    return AlphaByte(level) * 0x01010101u;
}

} // namespace

CMetaballLayer::CMetaballLayer(CRenderDevice* device, const LayerOperations* childOperations)
    : CEnvelopeLayer(device, childOperations)
{
    RegisterStringPair(*this, 1, "AlphaTexture", &AlphaTexture);
    RegisterStringPair(*this, 2, "Texture", &Texture);
    RegisterFloatPair(*this, 3, "XOffset", &XOffset);
    RegisterFloatPair(*this, 4, "YOffset", &YOffset);
    RegisterFloatPair(*this, 5, "ZOffset", &ZOffset);
    RegisterFloatPair(*this, 6, "XScale", &XScale);
    RegisterFloatPair(*this, 7, "YScale", &YScale);
    RegisterFloatPair(*this, 8, "ZScale", &ZScale);
    RegisterIntPair(*this, 0, "NBMeta", &NBMeta, [this] { GrowBalls(); });
    AddStringParameter("AlphaTexture2", &AlphaTexture2);
    AddStringParameter("Texture2", &Texture2);
    // NBMeta still has its default of 3 here, so three paths are made; a larger value from the
    // script reaches GrowBalls through the callback.
    CreateBalls();
}

CMetaballLayer::~CMetaballLayer() = default;

void CMetaballLayer::CreateBalls()
{
    const i32 count = std::clamp(NBMeta, 0, MAX_BALLS);
    // The spare entry keeps both vectors from being empty, even for a zero or negative NBMeta, and
    // makes size() - 1 the number of paths made.
    ballPositions.assign(size_t(count) + 1, Vector4());
    ballPaths.assign(size_t(count) + 1, MetaballPath());
    for (i32 i = 0; i < count; ++i)
        ballPaths[size_t(i)] = RandomPath();
}

// Balls beyond those of construction get storage and paths of their own when
// NBMeta asks for them; the paths drawn before stay.
void CMetaballLayer::GrowBalls()
{
    if (NBMeta > MAX_BALLS)
        Log("MetaballLayer : NBMeta %d is held at %d balls.", NBMeta, MAX_BALLS);
    const i32 wanted = std::clamp(NBMeta, 0, MAX_BALLS);
    const i32 made = i32(ballPaths.size()) - 1;
    if (wanted <= made)
        return;
    ballPositions.resize(size_t(wanted) + 1, Vector4());
    ballPaths.resize(size_t(wanted) + 1, MetaballPath());
    // Starts at the old spare entry, which now becomes a real path. Going from 3 to 5 balls
    // resizes to 6 entries, fills 3 and 4 and leaves 5 as the new spare.
    for (i32 i = made; i < wanted; ++i)
        ballPaths[size_t(i)] = RandomPath();
}

i32 CMetaballLayer::BallCount() const
{
    return std::clamp(NBMeta, 0, i32(ballPaths.size()) - 1);
}

void CMetaballLayer::Init()
{
    CEnvelopeLayer::Init();
    texture = LoadPicture(device, Texture, AlphaTexture);
    if (!Texture2.empty())
        texture2 = LoadPicture(device, Texture2, AlphaTexture2);
    // The offsets are copied once, so changing them later does not move the balls until the next
    // Init.
    centre = Vector4(XOffset, YOffset, ZOffset, 0.0f);
    // Made here rather than at construction, so that Release gives back
    // every device object the layer holds.
    ballBuffer.Reset(device, device->CreateVertexBuffer());
    // Without a buffer the layer still draws its sprites; DrawBallQuads tests for it and returns.
    if (!ballBuffer)
        return;
    ballBuffer->Create(0, BUFFER_VERTICES, BUFFER_INDICES);
    if (u16* indices = ballBuffer->GetIndexData()) {
        // Two triangles sharing the edge 1-2, to match corners stored in strip order. Quad 1 gets
        // 4, 5, 6, 5, 6, 7.
        const u16 corners[6] = {0, 1, 2, 1, 2, 3};
        for (u32 q = 0; q < u32(BATCH_QUADS); ++q)
            for (u32 k = 0; k < 6; ++k)
                indices[q * 6 + k] = u16(q * 4 + corners[k]);
    }
    ballBuffer->UnlockIndexData();
}

// Texture2 may have been emptied after Init: what Init made goes back all the same.
void CMetaballLayer::Release()
{
    CLayer::Release();
    texture.Reset();
    texture2.Reset();
    ballBuffer.Reset();
}

void CMetaballLayer::PhaseRender()
{
    const TPhaseScope scope(device, this, &CMetaballLayer::BeginRender, &CMetaballLayer::EndRender);
    DrawMetaballs(localTime);
}

void CMetaballLayer::BeginRender()
{
    const f32 t = localTime;
    device->SetWorld(Matrix4::Identity());
    // Circling the origin, whatever the centre.
    RenderCamera camera;
    // x and z run round a circle of radius 30 while y swings at 0.9 of that rate, so the path
    // closes only after ten turns. The distance to the origin stays between 30 and about 42.4,
    // inside the far plane of 50.
    camera.position = Vector4(CAMERA_DISTANCE * std::cos(t), CAMERA_DISTANCE * std::cos(0.9f * t),
                              CAMERA_DISTANCE * std::sin(t), 0.0f);
    camera.fov = CAMERA_FOV;
    camera.nearPlane = CAMERA_NEAR;
    camera.farPlane = CAMERA_FAR;
    SetCamera(device, camera);
    SetTextureTimesDiffuse(device);
    device->SetLighting(false);
    device->SetAlphaBlendEnable(true);
    // Added light sums to the same result in any order, so neither sorting nor a depth test is
    // needed.
    device->SetZEnable(false);
    SetAddedLightStates(device);                 // the layer has no AlphaType
    device->SetTexture(0, texture.Get());
}

void CMetaballLayer::EndRender()
{
    device->SetSrcBlend(BLEND_ONE);
    device->SetDestBlend(BLEND_ONE);
    ResetPictureStates(device);
}

void CMetaballLayer::DrawMetaballs(f32 t)
{
    const i32 count = BallCount();
    // All positions must be ready before the first box is polygonised, because the field at any
    // point sums over the whole set of balls.
    for (i32 i = 0; i < count; ++i) {
        const MetaballPath& p = ballPaths[size_t(i)];
        Vector4& position = ballPositions[size_t(i)];
        position.x = std::cos(t * p.speedX + p.phaseX) * p.amplitudeX + centre.x;
        position.y = std::cos(t * p.speedY + p.phaseY) * p.amplitudeY + centre.y;
        position.z = std::cos(t * p.speedZ + p.phaseZ) * p.amplitudeZ + centre.z;
    }

    // The polygoniser keeps this pointer rather than a copy, so ballPositions must not be resized
    // before the Polygonise calls below are done.
    surface.SetBalls(ballPositions.data(), count);
    // The points of all boxes gather in one pool; without this the previous frame's points would
    // be drawn again.
    surface.ClearPoints();
    for (i32 i = 0; i < count; ++i) {
        const Vector4& b = ballPositions[size_t(i)];
        surface.Polygonise(b.x - BOX_HALF, b.x + BOX_HALF, b.y - BOX_HALF, b.y + BOX_HALF, b.z - BOX_HALF,
                           b.z + BOX_HALF, 0);
    }

    DrawSprites(Grey(envelopeIntensity * SPRITE_LEVEL));
    device->SetTexture(0, texture2.Get());
    DrawBallQuads(t, Grey(envelopeIntensity * BALL_LEVEL));
}

// Every sprite faces the camera: its corners' offsets in camera axes turn
// into world offsets through the transposed rotation of the view.
void CMetaballLayer::DrawSprites(u32 colour)
{
    Vertex corners[4];
    MakeStripQuad(corners, SPRITE_HALF, colour, SPRITE_MAPPING);
    const Matrix4& v = device->view;
    Vector3 offsets[4];
    for (int k = 0; k < 4; ++k) {
        const f32 cx = corners[k].x, cy = corners[k].y;
        // The corners lie in the plane z = 0, so the third column of the view is not needed. The
        // offsets are the same for all sprites of a frame and are worked out once.
        offsets[k] = Vector3(v.m[0][0] * cx + v.m[0][1] * cy, v.m[1][0] * cx + v.m[1][1] * cy,
                             v.m[2][0] * cx + v.m[2][1] * cy);
    }
    const Vector4* points = surface.Points();
    for (i32 i = 0; i < surface.PointCount(); ++i) {
        for (int k = 0; k < 4; ++k) {
            corners[k].x = offsets[k].x + points[i].x;
            corners[k].y = offsets[k].y + points[i].y;
            corners[k].z = offsets[k].z + points[i].z;
        }
        device->Draw(PRIM_TRIANGLESTRIP, corners, 4);
    }
}

void CMetaballLayer::DrawBallQuads(f32 t, u32 colour)
{
    if (!ballBuffer)
        return;
    Vertex quad[4];
    MakeStripQuad(quad, SPRITE_HALF * BALL_QUAD_SIZE, colour, SPRITE_MAPPING);
    Vertex* out = ballBuffer->Lock();
    if (!out)
        return;
    i32 quads = 0;
    for (i32 i = 0; i < BallCount(); ++i) {
        // In radians: a quad turns by 30 a second, and neighbouring balls are 30 apart.
        const f32 a = (f32(i) + t) * 30.0f;
        const f32 c = std::cos(a), s = std::sin(a);
        const Vector4& b = ballPositions[size_t(i)];
        for (int k = 0; k < 4; ++k) {
            const f32 x = quad[k].x, y = quad[k].y;
            Vertex& vertex = out[quads * 4 + k];
            vertex = quad[k];
            // A turn by a about x followed by one by -a about z, with the quad's own z taken as 0.
            // Both axes keep length 1 and stay at right angles, so the quad is not distorted. At a
            // = 0 it lies unrotated around the ball.
            vertex.x = c * x + c * s * y + b.x;
            vertex.y = -s * x + c * c * y + b.y;
            vertex.z = s * y + b.z;
        }
        // A full batch is unlocked and drawn before the buffer is locked again and refilled from
        // its start. 130 balls give one batch of 128 and a rest of 2 quads, drawn below with 8
        // vertices and 12 indices.
        if (++quads == BATCH_QUADS) {
            ballBuffer->Unlock();
            ballBuffer->Draw(PRIM_TRIANGLELIST);
            out = ballBuffer->Lock();
            quads = 0;
            if (!out)
                return;
        }
    }
    ballBuffer->Unlock();
    // After exactly 128 balls the relocked buffer holds nothing new, so there is no second draw.
    if (quads > 0)
        ballBuffer->DrawIndexed(PRIM_TRIANGLELIST, u32(quads) * 4, u32(quads) * 6);
}
