/*
 * Zooms endlessly into a list of pictures, each nested at half size in the middle of the one
 * before. Init builds the nested quads; each frame Grow scales them all into workingQuads by one
 * factor, MoveWindow picks the first picture still worth drawing, and a few are drawn from there.
 * The zoom time counts from zoomStart, which rising frames keep moving, so growth begins when the
 * rise is over. Grow must run before MoveWindow and DrawQuad, since both read workingQuads.
 */
#include "Effects/Layers/InfiniteZoom.h"

#include "Effects/Common/Levels.h"
#include "Effects/Common/PhaseScope.h"
#include "Effects/Common/Pictures.h"
#include "Effects/Common/RandomForms.h"
#include "Effects/Common/RenderStates.h"
#include "Effects/Common/Routines.h"
#include "Render/RenderCamera.h"
#include "Render/RenderDevice.h"
#include "Render/Texture.h"
#include "Script/LayerFactory.h"

#include <algorithm>
#include <cmath>

namespace {

TLayerRegistration<CInfiniteZoom> registration("InfiniteZoom");

constexpr u32 PICTURE_COLOUR = 0xFFFFFFFF;
constexpr u32 EFFECT_PARAMETER_ID = 1;
constexpr f32 BASE_HALF_SIDE = 10.0f;
// Kept 0.002 inside the picture's edges on all four sides.
constexpr QuadMapping ZOOM_MAPPING = {0.998f, 0.002f, 0.998f, 0.002f};
constexpr f32 PI = 3.1415927f;

constexpr f32 ZOOM_FOV = 1.4765485f;         // 84.6 degrees
constexpr f32 DISSOLVE_FOV = 1.4828317f;
constexpr f32 SPIN_FOV = 0.9424778f;         // 54 degrees
constexpr f32 DISSOLVE_TIME = 0.5f;

// A factor that overflowed or came from a clock running backwards still
// gives finite corners.
f32 FiniteGrowth(f32 factor)
{
    // std::clamp would pass NaN through, so it is replaced first by a factor that changes nothing.
    if (std::isnan(factor))
        return 1.0f;
    return std::clamp(factor, -CInfiniteZoom::MAX_GROWTH, CInfiniteZoom::MAX_GROWTH);
}

} // namespace

CInfiniteZoom::CInfiniteZoom(CRenderDevice* device, const LayerOperations* childOperations)
    : CEnvelopeLayer(device, childOperations)
{
    RegisterEffectParameter(*this, EFFECT_PARAMETER_ID, &Effect, [this] { OnEffectChanged(); });
    AddIntParameter("AlphaType", &AlphaType);
    AddStringParameter("AlphaTexture", &AlphaTexture);
    AddStringParameter("Texture", &Texture);
    DeclarePlacementParameters(*this, placement);
    AddFloatParameter("SpeedAnim", &SpeedAnim);
    AddFloatParameter("Rotate", &Rotate);
    AddFloatParameter("Scintille", &Scintille);
    MakeStripQuad(quad, BASE_HALF_SIDE, PICTURE_COLOUR, ZOOM_MAPPING);
    name = DefaultName("InfiniteZoom Gfx Layer [%X]");
}

CInfiniteZoom::~CInfiniteZoom() = default;

void CInfiniteZoom::OnEffectChanged()
{
    // Neither entry is null, so PhaseRender can call the routine without a check.
    static const Routine routines[] = {&CInfiniteZoom::RenderZoom, &CInfiniteZoom::RenderSpinZoom};
    EffectRoutine = PickRoutine(routines, std::size(routines), Effect, EffectRoutine);
}

