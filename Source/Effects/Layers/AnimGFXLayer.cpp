/*
 * Draws one quad whose picture changes with time and whose placement and brightness follow the
 * envelope intensity. Init loads the pictures and clears the history; each render sets the states,
 * runs the routine chosen by "Effect" and resets the states. Both routines compare the intensity
 * with the previous frame's to tell falling from rising, and restart the animation while it is
 * neither falling nor at 1. FrameStep records the pictures left behind, which the dissolve routine
 * lays over the current one.
 */
#include "Effects/Layers/AnimGFXLayer.h"

#include "Effects/Common/Levels.h"
#include "Effects/Common/PhaseScope.h"
#include "Effects/Common/Pictures.h"
#include "Effects/Common/RandomForms.h"
#include "Effects/Common/RenderStates.h"
#include "Effects/Common/Routines.h"
#include "Render/RenderDevice.h"
#include "Render/Texture.h"
#include "Script/LayerFactory.h"

namespace {

TLayerRegistration<CAnimGFXLayer> registration("AnimGFXLayer");

constexpr u32 PICTURE_COLOUR = 0xFFFFFFFF;
constexpr u32 EFFECT_PARAMETER_ID = 1;
constexpr f32 DISSOLVE_LEVEL = 0.8f;     // the picture just left, laid over the new one

} // namespace

CAnimGFXLayer::CAnimGFXLayer(CRenderDevice* device, const LayerOperations* childOperations)
    : CEnvelopeLayer(device, childOperations)
{
    // The callback keeps EffectRoutine in step whenever a script sets the value.
    RegisterEffectParameter(*this, EFFECT_PARAMETER_ID, &Effect, [this] { OnEffectChanged(); });
    AddIntParameter("AlphaType", &AlphaType);
    AddStringParameter("AlphaTexture", &AlphaTexture);
    AddStringParameter("Texture", &Texture);
    DeclarePlacementParameters(*this, placement);
    AddFloatParameter("SpeedAnim", &SpeedAnim);
    AddFloatParameter("Scintille", &Scintille);
    MakeStripQuad(quad, 0.5f, PICTURE_COLOUR, PICTURE_MAPPING);
    name = DefaultName("Anim Gfx Layer [%X]");
}

CAnimGFXLayer::~CAnimGFXLayer() = default;

void CAnimGFXLayer::OnEffectChanged()
{
    // The order is the meaning of "Effect": 0 runs RenderFrames, 1 RenderDissolve, and a value
    // such as 7 leaves the current routine in place.
    static const Routine routines[] = {&CAnimGFXLayer::RenderFrames, &CAnimGFXLayer::RenderDissolve};
    EffectRoutine = PickRoutine(routines, std::size(routines), Effect, EffectRoutine);
}

void CAnimGFXLayer::Init()
{
    CEnvelopeLayer::Init();
    textures = LoadPictureList(device, Texture, AlphaTexture, pictureNames, alphaNames);
    pictureCount = i32(pictureNames.size());
    BakePlacement(quad, placement.XScale, placement.XOffset, placement.YScale, placement.YOffset);
    // Starts the comparison from the present level, so the first frame is not measured against one
    // left from an earlier run.
    previousIntensity = envelopeIntensity;
    for (Step& step : history)
        step = Step();
}

void CAnimGFXLayer::Release()
{
    CLayer::Release();
    textures.clear();
    // With a count of zero both routines return before they draw, so a render after release
    // touches no texture.
    pictureCount = 0;
}

void CAnimGFXLayer::PhaseRender()
{
    // The scope needs a name: an unnamed temporary would end at once and reset the states before
    // the routine draws.
    const TPhaseScope scope(device, this, &CAnimGFXLayer::BeginRender, &CAnimGFXLayer::EndRender);
    (this->*EffectRoutine)();
}

void CAnimGFXLayer::BeginRender()
{
    SetOrtho2D(device);
    SetAlphaTypeStates(device, AlphaType);
}

void CAnimGFXLayer::EndRender()
{
    ResetPictureStates(device);
}

// Moves on by at most one picture per call. With SpeedAnim 0.5 and the last step at 2.0, a call at
// 2.6 steps and the next is due after 3.1; late time is not caught up.
void CAnimGFXLayer::FrameStep()
{
    if (!(localTime - lastStepTime > SpeedAnim))
        return;
    lastStepTime = localTime;
    // Runs from the oldest slot down, so each entry is copied before it is overwritten.
    for (u32 k = HISTORY - 1; k > 0; --k)
        history[k] = history[k - 1];
    // Must come before the increment, as it records the picture being left.
    history[0] = Step{localTime, currentPicture};
    if (++currentPicture >= pictureCount)
        currentPicture = 0;
}

