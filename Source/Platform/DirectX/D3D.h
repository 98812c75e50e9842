/*
 * Fixes the numbers, memory layouts and call signatures that a caller and a device implementation
 * must agree on. IDirect3D7 creates the device for a render-target surface, and the vertex
 * buffers; the device then takes transforms, lights, textures and states, and draws from caller
 * memory or from a vertex buffer. The layout of a vertex travels as a format word, which
 * D3DFvfVertexSize turns into a stride. Draw calls belong between BeginScene and EndScene. The
 * interfaces are pure virtual, so the behaviour comes from whichever backend made the objects.
 */
#pragma once
// Direct3D 7 as the render device calls it: the Direct3D object, the device,
// vertex buffers, their structures, states and flags.
#include "Platform/DirectX/DDraw.h"

class IDirect3D7;
class IDirect3DDevice7;
class IDirect3DVertexBuffer7;

extern const IID IID_IDirect3D7;
// The device GUIDs choose what CreateDevice opens: hardware transform and lighting, hardware
// rasterization with vertices processed on the CPU, or the software RGB rasterizer.
extern const IID IID_IDirect3DTnLHalDevice;
extern const IID IID_IDirect3DHALDevice;
extern const IID IID_IDirect3DRGBDevice;

using D3DVALUE = float;
using D3DCOLOR = DWORD;     // 0xAARRGGBB

struct D3DVECTOR {
    D3DVALUE x, y, z;
};

// Each union is two names for one float, so writing r also changes dvR and the structure stays at
// 16 bytes.
struct D3DCOLORVALUE {
    union { D3DVALUE r; D3DVALUE dvR; };
    union { D3DVALUE g; D3DVALUE dvG; };
    union { D3DVALUE b; D3DVALUE dvB; };
    union { D3DVALUE a; D3DVALUE dvA; };
};

// Row-vector convention: p' = p * M, the translation in _41.._43.
struct D3DMATRIX {
    D3DVALUE _11, _12, _13, _14;
    D3DVALUE _21, _22, _23, _24;
    D3DVALUE _31, _32, _33, _34;
    // Rows are stored one after another, so a move by (5, 0, 0) puts 5 in _41, the thirteenth
    // float.
    D3DVALUE _41, _42, _43, _44;
};

// Two corners, not a corner and a size: x1 = 10 with x2 = 110 spans 100 pixels.
struct D3DRECT {
    LONG x1, y1, x2, y2;
};

struct D3DVIEWPORT7 {
    DWORD    dwX;
    DWORD    dwY;
    DWORD    dwWidth;
    DWORD    dwHeight;
    // Depth after projection, 0..1, is mapped into this range: with 0.5 and 1.0 here, a depth of
    // 0.5 becomes 0.5 + 0.5 * 0.5 = 0.75.
    D3DVALUE dvMinZ;
    D3DVALUE dvMaxZ;
};

struct D3DMATERIAL7 {
    union { D3DCOLORVALUE diffuse;  D3DCOLORVALUE dcvDiffuse; };
    union { D3DCOLORVALUE ambient;  D3DCOLORVALUE dcvAmbient; };
    union { D3DCOLORVALUE specular; D3DCOLORVALUE dcvSpecular; };
    union { D3DCOLORVALUE emissive; D3DCOLORVALUE dcvEmissive; };
    union { D3DVALUE      power;    D3DVALUE      dvPower; };
};

// Numbering starts at 1, so a zero-filled D3DLIGHT7 has no valid type until dltType is set.
enum D3DLIGHTTYPE : DWORD {
    D3DLIGHT_POINT       = 1,
    D3DLIGHT_SPOT        = 2,
    D3DLIGHT_DIRECTIONAL = 3,
};

// The type decides which members count. A directional light uses dvDirection and ignores position,
// range and attenuation; a point light ignores direction; the falloff and the two cone angles
// matter for a spotlight.
struct D3DLIGHT7 {
    D3DLIGHTTYPE  dltType;
    D3DCOLORVALUE dcvDiffuse;
    D3DCOLORVALUE dcvSpecular;
    D3DCOLORVALUE dcvAmbient;
    D3DVECTOR     dvPosition;
    D3DVECTOR     dvDirection;
    D3DVALUE      dvRange;
    D3DVALUE      dvFalloff;
    // The three attenuations divide the light by a0 + a1 * d + a2 * d * d at distance d. With 1,
    // 0.5 and 0, a vertex 2 units away gets 1 / (1 + 1) = 0.5 of it. All three at zero would
    // divide by zero.
    D3DVALUE      dvAttenuation0;
    D3DVALUE      dvAttenuation1;
    D3DVALUE      dvAttenuation2;
    // Full cone angles in radians: theta is the fully lit inner cone and must not exceed phi, the
    // outer cone where the light ends.
    D3DVALUE      dvTheta;
    D3DVALUE      dvPhi;
};