void CInfiniteZoom::Init()
{
    CEnvelopeLayer::Init();
    textures = LoadPictureList(device, Texture, AlphaTexture, pictureNames, alphaNames);
    pictureCount = i32(pictureNames.size());
    BakePlacement(quad, placement.XScale, placement.XOffset, placement.YScale, placement.YOffset);

    // Each picture's quad is the one before at half the size, a little further back.
    nestedQuads.assign(size_t(pictureCount), Quad());
    workingQuads.assign(size_t(pictureCount), Quad());
    for (size_t i = 0; i < nestedQuads.size(); ++i) {
        Quad& nested = nestedQuads[i];
        if (i == 0)
            std::copy(quad, quad + 4, nested.begin());
        else
            nested = nestedQuads[i - 1];
        for (Vertex& corner : nested) {
            // Half sides run 10, 5, 2.5 and so on, with the first halving already applied to
            // picture 0. The effect is read here, so changing it later keeps the spacing chosen
            // now.
            if (Effect == 0) {
                corner.x = 0.5f * corner.x * 0.999f;
                corner.y = 0.5f * corner.y * 1.001f;
                corner.z += 0.00005f;
            } else {
                corner.x *= 0.5f;
                corner.y *= 0.5f;
                corner.z += 0.1f;
            }
        }
    }
    firstVisible = 0;
}

void CInfiniteZoom::Release()
{
    CLayer::Release();
    textures.clear();
    workingQuads.clear();
    nestedQuads.clear();
    // The routines return on a zero count, which keeps them from indexing the cleared vectors.
    pictureCount = 0;
}

void CInfiniteZoom::RenderRising()
{
    firstVisible = 0;
    // Moved along on every rising frame, so the zoom time stays 0 until the stable phase.
    zoomStart = localTime;
    PhaseRender();
}

void CInfiniteZoom::RenderFalling()
{
    // Asks for the last picture; MoveWindow then pulls the index back so that a full window is
    // drawn.
    firstVisible = pictureCount - 1;
    PhaseRender();
}

void CInfiniteZoom::PhaseRender()
{
    const TPhaseScope scope(device, this, &CInfiniteZoom::BeginRender, &CInfiniteZoom::EndRender);
    (this->*EffectRoutine)();
}

void CInfiniteZoom::BeginRender()
{
    device->SetWorld(Matrix4::Identity());
    SetAlphaTypeStates(device, AlphaType);
}

void CInfiniteZoom::EndRender()
{
    ResetPictureStates(device);
}