// Repeated on every frame of the rise, this holds picture 0 and moves the clock along, so picture
// 0 gets a full period once intensity reaches 1.
void CAnimGFXLayer::RestartAnimation()
{
    currentPicture = 0;
    lastStepTime = localTime;
    for (Step& step : history)
        step = Step();
}

QuadPlacement CAnimGFXLayer::Placement(bool falling) const
{
    return EnvelopePlacement(placement, envelopeIntensity, falling);
}

void CAnimGFXLayer::DrawPicture(i32 picture, const Vertex corners[4])
{
    if (picture < 0 || picture >= i32(textures.size()))
        return;
    device->SetTexture(0, textures[size_t(picture)].Get());
    device->Draw(PRIM_TRIANGLESTRIP, corners, 4);
}

void CAnimGFXLayer::RenderFrames()
{
    if (pictureCount == 0)
        return;
    const f32 I = envelopeIntensity;
    const bool lit = AlphaType == 1;
    f32 material = I;
    u32 colour = lit ? WHITE_NO_ALPHA : WithAlpha(quad[0].diffuse, I * 255.0f);
    const bool falling = IsFalling(previousIntensity, I);
    if (falling) {
        currentPicture = pictureCount - 1;      // the last picture fades out
    } else if (I == 1.0f) {
        // Unlit, Scintille counts in alpha steps of 255: 50 with a flicker of 0.5 gives 230. Lit,
        // it is a fraction of the material: 0.2 with the same flicker gives 0.9.
        colour = WithAlpha(quad[0].diffuse, 255.0f - Flicker() * Scintille);
        if (lit) {
            material = 1.0f - Flicker() * Scintille;
            colour = WHITE_NO_ALPHA;
        }
        FrameStep();
    } else {
        RestartAnimation();
    }
    Vertex corners[4];
    PlaceCorners(quad, corners, Placement(falling), colour);
    // Stored only after IsFalling has used the old value; any earlier and no fall would be seen.
    previousIntensity = I;
    if (lit)
        SetGreyMaterial(device, material);
    DrawPicture(currentPicture, corners);
}

void CAnimGFXLayer::RenderDissolve()
{
    if (pictureCount == 0)
        return;
    const f32 I = envelopeIntensity;
    const bool lit = AlphaType == 1;
    u32 colour = lit ? WHITE_NO_ALPHA : WithAlpha(quad[0].diffuse, I * 255.0f);
    const bool falling = IsFalling(previousIntensity, I);
    if (falling) {
        FrameStep();
        // In the lit case the grey material below still follows the intensity.
        colour = 0xFFFFFFFF;                    // no fade: the pictures dissolve instead
    } else if (I == 1.0f) {
        FrameStep();
    } else {
        RestartAnimation();
    }
    Vertex corners[4];
    PlaceCorners(quad, corners, Placement(falling), colour);
    previousIntensity = I;
    // Init does not reset currentPicture, so the index may lie past the end of a newly loaded
    // list.
    if (currentPicture < 0 || currentPicture >= pictureCount)
        currentPicture = 0;
    if (lit)
        SetGreyMaterial(device, I);
    DrawPicture(currentPicture, corners);

    // Each picture left fades out over one period; one left longer ago, or
    // with a period of no length, has faded already.
    if (!falling || !(SpeedAnim > 0.0f))
        return;
    for (const Step& step : history) {
        if (step.time < 0.0f)
            continue;
        // Runs from 1 at the moment of leaving to 0 one period later. With SpeedAnim 0.5, a
        // picture left 0.2 seconds ago has a = 0.6, which gives an alpha of about 122 unlit, or a
        // material of 0.24 when lit at intensity 0.5.
        const f32 a = 1.0f - (localTime - step.time) / SpeedAnim;
        if (!(a > 0.0f))
            continue;
        u32 alpha;
        if (lit) {
            SetGreyMaterial(device, a * I * DISSOLVE_LEVEL);
            alpha = 0;
        } else {
            alpha = AlphaByte(a * 255.0f * DISSOLVE_LEVEL);
        }
        // Only the colour changes; the corners keep their placement, so the old picture lies
        // exactly over the new one.
        for (Vertex& corner : corners)
            corner.diffuse = (alpha << 24) | WHITE_NO_ALPHA;
        DrawPicture(step.picture, corners);
    }
}