struct D3DPRIMCAPS {
    DWORD dwSize;
    DWORD dwMiscCaps;
    DWORD dwRasterCaps;         // D3DPRASTERCAPS_*
    DWORD dwZCmpCaps;
    DWORD dwSrcBlendCaps;
    DWORD dwDestBlendCaps;
    DWORD dwAlphaCmpCaps;
    DWORD dwShadeCaps;
    DWORD dwTextureCaps;        // D3DPTEXTURECAPS_*
    DWORD dwTextureFilterCaps;  // D3DPTFILTERCAPS_*
    DWORD dwTextureBlendCaps;
    DWORD dwTextureAddressCaps;
    DWORD dwStippleWidth;
    DWORD dwStippleHeight;
};

// Unlike the D3DPRIMCAPS blocks inside it, this structure has no size member. Lines and triangles
// report their abilities separately, so a test for triangle rendering must read dpcTriCaps.
struct D3DDEVICEDESC7 {
    DWORD       dwDevCaps;      // D3DDEVCAPS_*
    D3DPRIMCAPS dpcLineCaps;
    D3DPRIMCAPS dpcTriCaps;
    // This and the z-buffer depth below are masks of supported depths, not a number of bits.
    DWORD       dwDeviceRenderBitDepth;
    DWORD       dwDeviceZBufferBitDepth;
    DWORD       dwMinTextureWidth;
    DWORD       dwMinTextureHeight;
    DWORD       dwMaxTextureWidth;
    DWORD       dwMaxTextureHeight;
    DWORD       dwMaxTextureRepeat;
    DWORD       dwMaxTextureAspectRatio;
    DWORD       dwMaxAnisotropy;
    D3DVALUE    dvGuardBandLeft;
    D3DVALUE    dvGuardBandTop;
    D3DVALUE    dvGuardBandRight;
    D3DVALUE    dvGuardBandBottom;
    D3DVALUE    dvExtentsAdjust;
    DWORD       dwStencilCaps;
    DWORD       dwFVFCaps;
    DWORD       dwTextureOpCaps;
    // Blend stages and simultaneous textures are separate limits: a device may offer more stages
    // than it can bind textures, so multitexturing must respect both.
    WORD        wMaxTextureBlendStages;
    WORD        wMaxSimultaneousTextures;
    DWORD       dwMaxActiveLights;
    D3DVALUE    dvMaxVertexW;
    // The value to hand back to CreateDevice to open the device described here.
    GUID        deviceGUID;
    WORD        wMaxUserClipPlanes;
    WORD        wMaxVertexBlendMatrices;
    DWORD       dwVertexProcessingCaps;
    DWORD       dwReserved1;
    DWORD       dwReserved2;
    DWORD       dwReserved3;
    DWORD       dwReserved4;
};

struct D3DVERTEXBUFFERDESC {
    DWORD dwSize;           // sizeof(D3DVERTEXBUFFERDESC), 16
    DWORD dwCaps;           // D3DVBCAPS_*
    DWORD dwFVF;
    DWORD dwNumVertices;
};

// The lit vertex (D3DFVF_LVERTEX) and the transformed-and-lit one (D3DFVF_TLVERTEX).
struct D3DLVERTEX {
    D3DVALUE x, y, z;
    // Pads the position to 16 bytes and corresponds to D3DFVF_RESERVED1. Dropping one without the
    // other would shift the colours and texture coordinates by 4 bytes.
    DWORD    dwReserved;
    D3DCOLOR color;
    D3DCOLOR specular;
    D3DVALUE tu, tv;
};
struct D3DTLVERTEX {
    // Already in screen space: sx and sy are pixels, sz the depth and rhw the reciprocal of w,
    // which perspective-correct texturing needs. These 16 bytes put color at the same offset as in
    // D3DLVERTEX, but the two formats are not interchangeable because the positions mean different
    // things.
    D3DVALUE sx, sy, sz, rhw;
    D3DCOLOR color;
    D3DCOLOR specular;
    D3DVALUE tu, tv;
};

