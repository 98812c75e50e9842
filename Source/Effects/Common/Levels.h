#pragma once
// Levels, colours and the material of a fading picture: the one step from a
// float level to an integer, the corner's alpha byte, the lit grey material
// of AlphaType 1, and how a routine tells that its layer is falling.
#include "Foundation/Types.h"

class CRenderDevice;

// The float-to-integer step of every level: truncated toward zero; NaN gives
// 0, and a value beyond the i32 range is held at the range's end (a plain
// conversion of those is undefined). Shifts and masks of the result are done
// on its u32 bits.
i32     TruncI32(f32 value);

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
