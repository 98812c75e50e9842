#pragma once
// The engine's own values for render states. Callers never pass DirectX
// values; each level below translates them. Colour and alpha operations and
// arguments are numbered differently from each other on purpose.
#include "Foundation/Types.h"

enum BlendFactor : u32 {
    BLEND_ZERO = 0, BLEND_ONE, BLEND_SRCCOLOR, BLEND_INVSRCCOLOR, BLEND_SRCALPHA, BLEND_INVSRCALPHA,
    BLEND_DESTALPHA, BLEND_INVDESTALPHA, BLEND_DESTCOLOR, BLEND_INVDESTCOLOR, BLEND_SRCALPHASAT,
};

enum ColorOp : u32 { COLOROP_SELECTARG1 = 0, COLOROP_MODULATE, COLOROP_ADD, COLOROP_ADDSIGNED };

// 0 and 3 both mean the vertex colour.
enum ColorArg : u32 { COLORARG_DIFFUSE = 0, COLORARG_CURRENT, COLORARG_TEXTURE, COLORARG_VERTEX };

enum AlphaOp : u32 { ALPHAOP_DISABLE = 0, ALPHAOP_SELECTARG1, ALPHAOP_MODULATE, ALPHAOP_ADD, ALPHAOP_ADDSIGNED };

enum AlphaArg : u32 { ALPHAARG_CURRENT = 0, ALPHAARG_TEXTURE, ALPHAARG_DIFFUSE };

enum PrimitiveType : u32 {
    PRIM_POINTLIST = 0, PRIM_LINELIST, PRIM_LINESTRIP, PRIM_TRIANGLELIST, PRIM_TRIANGLESTRIP, PRIM_TRIANGLEFAN,
};

enum CullMode : u32 { CULL_NONE = 0, CULL_CW, CULL_CCW };

enum CompareFunc : u32 {
    CMP_NEVER = 0, CMP_LESS, CMP_EQUAL, CMP_LESSEQUAL, CMP_GREATER, CMP_NOTEQUAL, CMP_GREATEREQUAL, CMP_ALWAYS,
};

enum FogMode : u32 { FOG_LINEAR = 0, FOG_EXP, FOG_EXP2 };

enum StencilOp : u32 {
    STENCILOP_KEEP = 0, STENCILOP_ZERO, STENCILOP_REPLACE, STENCILOP_INCRSAT, STENCILOP_DECRSAT,
    STENCILOP_INVERT, STENCILOP_INCR, STENCILOP_DECR,
};

// Clear flags.
constexpr u32 CLEAR_DEPTH_ONLY  = 1;   // leave the colour buffer alone
constexpr u32 CLEAR_RESTART_SCENE = 2; // end the scene before clearing, begin again after

// The screen-space point of the visibility tests (XYZRHW | DIFFUSE | SPECULAR | TEX1).
struct TLVertex {
    f32 sx, sy, sz, rhw;
    u32 diffuse, specular;
    f32 u, v;
};
static_assert(sizeof(TLVertex) == 32);