using LPD3DENUMDEVICESCALLBACK7    = HRESULT (*)(LPSTR description, LPSTR name, D3DDEVICEDESC7* desc, LPVOID context);
using LPD3DENUMPIXELFORMATSCALLBACK = HRESULT (*)(DDPIXELFORMAT* format, LPVOID context);

// Zero stops an enumeration, so a callback that returns S_OK out of habit sees just the first
// entry; it must return D3DENUMRET_OK to go on.
constexpr HRESULT D3DENUMRET_CANCEL = 0;
constexpr HRESULT D3DENUMRET_OK     = 1;

// The numbers are part of the interface and have gaps, so a table indexed by them needs
// D3DRENDERSTATE_COUNT entries rather than one per name.
enum D3DRENDERSTATETYPE : DWORD {
    D3DRENDERSTATE_ANTIALIAS          = 2,
    D3DRENDERSTATE_TEXTUREPERSPECTIVE = 4,
    D3DRENDERSTATE_ZENABLE            = 7,
    D3DRENDERSTATE_FILLMODE           = 8,
    D3DRENDERSTATE_SHADEMODE          = 9,
    D3DRENDERSTATE_ZWRITEENABLE       = 14,
    D3DRENDERSTATE_ALPHATESTENABLE    = 15,
    D3DRENDERSTATE_LASTPIXEL          = 16,
    D3DRENDERSTATE_SRCBLEND           = 19,
    D3DRENDERSTATE_DESTBLEND          = 20,
    D3DRENDERSTATE_CULLMODE           = 22,
    D3DRENDERSTATE_ZFUNC              = 23,
    D3DRENDERSTATE_ALPHAREF           = 24,
    D3DRENDERSTATE_ALPHAFUNC          = 25,
    D3DRENDERSTATE_DITHERENABLE       = 26,
    D3DRENDERSTATE_ALPHABLENDENABLE   = 27,
    D3DRENDERSTATE_FOGENABLE          = 28,
    D3DRENDERSTATE_SPECULARENABLE     = 29,
    D3DRENDERSTATE_ZVISIBLE           = 30,
    D3DRENDERSTATE_STIPPLEDALPHA      = 33,
    D3DRENDERSTATE_FOGCOLOR           = 34,
    D3DRENDERSTATE_FOGTABLEMODE       = 35,
    // The state value is a DWORD, so the float must be passed by its bits, not converted: 1.0f
    // goes in as 0x3F800000, while a plain cast would pass 1, a tiny fraction as a float.
    D3DRENDERSTATE_FOGSTART           = 36,     // float bits
    D3DRENDERSTATE_FOGEND             = 37,     // float bits
    D3DRENDERSTATE_FOGDENSITY         = 38,     // float bits
    D3DRENDERSTATE_EDGEANTIALIAS      = 40,
    D3DRENDERSTATE_COLORKEYENABLE     = 41,
    D3DRENDERSTATE_ZBIAS              = 47,
    D3DRENDERSTATE_RANGEFOGENABLE     = 48,
    D3DRENDERSTATE_STENCILENABLE      = 52,
    D3DRENDERSTATE_STENCILFAIL        = 53,
    D3DRENDERSTATE_STENCILZFAIL       = 54,
    D3DRENDERSTATE_STENCILPASS        = 55,
    D3DRENDERSTATE_STENCILFUNC        = 56,
    D3DRENDERSTATE_STENCILREF         = 57,
    D3DRENDERSTATE_STENCILMASK        = 58,
    D3DRENDERSTATE_STENCILWRITEMASK   = 59,
    // A D3DCOLOR shared by the texture stages, read through D3DTA_TFACTOR and
    // D3DTOP_BLENDFACTORALPHA.
    D3DRENDERSTATE_TEXTUREFACTOR      = 60,
    // The first of a run with one state per texture coordinate set, so set n is at
    // D3DRENDERSTATE_WRAP0 + n.
    D3DRENDERSTATE_WRAP0              = 128,
    D3DRENDERSTATE_WRAP1              = 129,
    D3DRENDERSTATE_CLIPPING           = 136,
    D3DRENDERSTATE_LIGHTING           = 137,
    D3DRENDERSTATE_EXTENTS            = 138,
    D3DRENDERSTATE_AMBIENT            = 139,
    // Takes a D3DFOGMODE like D3DRENDERSTATE_FOGTABLEMODE, but computes fog per vertex instead of
    // per pixel. Neither has an effect while D3DRENDERSTATE_FOGENABLE is off.
    D3DRENDERSTATE_FOGVERTEXMODE      = 140,
    D3DRENDERSTATE_COLORVERTEX        = 141,
    D3DRENDERSTATE_LOCALVIEWER        = 142,
    D3DRENDERSTATE_NORMALIZENORMALS   = 143,
    D3DRENDERSTATE_DIFFUSEMATERIALSOURCE  = 145,
    D3DRENDERSTATE_SPECULARMATERIALSOURCE = 146,
    D3DRENDERSTATE_AMBIENTMATERIALSOURCE  = 147,
    D3DRENDERSTATE_EMISSIVEMATERIALSOURCE = 148,
    D3DRENDERSTATE_VERTEXBLEND        = 151,
    // A bit mask rather than a switch: bit n turns on user clip plane n, so 5 enables planes 0 and
    // 2.
    D3DRENDERSTATE_CLIPPLANEENABLE    = 152,
};
// The highest state named is 152, which leaves room in a table of this size.
constexpr DWORD D3DRENDERSTATE_COUNT = 256;     // bound of the state numbers above