void CInfiniteZoom::SetZoomCamera(f32 fov)
{
    SetCamera(device, {{0.0f, 0.0f, -7.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, fov, 0.01f, 70.0f, 0.0f});
}

void CInfiniteZoom::Grow(f32 factor)
{
    factor = FiniteGrowth(factor);
    for (size_t i = 0; i < nestedQuads.size(); ++i) {
        for (int k = 0; k < 4; ++k) {
            // Starts from the nested quad each time, so factors do not multiply up over frames,
            // and any alpha changed by the dissolve is restored.
            workingQuads[i][k] = nestedQuads[i][k];
            workingQuads[i][k].x *= factor;
            workingQuads[i][k].y *= factor;
        }
    }
}

// At most one picture deeper a frame; the window never reaches past the end
// of the list, nor before its start when the list is shorter than the window.
void CInfiniteZoom::MoveWindow(i32 size)
{
    if (firstVisible < 0)
        firstVisible = 0;
    // Corner 0 lies at the bottom with a negative y, hence the absolute value.
    if (firstVisible < pictureCount && std::fabs(workingQuads[size_t(firstVisible)][0].y) > WINDOW_EDGE)
        ++firstVisible;
    // With 10 pictures and a window of 4 the index stops at 5. With 3 pictures it becomes -2,
    // which the next test raises to 0.
    if (firstVisible + size >= pictureCount)
        firstVisible = pictureCount - size - 1;
    if (firstVisible < 0)
        firstVisible = 0;
}

void CInfiniteZoom::DrawQuad(i32 picture)
{
    device->SetTexture(0, textures[size_t(picture)].Get());
    device->Draw(PRIM_TRIANGLESTRIP, workingQuads[size_t(picture)].data(), 4);
}

void CInfiniteZoom::RenderZoom()
{
    SetZoomCamera(ZOOM_FOV);
    // Covers a zoom that no rising frame has started.
    if (zoomStart <= 0.0f)
        zoomStart = localTime;
    const f32 u = localTime - zoomStart;
    // The turn starts gently over the first tenth of the stable time.
    const f32 gentle = 0.1f * StableTime;
    // The two forms meet at u = gentle. With a stable time of 20 seconds gentle is 2, so one
    // second in the turn is half of Rotate, and at 2 seconds both give twice Rotate.
    const f32 angle = gentle > 0.0f && u <= gentle ? Rotate * u * u / gentle : Rotate * u;
    device->SetWorld(RotationAboutZ(angle));
    if (pictureCount == 0)
        return;
    if (AlphaType == 1)
        SetGreyMaterial(device, envelopeIntensity);

    // Holds the zoom back at first: 0 at the start and 1 from about 6.4 seconds on.
    const f32 k = std::min(1.0f, 0.5f * std::log(1.0f + u));
    // The factor starts at 2, which undoes the first halving and shows picture 0 at about its full
    // size.
    Grow(1.0f + std::exp(u * SpeedAnim * k));
    MoveWindow(4);
    // Going from large to small lays each picture over the middle of the one before it.
    for (i32 j = firstVisible; j < firstVisible + 4 && j < pictureCount; ++j)
        DrawQuad(j);
    if (localTime < DISSOLVE_TIME)
        DrawOpeningDissolve();
}

// The first picture, seen through a slightly different camera, fades out.
void CInfiniteZoom::DrawOpeningDissolve()
{
    device->SetCameraPosition(Vector4(0.0f, 0.0f, -7.0f, 0.0f));
    device->SetFov(DISSOLVE_FOV);
    device->SetCameraTarget(Vector4(0.0f, 0.065f, 0.0f, 0.0f));
    // The new eye, target and field of view need this call before the draw.
    device->ApplyCamera();
    device->SetZEnable(false);
    device->SetAlphaBlendEnable(true);
    device->SetAlphaOp(0, ALPHAOP_MODULATE);
    device->SetAlphaArg1(0, ALPHAARG_TEXTURE);
    device->SetAlphaArg2(0, ALPHAARG_DIFFUSE);
    device->SetSrcBlend(BLEND_SRCALPHA);
    device->SetDestBlend(BLEND_INVSRCALPHA);
    // Falls from 255 to 0 over half a second, 127 at 0.25. The factor 2 belongs to DISSOLVE_TIME:
    // with a longer time the level would go negative and its low byte would wrap to opaque.
    for (Vertex& corner : workingQuads[0])
        corner.diffuse = WithAlpha(corner.diffuse, 255.0f - localTime * 2.0f * 255.0f);
    DrawQuad(0);
    device->SetAlphaBlendEnable(false);
}

void CInfiniteZoom::RenderSpinZoom()
{
    SetZoomCamera(SPIN_FOV);
    if (pictureCount == 0)
        return;
    const f32 I = envelopeIntensity;
    if (AlphaType == 1)
        SetGreyMaterial(device, I - Flicker() * Scintille * I);

    const f32 u = localTime - zoomStart;
    const f32 w = u * SpeedAnim;
    // The cube keeps the start slow: with SpeedAnim 0.5 the factor is 2 after two seconds and 9
    // after four.
    Grow(1.0f + w * w * w);
    MoveWindow(3);
    for (i32 j = firstVisible; j < firstVisible + 3 && j < pictureCount; ++j) {
        // A quad is dark while small, brightest when its corner is at 13 and dark again at 26.
        const f32 y0 = workingQuads[size_t(j)][0].y;
        // y0 is negative, so the minus sign makes the brightness positive. It returns to zero at
        // WINDOW_EDGE, where MoveWindow drops the picture, so it leaves unseen.
        if (AlphaType == 1)
            SetGreyMaterial(device, -I * std::sin(y0 * (1.0f / WINDOW_EDGE) * PI));
        // Larger quads turn further, and adding j sets neighbours one radian apart. The matrix
        // differs for each picture, so it is set before each draw.
        device->SetWorld(RotationAboutZ(u * y0 * Rotate * 0.1f + f32(j)));
        DrawQuad(j);
    }
}
