/*
 * Draws one line of text as textured quads cut from a picture of characters, with an envelope that
 * fades, moves and scales it, and optional shaking, blurring or typing. PickRoutine turns the
 * parameters into a routine, and PhaseRender calls it with Text and a colour. A routine gets its
 * starting quad from BuildBaseQuad and pushes that same quad along the line with GlyphStep, so a
 * second pass needs a newly built one. The frames are linked by previousIntensity, which tells
 * rise from fall; each routine stores the new value only after its last quad is built.
 */
#include "Effects/Layers/TextLayer.h"

#include "Effects/Common/Levels.h"
#include "Effects/Common/PhaseScope.h"
#include "Effects/Common/Pictures.h"
#include "Effects/Common/Quad.h"
#include "Effects/Common/RandomForms.h"
#include "Effects/Common/RenderStates.h"
#include "Effects/Common/Routines.h"
#include "Effects/Common/Samples.h"
#include "Foundation/Sound.h"
#include "Render/RenderCamera.h"
#include "Render/RenderDevice.h"
#include "Script/LayerFactory.h"

#include <algorithm>
#include <cmath>

namespace {

TLayerRegistration<CTextLayer> registration("TextLayer");

constexpr i32 CURSOR_CELL = 93;          // the cell of '~'
constexpr f32 REFERENCE_TEXELS = 512.0f; // the cell sizes are given for a picture this wide

// Every routine writes each glyph's coordinates, so these are never seen.
constexpr QuadMapping TEMPLATE_MAPPING = {0.002f, 0.998f, 0.998f, 0.002f};

// The line's own fixed perspective view.
const RenderCamera CAMERA = {Vector4(0.0f, 0.0f, -5.0f, 0.0f), Vector4(0.0f, 0.0f, 0.0f, 0.0f), 0.7853982f, 1.0f,
                             1500.0f, 0.0f};

// Replaces the whole colour, alpha included, unlike BuildBaseQuad, which keeps the template's red,
// green and blue.
void SetCorners(Vertex quad[4], u32 color)
{
    for (int i = 0; i < 4; ++i)
        quad[i].diffuse = color;
}

} // namespace

CTextLayer::CTextLayer(CRenderDevice* device, const LayerOperations* childOperations)
    : CEnvelopeLayer(device, childOperations)
{
    MakeStripQuad(quad, 1.0f, 0xFFFFFFFF, TEMPLATE_MAPPING);

    RegisterParameter(
        1, [this] { return BlurryMap; },
        [this](const std::string& value) {
            // Stored before PickRoutine runs, because that reads BlurryMap to choose between the
            // sharp and the blurred routine.
            BlurryMap = value;
            if (Effect == 0 || Effect == 1)
                PickRoutine();
            return true;
        },
        "BlurryMap");
    RegisterEffectParameter(*this, 0, &Effect, [this] { PickRoutine(); });
    AddIntParameter("AlphaType", &AlphaType);
    AddStringParameter("AlphaTexture", &AlphaTexture);
    AddStringParameter("Texture", &Texture);
    AddStringParameter("Text", &Text);
    AddStringParameter("AlphaBlurMap", &AlphaBlurMap);
    AddFloatParameter("XOffset", &XOffset);
    AddFloatParameter("YOffset", &YOffset);
    AddFloatParameter("ZOffset", &ZOffset);
    AddFloatParameter("XOffsetStart", &XOffsetStart);
    AddFloatParameter("YOffsetStart", &YOffsetStart);
    AddFloatParameter("ZOffsetStart", &ZOffsetStart);
    AddFloatParameter("XOffsetEnd", &XOffsetEnd);
    AddFloatParameter("YOffsetEnd", &YOffsetEnd);
    AddFloatParameter("ZOffsetEnd", &ZOffsetEnd);
    AddFloatParameter("XScaleStart", &XScaleStart);
    AddFloatParameter("YScaleStart", &YScaleStart);
    AddFloatParameter("XScaleEnd", &XScaleEnd);
    AddFloatParameter("YScaleEnd", &YScaleEnd);
    AddFloatParameter("XScale", &XScale);
    AddFloatParameter("YScale", &YScale);
    AddFloatParameter("Tracking", &Tracking);
    AddBoolParameter("Center", &Center);
    AddBoolParameter("Loop", &Loop);
    AddStringParameter("File", &File);

    name = DefaultName("Gfx Text Layer [%X]");
    // PhaseRender calls through this pointer without a null test, and PickRoutine leaves it alone
    // for an Effect outside 0 to 2, so it needs a valid routine from the start.
    EffectRoutine = &CTextLayer::RenderPlain;
}