enum D3DTEXTURESTAGESTATETYPE : DWORD {
    D3DTSS_COLOROP        = 1,
    D3DTSS_COLORARG1      = 2,
    D3DTSS_COLORARG2      = 3,
    D3DTSS_ALPHAOP        = 4,
    D3DTSS_ALPHAARG1      = 5,
    D3DTSS_ALPHAARG2      = 6,
    // The bump matrix entries, like the mip bias and the bump luminance scale and offset, are
    // floats passed by their bits.
    D3DTSS_BUMPENVMAT00   = 7,
    D3DTSS_BUMPENVMAT01   = 8,
    D3DTSS_BUMPENVMAT10   = 9,
    D3DTSS_BUMPENVMAT11   = 10,
    D3DTSS_TEXCOORDINDEX  = 11,
    // Sets U and V together; the two states after it set them singly, so the later call wins.
    D3DTSS_ADDRESS        = 12,
    D3DTSS_ADDRESSU       = 13,
    D3DTSS_ADDRESSV       = 14,
    D3DTSS_BORDERCOLOR    = 15,
    D3DTSS_MAGFILTER      = 16,
    D3DTSS_MINFILTER      = 17,
    D3DTSS_MIPFILTER      = 18,
    D3DTSS_MIPMAPLODBIAS  = 19,
    D3DTSS_MAXMIPLEVEL    = 20,
    D3DTSS_MAXANISOTROPY  = 21,
    D3DTSS_BUMPENVLSCALE  = 22,
    D3DTSS_BUMPENVLOFFSET = 23,
    D3DTSS_TEXTURETRANSFORMFLAGS = 24,
};
// One more than the highest number, so a stage state can index an array directly, with entry 0
// left over.
constexpr DWORD D3DTSS_COUNT = 25;          // bound of the stage-state numbers
// Stages run from 0 to 7. D3DFvfVertexSize accepts the same number of coordinate sets.
constexpr DWORD D3DDP_MAXTEXCOORD = 8;      // texture stages

enum D3DTEXTUREOP : DWORD {
    // Ends the cascade: the stage set to this and those after it do nothing, and the result of the
    // stage before is the final colour.
    D3DTOP_DISABLE     = 1,
    D3DTOP_SELECTARG1  = 2,
    D3DTOP_SELECTARG2  = 3,
    D3DTOP_MODULATE    = 4,
    // Doubles the product, so 0.5 and 0.75 give 0.75 instead of 0.375; results above 1 are
    // clamped.
    D3DTOP_MODULATE2X  = 5,
    D3DTOP_MODULATE4X  = 6,
    D3DTOP_ADD         = 7,
    // Adds and subtracts 0.5, so an argument can darken as well as brighten: 0.75 and 0.25 give
    // 0.5.
    D3DTOP_ADDSIGNED   = 8,
    D3DTOP_ADDSIGNED2X = 9,
    D3DTOP_SUBTRACT    = 10,
    // Computes a + b - a * b, which cannot pass 1 for inputs in 0..1: 0.5 and 0.5 give 0.75.
    D3DTOP_ADDSMOOTH   = 11,
    // The blend operations mix arg1 * a + arg2 * (1 - a) and differ in where a comes from: the
    // vertex, the texture, the texture factor or the previous stage.
    D3DTOP_BLENDDIFFUSEALPHA = 12,
    D3DTOP_BLENDTEXTUREALPHA = 13,
    D3DTOP_BLENDFACTORALPHA  = 14,
    D3DTOP_BLENDTEXTUREALPHAPM = 15,
    D3DTOP_BLENDCURRENTALPHA = 16,
    D3DTOP_PREMODULATE = 17,
    D3DTOP_DOTPRODUCT3 = 24,
};

