#pragma once
// What the picture effects share: the strip-ordered quad, the alpha byte and
// the grey material of a fading quad, the AlphaType states, the 2D
// projection, the common end of a phase render, the three forms of random
// numbers, default instance names, and the two ways "Effect" picks a routine.
#include "Foundation/Math.h"
#include "Foundation/Types.h"
#include "Render/RenderTypes.h"

#include <cstddef>
#include <functional>
#include <string>

class CParameterHolder;
class CRenderDevice;
class CTexture;

// ---- The picture quad ----------------------------------------------------

// Texture coordinates of the four corners: u on the right (+x) and left (-x)
// side, v on the bottom (-y) and top (+y) side.
struct QuadMapping {
    f32 uRight, uLeft, vBottom, vTop;
};

constexpr QuadMapping PICTURE_MAPPING = {1.0f, 0.0f, 1.0f, 0.0f};

// Corners in triangle-strip order (+h,-h), (+h,+h), (-h,-h), (-h,+h); z 0,
// normal and second coordinates 0.
void    MakeStripQuad(Vertex quad[4], f32 h, u32 colour, const QuadMapping& mapping);

// Scale and offset baked into stored corners when a layer starts.
void    BakePlacement(Vertex quad[4], f32 xScale, f32 xOffset, f32 yScale, f32 yOffset);

// The per-frame factors: corner x becomes sx * x + ox, y becomes sy * y + oy.
struct QuadPlacement {
    f32 sx = 1.0f, sy = 1.0f, ox = 0.0f, oy = 0.0f;
};

// The script values that move a picture in while rising and out while falling.
struct PicturePlacement {
    f32 XOffset = 0.0f, YOffset = 0.0f;
    f32 XScale = 1.0f, YScale = 1.0f;
    f32 XOffsetStart = 0.0f, YOffsetStart = 0.0f, XOffsetEnd = 0.0f, YOffsetEnd = 0.0f;
    f32 XScaleStart = 0.0f, YScaleStart = 0.0f, XScaleEnd = 0.0f, YScaleEnd = 0.0f;
};

// "XOffset" ... "YScale" in the order the picture layers declare them.
void    DeclarePlacementParameters(CParameterHolder& holder, PicturePlacement& placement);

// Start values scaled by 1 - I while rising or stable, end values by I - 1
// while falling; "XOffset"/"YOffset" are added on top. offsetWeight eases the
// end offsets in (1 for no easing).
QuadPlacement EnvelopePlacement(const PicturePlacement& placement, f32 intensity, bool falling,
                                f32 offsetWeight = 1.0f);

// Copies of the stored corners, placed and coloured; the stored ones stay.
void    PlaceCorners(const Vertex stored[4], Vertex out[4], const QuadPlacement& placement, u32 colour);

// ---- Levels, colours, material -------------------------------------------

// A level in units of 255 as the corner's alpha byte: truncated toward zero,
// low 8 bits kept (256 gives 0, -1 gives 255). NaN gives 0; beyond the int
// range the level is first held at its end.
u32     AlphaByte(f32 level);
u32     WithAlpha(u32 colour, f32 level);   // colour's RGB with the level's alpha byte

constexpr u32 WHITE_NO_ALPHA = 0x00FFFFFF;  // corner colour under the lit material

// Diffuse, ambient and emissive all (m, m, m); specular black.
void    SetGreyMaterial(CRenderDevice* device, f32 m);

// Falling while the intensity drops from one drawn frame to the next.
inline bool IsFalling(f32 previousIntensity, f32 intensity)
{
    return previousIntensity - intensity > 0.0f;
}

// ---- Render-state steps --------------------------------------------------

void    SetOrtho2D(CRenderDevice* device);          // the +-0.5 screen, world and view identity
void    SetTextureTimesDiffuse(CRenderDevice* device);   // stage 0 colour

// 0: alpha blending by texture alpha x corner alpha; 1: additive and lit;
// any other value sets nothing and keeps the previous drawing's states.
void    SetAlphaTypeStates(CRenderDevice* device, i32 alphaType);

// The first steps of every picture layer's EndRender: alpha operation off,
// lighting off, blending off.
void    ResetPictureStates(CRenderDevice* device);

// Creates the texture, records the alpha map when one is named, loads.
CTexture* LoadPicture(CRenderDevice* device, const std::string& texture, const std::string& alphaTexture);

// ---- Random numbers ------------------------------------------------------

f32     UnitRandom();       // [0, 1)
f32     CentredJitter();    // [-0.5, 0.5)
f32     Flicker();          // [0, 0.999] in steps of 0.001

// format holds one "%X" for a rand() value, e.g. "Gfx Layer [%X]".
std::string DefaultName(const char* format);

// ---- Choosing the routine by "Effect" ------------------------------------

// table[effect] when effect indexes the table (a null entry draws nothing);
// any other value keeps the routine in use.
template <class Routine>
Routine PickRoutine(const Routine* table, std::size_t count, i32 effect, Routine current)
{
    if (effect < 0 || std::size_t(effect) >= count)
        return current;
    return table[effect];
}

// "Effect" as a getter/setter pair: the text is read with "%i" (not a number:
// the value stays), then picked() runs; the setter always accepts.
void    RegisterEffectParameter(CParameterHolder& holder, u32 id, i32* effect, std::function<void()> picked);