CTextLayer::~CTextLayer() = default;

// Effect 0 and 1 follow BlurryMap; 2 is the typewriter; anything else keeps
// the routine chosen before.
void CTextLayer::PickRoutine()
{
    switch (Effect) {
    case 0:
        EffectRoutine = BlurryMap.empty() ? &CTextLayer::RenderPlain : &CTextLayer::RenderBlurred;
        break;
    case 1:
        EffectRoutine = BlurryMap.empty() ? &CTextLayer::RenderShake : &CTextLayer::RenderBlurred;
        break;
    case 2:
        EffectRoutine = &CTextLayer::RenderTypewriter;
        break;
    default:
        break;
    }
}

void CTextLayer::Init()
{
    CEnvelopeLayer::Init();
    fontTexture = LoadPicture(device, Texture, AlphaTexture);
    if (!BlurryMap.empty())
        blurTexture = LoadPicture(device, BlurryMap, AlphaBlurMap);
    // Gives the first frame a current value to compare with; after a second Init it would
    // otherwise be measured against the last intensity of the run before.
    previousIntensity = envelopeIntensity;
    if (Effect == 2)
        LoadSample();
}

void CTextLayer::LoadSample()
{
    // Without an audio binding the typewriter types in silence.
    ::LoadSample(device->sound, File, {1, Loop != 0, 1.0f, 40.0f}, soundData, sample);
    // Lets the next typewriter frame start a channel for the newly loaded sample; the flag is
    // cleared nowhere else here, not even in Release.
    soundStarted = false;
}

// Frees what Init made, whatever Effect and BlurryMap have become since.
void CTextLayer::Release()
{
    CLayer::Release();
    fontTexture.Reset();
    blurTexture.Reset();
    sample.Reset();
}

void CTextLayer::BeginRender()
{
    // BuildBaseQuad already puts the offsets into the vertices, so the world matrix must add no
    // movement of its own.
    device->SetWorld(Matrix4::Identity());
    SetCamera(device, CAMERA);
    SetAlphaTypeStates(device, AlphaType);
}

void CTextLayer::EndRender()
{
    ResetPictureStates(device);
}

void CTextLayer::PhaseRender()
{
    const TPhaseScope scope(device, this, &CTextLayer::BeginRender, &CTextLayer::EndRender);
    const f32 intensity = envelopeIntensity;
    // With an AlphaType of 1 the brightness travels in the material and color stays 0; otherwise
    // it travels in the alpha, so an intensity of 0.5 asks for 127.5. RenderBlurred replaces both
    // with levels of its own.
    u32 color = 0;
    if (AlphaType == 1)
        SetGreyMaterial(device, intensity);
    else
        color = WithAlpha(0, intensity * 255.0f);
    (this->*EffectRoutine)(Text, color);
}

void CTextLayer::BuildBaseQuad(Vertex out[4], const std::string& text, u32 color) const
{
    const f32 n = f32(text.size());
    // Half the line's width to the left, taken from the resting XScale rather than sx, so the
    // start does not drift while the glyphs change size. Four bytes with XScale 1 and Tracking 0.5
    // give -3. Spaces and line feeds count too, since they also move the pen.
    const f32 x0 = Center ? -(Tracking + XScale) * n * 0.5f : 0.0f;
    const f32 intensity = envelopeIntensity;
    // The distance from the resting pose: 0 at full intensity, where the Start and End values drop
    // out. They are added to the resting values, not blended with them: XScale 1 and XScaleStart 2
    // at intensity 0.25 give k = 0.75 and sx = 2.5.
    const f32 k = 1.0f - intensity;
    const bool falling = IsFalling(previousIntensity, intensity);
    const f32 sx = XScale + k * (falling ? XScaleEnd : XScaleStart);
    const f32 sy = YScale + k * (falling ? YScaleEnd : YScaleStart);
    const f32 ox = k * (falling ? XOffsetEnd : XOffsetStart);
    const f32 oy = k * (falling ? YOffsetEnd : YOffsetStart);
    const f32 oz = k * (falling ? ZOffsetEnd : ZOffsetStart);
    for (int i = 0; i < 4; ++i) {
        out[i] = quad[i];
        out[i].diffuse = (quad[i].diffuse & 0x00FFFFFF) | color;
        out[i].x = sx * quad[i].x + ox + XOffset + x0;
        out[i].y = sy * quad[i].y + oy + YOffset;
        out[i].z = quad[i].z + oz + ZOffset;
    }
}