// Texture arguments
constexpr DWORD D3DTA_SELECTMASK     = 0x0000000F;
constexpr DWORD D3DTA_DIFFUSE        = 0x00000000;
// The result of the previous stage; in stage 0, which has none, it stands for the diffuse colour.
constexpr DWORD D3DTA_CURRENT        = 0x00000001;
constexpr DWORD D3DTA_TEXTURE        = 0x00000002;
constexpr DWORD D3DTA_TFACTOR        = 0x00000003;
constexpr DWORD D3DTA_SPECULAR       = 0x00000004;
// A modifier to be ORed onto a source: D3DTA_TEXTURE | D3DTA_COMPLEMENT is 0x12 and reads 1 -
// texture. Masking with D3DTA_SELECTMASK gives back 2, the source alone.
constexpr DWORD D3DTA_COMPLEMENT     = 0x00000010;
constexpr DWORD D3DTA_ALPHAREPLICATE = 0x00000020;

// The three filter enumerations number the same words differently: anisotropic is 5 here but 3 for
// minification, and linear is 2 here but 3 between mip levels. A value from one must not be passed
// for another.
enum D3DTEXTUREMAGFILTER : DWORD {
    D3DTFG_POINT = 1, D3DTFG_LINEAR = 2, D3DTFG_FLATCUBIC = 3, D3DTFG_GAUSSIANCUBIC = 4, D3DTFG_ANISOTROPIC = 5,
};
enum D3DTEXTUREMINFILTER : DWORD {
    D3DTFN_POINT = 1, D3DTFN_LINEAR = 2, D3DTFN_ANISOTROPIC = 3,
};
enum D3DTEXTUREMIPFILTER : DWORD {
    D3DTFP_NONE = 1, D3DTFP_POINT = 2, D3DTFP_LINEAR = 3,
};

// The blended pixel is source * source factor + destination * destination factor. With SRCALPHA
// and INVSRCALPHA, an alpha of 0.25 keeps a quarter of the new colour and three quarters of the
// old.
enum D3DBLEND : DWORD {
    D3DBLEND_ZERO = 1, D3DBLEND_ONE = 2, D3DBLEND_SRCCOLOR = 3, D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5, D3DBLEND_INVSRCALPHA = 6, D3DBLEND_DESTALPHA = 7, D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9, D3DBLEND_INVDESTCOLOR = 10, D3DBLEND_SRCALPHASAT = 11,
    D3DBLEND_BOTHSRCALPHA = 12, D3DBLEND_BOTHINVSRCALPHA = 13,
};

// The new value stands on the left: with LESSEQUAL a pixel passes when its depth is less than or
// equal to the stored one.
enum D3DCMPFUNC : DWORD {
    D3DCMP_NEVER = 1, D3DCMP_LESS = 2, D3DCMP_EQUAL = 3, D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5, D3DCMP_NOTEQUAL = 6, D3DCMP_GREATEREQUAL = 7, D3DCMP_ALWAYS = 8,
};

// Names the winding that is discarded, not the one that is kept.
enum D3DCULL : DWORD {
    D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3,
};

// Linear fog keeps (end - d) / (end - start) of the pixel's colour: start 10, end 50 and distance
// 20 give 30 / 40 = 0.75. The exponential modes use the density instead of start and end.
enum D3DFOGMODE : DWORD {
    D3DFOG_NONE = 0, D3DFOG_EXP = 1, D3DFOG_EXP2 = 2, D3DFOG_LINEAR = 3,
};