// Bytes are signed: a tab or a byte above 127 gives a negative cell, whose
// coordinates fall outside the picture and go to the device as they are.
void CTextLayer::SetCell(Vertex out[4], i32 cell) const
{
    // gridColumns must not be 0. Cells count along a row first: with 10 columns, 'A' is cell 65 -
    // 33 = 32, so column 2 of row 3.
    const i32 column = cell % gridColumns;
    const i32 row = cell / gridColumns;
    const f32 du = cellWidth / REFERENCE_TEXELS;
    const f32 dv = cellHeight / REFERENCE_TEXELS;
    const f32 left = f32(column) * cellWidth / REFERENCE_TEXELS;
    const f32 top = f32(row) * cellHeight / REFERENCE_TEXELS;
    // The corners run right bottom, right top, left bottom, left top, and must match the order of
    // the quad's positions or the glyph appears mirrored or twisted.
    out[0].tu = left + du;
    out[0].tv = top + dv;
    out[1].tu = left + du;
    out[1].tv = top;
    out[2].tu = left;
    out[2].tv = top + dv;
    out[3].tu = left;
    out[3].tv = top;
}

void CTextLayer::GlyphStep(Vertex out[4], char c)
{
    const i8 code = i8(c);
    const f32 step = Step();
    // The pen moves before the glyph is drawn, so the first glyph stands one step right of the
    // base quad. The caller's quad keeps the new place, which is how the line advances.
    for (int i = 0; i < 4; ++i)
        out[i].x += step;
    if (code == ' ' || code == '\n')
        return;   // a line feed only moves the pen: the text stays on one line
    SetCell(out, code - 33);
    device->Draw(PRIM_TRIANGLESTRIP, out, 4);
}

void CTextLayer::GlyphPass(Vertex out[4], const std::string& text)
{
    for (char c : text)
        GlyphStep(out, c);
}

void CTextLayer::RenderPlain(const std::string& text, u32 color)
{
    Vertex line[4];
    BuildBaseQuad(line, text, color);
    device->SetTexture(0, fontTexture.Get());
    GlyphPass(line, text);
    previousIntensity = envelopeIntensity;
}

void CTextLayer::RenderShake(const std::string& text, u32 color)
{
    // Drawn once per frame and added before the pass, so the whole line jumps as one block instead
    // of each glyph shaking alone.
    const f32 jx = CentredJitter() * 0.02f;
    const f32 jy = CentredJitter() * 0.02f;
    Vertex line[4];
    BuildBaseQuad(line, text, color);
    for (int i = 0; i < 4; ++i) {
        line[i].x += jx;
        line[i].y += jy;
    }
    device->SetTexture(0, fontTexture.Get());
    GlyphPass(line, text);
    previousIntensity = envelopeIntensity;
}

void CTextLayer::RenderBlurred(const std::string& text, u32 color)
{
    const f64 intensity = envelopeIntensity;
    Vertex line[4];
    // The blurred picture exists only when Init saw a BlurryMap; a BlurryMap
    // set later shows the sharp pass alone.
    if (intensity <= 0.9 && blurTexture) {
        BuildBaseQuad(line, text, color);
        // A half sine over intensities 0 to 0.9: 0 at both ends and 1 at 0.45, so the blurred text
        // has faded out by the time its pass stops.
        const f64 b = std::sin(intensity * 3.14159265358979323846 * 1.1111111111111112);
        u32 colorBlurred = WHITE_NO_ALPHA;
        if (AlphaType == 1)
            SetGreyMaterial(device, f32(b));
        else
            colorBlurred = WithAlpha(WHITE_NO_ALPHA, f32(b * 255.0));
        SetCorners(line, colorBlurred);
        device->SetTexture(0, blurTexture.Get());
        GlyphPass(line, text);
    }
    if (intensity >= 0.3) {
        // Climbs from 0 at intensity 0.3 to about 1 at full intensity. Between 0.3 and 0.9 both
        // passes draw, the sharp one on top; at 0.45 it has a level of about 0.21 while the blur
        // is at its peak.
        const f64 level = (intensity - 0.3) * 1.429;
        u32 sharp = 0;
        if (AlphaType == 1)
            SetGreyMaterial(device, f32(level));
        else
            sharp = WithAlpha(0, f32(level * 255.0));
        device->SetTexture(0, fontTexture.Get());
        // Built again because the blurred pass has left the quad at the end of the line.
        BuildBaseQuad(line, text, sharp);
        GlyphPass(line, text);
    }
    previousIntensity = envelopeIntensity;
}

// Reveals trunc(share of the rising phase gone x n) bytes with the cursor
// one step after the last; the typing sample plays from the first frame to
// the first stable one. Without a loaded sample (Effect set to 2 after Init)
// it types in silence.
void CTextLayer::RenderTypewriter(const std::string& text, u32 color)
{
    CSound* sound = sample ? device->sound : nullptr;
    const f32 intensity = envelopeIntensity;
    if (!soundStarted && sound) {
        channel = sound->BASS_SamplePlay3D(sample.Get(), nullptr, nullptr, nullptr);
        sample.Playing(channel);
        sound->BASS_ChannelSetAttributes(channel, 0, 100, 0);
        soundStarted = true;
        const BASS_3DVECTOR listener{0.0f, 0.0f, 0.0f}, velocity{0.0f, 0.0f, 0.0f};
        const BASS_3DVECTOR front{0.0f, 0.0f, -5.0f}, top{0.0f, 1.0f, 0.0f};
        sound->BASS_Set3DPosition(&listener, &velocity, &front, &top);
    }
    const bool falling = IsFalling(previousIntensity, intensity);
    // Needs exactly full intensity; a frame that is neither falling nor stable is treated as
    // typing.
    const bool stable = !falling && intensity == 1.0f;
    Vertex line[4];
    BuildBaseQuad(line, text, color);
    if (stable && sound && soundStarted)
        sound->BASS_ChannelStop(channel);
    device->SetTexture(0, fontTexture.Get());

    if (falling || stable) {
        GlyphPass(line, text);
    } else {
        const f32 n = f32(text.size());
        const f32 riseEnd = envelope.riseEnd;
        // With riseEnd 2, localTime 0.5 and ten bytes this is trunc(0.25 x 10) = 2. A riseEnd of 0
        // gives infinity or NaN; the test below turns NaN into 0, and the limit to n handles
        // infinity before the conversion to an integer.
        f32 typed = std::trunc((1.0f - (riseEnd - localTime) / riseEnd) * n);
        // A rising-looking frame outside the rising phase (an unchanged
        // intensity while falling) must not type past the text's end.
        if (!(typed >= 0.0f))
            typed = 0.0f;
        const size_t count = std::min(size_t(std::min(typed, n)), text.size());
        Vertex cursor[4];
        for (size_t i = 0; i < count; ++i) {
            GlyphStep(line, text[i]);
            for (int c = 0; c < 4; ++c) {
                // Overwritten for each byte, so only the last position counts. It follows the pen,
                // not the drawn glyph, and so moves on after a space as well.
                cursor[c] = line[c];
                cursor[c].x += Step();
            }
        }
        // With no byte typed the cursor's corners were never filled in, so it must not be drawn.
        if (count > 0) {
            SetCell(cursor, CURSOR_CELL);
            device->Draw(PRIM_TRIANGLESTRIP, cursor, 4);
        }
        if (sound) {
            const BASS_3DVECTOR zero{0.0f, 0.0f, 0.0f};
            sound->BASS_ChannelSet3DPosition(channel, &zero, &zero, &zero);
            sound->BASS_Apply3D();
        }
    }
    previousIntensity = intensity;
}