// The SAT forms stop at the limits and the plain ones wrap: in 8 stencil bits, 255 stays 255 with
// INCRSAT and becomes 0 with INCR.
enum D3DSTENCILOP : DWORD {
    D3DSTENCILOP_KEEP = 1, D3DSTENCILOP_ZERO = 2, D3DSTENCILOP_REPLACE = 3, D3DSTENCILOP_INCRSAT = 4,
    D3DSTENCILOP_DECRSAT = 5, D3DSTENCILOP_INVERT = 6, D3DSTENCILOP_INCR = 7, D3DSTENCILOP_DECR = 8,
};

// Values for D3DRENDERSTATE_ZENABLE. The first two equal FALSE and TRUE; USEW needs
// D3DPRASTERCAPS_WBUFFER.
enum D3DZBUFFERTYPE : DWORD {
    D3DZB_FALSE = 0, D3DZB_TRUE = 1, D3DZB_USEW = 2,
};

enum D3DSHADEMODE : DWORD {
    D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2, D3DSHADE_PHONG = 3,
};

enum D3DFILLMODE : DWORD {
    D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3,
};

enum D3DANTIALIASMODE : DWORD {
    D3DANTIALIAS_NONE = 0, D3DANTIALIAS_SORTDEPENDENT = 1, D3DANTIALIAS_SORTINDEPENDENT = 2,
};

// Draw calls take vertex or index counts, not primitive counts: 6 vertices make 2 triangles as a
// list but 4 as a strip or a fan.
enum D3DPRIMITIVETYPE : DWORD {
    D3DPT_POINTLIST = 1, D3DPT_LINELIST = 2, D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4, D3DPT_TRIANGLESTRIP = 5, D3DPT_TRIANGLEFAN = 6,
};

// With row vectors a position goes through world, then view, then projection.
enum D3DTRANSFORMSTATETYPE : DWORD {
    D3DTRANSFORMSTATE_WORLD = 1, D3DTRANSFORMSTATE_VIEW = 2, D3DTRANSFORMSTATE_PROJECTION = 3,
};

enum D3DSTATEBLOCKTYPE : DWORD {
    D3DSBT_ALL = 1, D3DSBT_PIXELSTATE = 2, D3DSBT_VERTEXSTATE = 3,
};

// Flexible vertex formats
constexpr DWORD D3DFVF_POSITION_MASK = 0x0000000E;
// The position is a code within D3DFVF_POSITION_MASK, not an independent flag: XYZ and XYZRHW
// exclude each other. The other parts follow it in memory in the order of their bits, with the
// texture coordinates last.
constexpr DWORD D3DFVF_XYZ           = 0x00000002;
constexpr DWORD D3DFVF_XYZRHW        = 0x00000004;
constexpr DWORD D3DFVF_NORMAL        = 0x00000010;
constexpr DWORD D3DFVF_RESERVED1     = 0x00000020;
constexpr DWORD D3DFVF_DIFFUSE       = 0x00000040;
constexpr DWORD D3DFVF_SPECULAR      = 0x00000080;
// Holds a count, not flags: D3DFVF_TEX2 masked and shifted right by 8 gives 2.
constexpr DWORD D3DFVF_TEXCOUNT_MASK = 0x00000F00;
constexpr DWORD D3DFVF_TEXCOUNT_SHIFT = 8;
constexpr DWORD D3DFVF_TEX0          = 0x00000000;
constexpr DWORD D3DFVF_TEX1          = 0x00000100;
constexpr DWORD D3DFVF_TEX2          = 0x00000200;
constexpr DWORD D3DFVF_LVERTEX       = D3DFVF_XYZ | D3DFVF_RESERVED1 | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;
constexpr DWORD D3DFVF_TLVERTEX      = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

// Bytes of one vertex of a format of position, normal, colours and 2D
// texture coordinates; 0 for a format outside that set.
DWORD D3DFvfVertexSize(DWORD fvf);

// Draw flags
constexpr DWORD D3DDP_WAIT                = 0x00000001;
// A promise that the vertices lie inside the view, so clipping can be skipped.
constexpr DWORD D3DDP_DONOTCLIP           = 0x00000004;
constexpr DWORD D3DDP_DONOTUPDATEEXTENTS  = 0x00000008;
constexpr DWORD D3DDP_DONOTLIGHT          = 0x00000010;

// Clear
constexpr DWORD D3DCLEAR_TARGET  = 0x00000001;
constexpr DWORD D3DCLEAR_ZBUFFER = 0x00000002;
constexpr DWORD D3DCLEAR_STENCIL = 0x00000004;

// Vertex-buffer caps
constexpr DWORD D3DVBCAPS_DONOTCLIP    = 0x00000001;
// Keeps the buffer where the CPU can read it, which vertex processing on the CPU needs for speed.
constexpr DWORD D3DVBCAPS_SYSTEMMEMORY = 0x00000800;
constexpr DWORD D3DVBCAPS_WRITEONLY    = 0x00010000;
constexpr DWORD D3DVBCAPS_OPTIMIZED    = 0x80000000;
// Indices are 16 bits wide, so a full buffer of 65535 vertices is reached with 0 to 65534.
constexpr DWORD D3DMAXNUMVERTICES      = 0xFFFF;

// D3DDEVICEDESC7::dwDevCaps
constexpr DWORD D3DDEVCAPS_FLOATTLVERTEX        = 0x00000001;
constexpr DWORD D3DDEVCAPS_EXECUTESYSTEMMEMORY  = 0x00000010;
constexpr DWORD D3DDEVCAPS_TLVERTEXSYSTEMMEMORY = 0x00000040;
constexpr DWORD D3DDEVCAPS_TEXTURESYSTEMMEMORY  = 0x00000100;
constexpr DWORD D3DDEVCAPS_TEXTUREVIDEOMEMORY   = 0x00000200;
constexpr DWORD D3DDEVCAPS_DRAWPRIMTLVERTEX     = 0x00000400;
constexpr DWORD D3DDEVCAPS_CANRENDERAFTERFLIP   = 0x00000800;
constexpr DWORD D3DDEVCAPS_DRAWPRIMITIVES2      = 0x00002000;
constexpr DWORD D3DDEVCAPS_DRAWPRIMITIVES2EX    = 0x00008000;
constexpr DWORD D3DDEVCAPS_HWTRANSFORMANDLIGHT  = 0x00010000;
constexpr DWORD D3DDEVCAPS_HWRASTERIZATION      = 0x00080000;

// D3DPRIMCAPS::dwRasterCaps
constexpr DWORD D3DPRASTERCAPS_DITHER      = 0x00000001;
constexpr DWORD D3DPRASTERCAPS_ZTEST       = 0x00000010;
constexpr DWORD D3DPRASTERCAPS_FOGVERTEX   = 0x00000080;
constexpr DWORD D3DPRASTERCAPS_FOGTABLE    = 0x00000100;
constexpr DWORD D3DPRASTERCAPS_ANTIALIASSORTINDEPENDENT = 0x00000800;
constexpr DWORD D3DPRASTERCAPS_FOGRANGE    = 0x00010000;
constexpr DWORD D3DPRASTERCAPS_ANISOTROPY  = 0x00020000;
constexpr DWORD D3DPRASTERCAPS_WBUFFER     = 0x00040000;
constexpr DWORD D3DPRASTERCAPS_WFOG        = 0x00100000;
constexpr DWORD D3DPRASTERCAPS_ZFOG        = 0x00200000;

// D3DPRIMCAPS::dwTextureCaps
constexpr DWORD D3DPTEXTURECAPS_PERSPECTIVE = 0x00000001;
// Sides must be powers of two, so a 100 by 60 image needs a 128 by 64 texture.
constexpr DWORD D3DPTEXTURECAPS_POW2        = 0x00000002;
constexpr DWORD D3DPTEXTURECAPS_ALPHA       = 0x00000004;
constexpr DWORD D3DPTEXTURECAPS_SQUAREONLY  = 0x00000020;

// D3DPRIMCAPS::dwTextureFilterCaps
constexpr DWORD D3DPTFILTERCAPS_NEAREST          = 0x00000001;
constexpr DWORD D3DPTFILTERCAPS_LINEAR           = 0x00000002;
constexpr DWORD D3DPTFILTERCAPS_MIPNEAREST       = 0x00000004;
constexpr DWORD D3DPTFILTERCAPS_MIPLINEAR        = 0x00000008;
constexpr DWORD D3DPTFILTERCAPS_LINEARMIPNEAREST = 0x00000010;
constexpr DWORD D3DPTFILTERCAPS_LINEARMIPLINEAR  = 0x00000020;
// From here each kind of filter has its own group of bits, so minification, mip and magnification
// support are tested separately.
constexpr DWORD D3DPTFILTERCAPS_MINFPOINT        = 0x00000100;
constexpr DWORD D3DPTFILTERCAPS_MINFLINEAR       = 0x00000200;
constexpr DWORD D3DPTFILTERCAPS_MINFANISOTROPIC  = 0x00000400;
constexpr DWORD D3DPTFILTERCAPS_MIPFPOINT        = 0x00010000;
constexpr DWORD D3DPTFILTERCAPS_MIPFLINEAR       = 0x00020000;
constexpr DWORD D3DPTFILTERCAPS_MAGFPOINT        = 0x01000000;
constexpr DWORD D3DPTFILTERCAPS_MAGFLINEAR       = 0x02000000;
constexpr DWORD D3DPTFILTERCAPS_MAGFANISOTROPIC  = 0x04000000;

class IDirect3D7 : public IUnknown {
public:
    virtual HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK7 callback, LPVOID context) = 0;
    // The render target needs DDSCAPS_3DDEVICE, and a z-buffer should be attached to it before
    // this call for the device to pick it up.
    virtual HRESULT CreateDevice(REFCLSID deviceGuid, IDirectDrawSurface7* renderTarget, IDirect3DDevice7** device) = 0;
    virtual HRESULT CreateVertexBuffer(D3DVERTEXBUFFERDESC* desc, IDirect3DVertexBuffer7** buffer, DWORD flags) = 0;
    // The formats depend on the device, so choose the GUID first, then create the z-buffer in one
    // of the formats offered.
    virtual HRESULT EnumZBufferFormats(REFCLSID deviceGuid, LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context) = 0;
    virtual HRESULT EvictManagedTextures() = 0;
};

class IDirect3DDevice7 : public IUnknown {
public:
    virtual HRESULT GetCaps(D3DDEVICEDESC7* desc) = 0;
    virtual HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT SetRenderTarget(IDirectDrawSurface7* surface, DWORD flags) = 0;
    // A count of 0 with null rectangles clears the whole viewport. The flags decide which of
    // color, z and stencil are used.
    virtual HRESULT Clear(DWORD count, D3DRECT* rects, DWORD flags, D3DCOLOR color, D3DVALUE z, DWORD stencil) = 0;
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix) = 0;
    virtual HRESULT SetViewport(D3DVIEWPORT7* viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT7* viewport) = 0;
    virtual HRESULT SetMaterial(D3DMATERIAL7* material) = 0;
    // Sets the properties alone; the light contributes once LightEnable turns the same index on.
    virtual HRESULT SetLight(DWORD index, D3DLIGHT7* light) = 0;
    virtual HRESULT GetLight(DWORD index, D3DLIGHT7* light) = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    // State calls after this are recorded instead of applied, until EndStateBlock returns the
    // handle, which DeleteStateBlock releases.
    virtual HRESULT BeginStateBlock() = 0;
    virtual HRESULT EndStateBlock(DWORD* handle) = 0;
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD vertexCount, DWORD flags) = 0;
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD vertexCount,
                                         WORD* indices, DWORD indexCount, DWORD flags) = 0;
    // The indices count from startVertex: with 100 there, index 3 reads vertex 103 of the buffer.
    virtual HRESULT DrawIndexedPrimitiveVB(D3DPRIMITIVETYPE type, IDirect3DVertexBuffer7* buffer, DWORD startVertex,
                                           DWORD vertexCount, WORD* indices, DWORD indexCount, DWORD flags) = 0;
    virtual HRESULT SetTexture(DWORD stage, IDirectDrawSurface7* texture) = 0;
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) = 0;
    virtual HRESULT ApplyStateBlock(DWORD handle) = 0;
    virtual HRESULT DeleteStateBlock(DWORD handle) = 0;
    virtual HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE type, DWORD* handle) = 0;
    virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
};

class IDirect3DVertexBuffer7 : public IUnknown {
public:
    // The pointer is good until Unlock, which must come before the buffer is drawn from.
    virtual HRESULT Lock(DWORD flags, LPVOID* data, DWORD* size) = 0;
    virtual HRESULT Unlock() = 0;
    // Rearranges the contents for the device; an optimized buffer can no longer be locked.
    virtual HRESULT Optimize(IDirect3DDevice7* device, DWORD flags) = 0;
};
