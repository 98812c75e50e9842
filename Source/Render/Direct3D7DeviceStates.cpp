// The Direct3D 7 device's render states: the engine's values translated into
// Direct3D's, the stage, blend, depth, stencil and fog setters, and drawing.
#include "Render/Direct3D7Device.h"

#include "Foundation/Log.h"
#include "Render/D3D7Texture.h"

#include <cstring>

namespace {

// Every draw call below passes this layout, so Vertex must hold a position, a normal, a diffuse
// colour and two sets of texture coordinates, in the order the flexible vertex format prescribes.
constexpr DWORD FVF_VERTEX = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2;

// The engine values in table order; colour and alpha tables differ on purpose.
constexpr D3DBLEND kBlendFactors[] = {
    D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCCOLOR, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
    D3DBLEND_DESTALPHA, D3DBLEND_INVDESTALPHA, D3DBLEND_DESTCOLOR, D3DBLEND_INVDESTCOLOR, D3DBLEND_SRCALPHASAT,
};
// The position in the table is the engine value: colour op 1 becomes D3DTOP_MODULATE. There is no
// disable entry here, so 0 selects argument 1, while 0 in the alpha table turns the alpha stage
// off.
constexpr D3DTEXTUREOP kColorOps[] = {D3DTOP_SELECTARG1, D3DTOP_MODULATE, D3DTOP_ADD, D3DTOP_ADDSIGNED};
// Values 0 and 3 both give the diffuse colour, so this table cannot be inverted to find the engine
// value from a Direct3D one.
constexpr DWORD kColorArgs[] = {D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTA_TEXTURE, D3DTA_DIFFUSE};
constexpr D3DTEXTUREOP kAlphaOps[] = {D3DTOP_DISABLE, D3DTOP_SELECTARG1, D3DTOP_MODULATE, D3DTOP_ADD, D3DTOP_ADDSIGNED};
// The order differs from the colour arguments: 1 is the texture here but the current colour there.
// Passing a value through the wrong table gives a valid but different argument, with no log entry.
constexpr DWORD kAlphaArgs[] = {D3DTA_CURRENT, D3DTA_TEXTURE, D3DTA_DIFFUSE};
constexpr D3DPRIMITIVETYPE kPrimitives[] = {
    D3DPT_POINTLIST, D3DPT_LINELIST, D3DPT_LINESTRIP, D3DPT_TRIANGLELIST, D3DPT_TRIANGLESTRIP, D3DPT_TRIANGLEFAN,
};
constexpr D3DCULL kCullModes[] = {D3DCULL_NONE, D3DCULL_CW, D3DCULL_CCW};
// Shared by the depth and the stencil test, so a reordering changes SetZFunc and SetStencilFunc
// together.
constexpr D3DCMPFUNC kCompareFuncs[] = {
    D3DCMP_NEVER, D3DCMP_LESS, D3DCMP_EQUAL, D3DCMP_LESSEQUAL, D3DCMP_GREATER, D3DCMP_NOTEQUAL,
    D3DCMP_GREATEREQUAL, D3DCMP_ALWAYS,
};
constexpr D3DFOGMODE kFogModes[] = {D3DFOG_LINEAR, D3DFOG_EXP, D3DFOG_EXP2};
// The two INCRSAT and DECRSAT entries stop at the ends of the stencil range, while the INCR and
// DECR entries near the end of the table wrap around.
constexpr D3DSTENCILOP kStencilOps[] = {
    D3DSTENCILOP_KEEP, D3DSTENCILOP_ZERO, D3DSTENCILOP_REPLACE, D3DSTENCILOP_INCRSAT, D3DSTENCILOP_DECRSAT,
    D3DSTENCILOP_INVERT, D3DSTENCILOP_INCR, D3DSTENCILOP_DECR,
};

// A value outside its table is logged and the call dropped.
template <class T, size_t N> bool Translate(const T (&table)[N], u32 value, const char* what, DWORD* out)
{
    // N comes from the array itself, so the check follows a table that grows or shrinks. The value
    // is unsigned, which means a negative one arrives as a huge number and is caught by the same
    // comparison. On failure out is left unwritten, so callers may use it only after a true
    // result.
    if (value >= N) {
        Log("%s : value %u out of range.", what, value);
        return false;
    }
    *out = DWORD(table[value]);
    return true;
}

// Render states take a DWORD, but the fog distances and density are floats whose bit pattern
// Direct3D expects in it. A plain cast would convert the number instead: 1.0f must be passed as
// 0x3F800000, not as 1. The memcpy reads the bits without breaking the aliasing rules.
DWORD FloatBits(f32 value)
{
    DWORD bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

} // namespace

void CDirect3D7Device::SetTexture(u32 stage, CTexture* texture)
{
    d3dDevice->SetTexture(stage, TextureSurface(texture));
}

// The mip filter is separate from the minify and magnify filters of SetTextureFilter. With
// mipmapping on, the trilinear setting decides whether two levels are blended or the nearest one
// is taken; with it off, trilinear has no effect.
void CDirect3D7Device::SetMipFilter(u32 stage, bool enable)
{
    const DWORD filter = enable ? (trilinear ? D3DTFP_LINEAR : D3DTFP_POINT) : D3DTFP_NONE;
    d3dDevice->SetTextureStageState(stage, D3DTSS_MIPFILTER, filter);
}

// The setters for enumerated values share one pattern: translate, then set the state only on
// success. A rejected value therefore leaves the device with the state it had before.
void CDirect3D7Device::SetColorOp(u32 stage, ColorOp op)
{
    if (DWORD value; Translate(kColorOps, op, "SetColorOp", &value))
        d3dDevice->SetTextureStageState(stage, D3DTSS_COLOROP, value);
}

void CDirect3D7Device::SetColorArg1(u32 stage, ColorArg arg)
{
    if (DWORD value; Translate(kColorArgs, arg, "SetColorArg1", &value))
        d3dDevice->SetTextureStageState(stage, D3DTSS_COLORARG1, value);
}

void CDirect3D7Device::SetColorArg2(u32 stage, ColorArg arg)
{
    if (DWORD value; Translate(kColorArgs, arg, "SetColorArg2", &value))
        d3dDevice->SetTextureStageState(stage, D3DTSS_COLORARG2, value);
}

void CDirect3D7Device::SetAlphaOp(u32 stage, AlphaOp op)
{
    if (DWORD value; Translate(kAlphaOps, op, "SetAlphaOp", &value))
        d3dDevice->SetTextureStageState(stage, D3DTSS_ALPHAOP, value);
}

void CDirect3D7Device::SetAlphaArg1(u32 stage, AlphaArg arg)
{
    if (DWORD value; Translate(kAlphaArgs, arg, "SetAlphaArg1", &value))
        d3dDevice->SetTextureStageState(stage, D3DTSS_ALPHAARG1, value);
}

void CDirect3D7Device::SetAlphaArg2(u32 stage, AlphaArg arg)
{
    if (DWORD value; Translate(kAlphaArgs, arg, "SetAlphaArg2", &value))
        d3dDevice->SetTextureStageState(stage, D3DTSS_ALPHAARG2, value);
}

void CDirect3D7Device::SetAntialias(bool enable)
{
    d3dDevice->SetRenderState(D3DRENDERSTATE_ANTIALIAS, enable ? D3DANTIALIAS_SORTINDEPENDENT : D3DANTIALIAS_NONE);
}

void CDirect3D7Device::SetStencilEnable(bool enable)
{
    d3dDevice->SetRenderState(D3DRENDERSTATE_STENCILENABLE, enable);
}

void CDirect3D7Device::SetStencilFunc(CompareFunc func)
{
    if (DWORD value; Translate(kCompareFuncs, func, "SetStencilFunc", &value))
        d3dDevice->SetRenderState(D3DRENDERSTATE_STENCILFUNC, value);
}

void CDirect3D7Device::SetStencilZFail(StencilOp op)
{
    if (DWORD value; Translate(kStencilOps, op, "SetStencilZFail", &value))
        d3dDevice->SetRenderState(D3DRENDERSTATE_STENCILZFAIL, value);
}

void CDirect3D7Device::SetStencilFail(StencilOp op)
{
    if (DWORD value; Translate(kStencilOps, op, "SetStencilFail", &value))
        d3dDevice->SetRenderState(D3DRENDERSTATE_STENCILFAIL, value);
}

void CDirect3D7Device::SetStencilPass(StencilOp op)
{
    if (DWORD value; Translate(kStencilOps, op, "SetStencilPass", &value))
        d3dDevice->SetRenderState(D3DRENDERSTATE_STENCILPASS, value);
}

// Reference and masks are plain numbers, not engine enumerations, so they go to the device without
// a table or a range check.
void CDirect3D7Device::SetStencilRef(u32 value)
{
    d3dDevice->SetRenderState(D3DRENDERSTATE_STENCILREF, value);
}

// This mask is applied to both the reference and the stored stencil value before they are
// compared; the write mask below limits which bits the stencil operations may change.
void CDirect3D7Device::SetStencilMask(u32 mask)
{
    d3dDevice->SetRenderState(D3DRENDERSTATE_STENCILMASK, mask);
}

void CDirect3D7Device::SetStencilWriteMask(u32 mask)
{
    d3dDevice->SetRenderState(D3DRENDERSTATE_STENCILWRITEMASK, mask);
}

// The HRESULT is handed back as a signed integer, so a negative result means failure. Between this
// call and EndStateBlock the device records state changes instead of applying them.
i32 CDirect3D7Device::BeginStateBlock()
{
    return d3dDevice->BeginStateBlock();
}

// The handle written here is what ApplyStateBlock and DeleteStateBlock take; it stays in use on
// the device until it is deleted.
i32 CDirect3D7Device::EndStateBlock(u32* handle)
{
    return d3dDevice->EndStateBlock(handle);
}

void CDirect3D7Device::ApplyStateBlock(u32 handle)
{
    d3dDevice->ApplyStateBlock(handle);
}

void CDirect3D7Device::DeleteStateBlock(u32 handle)
{
    d3dDevice->DeleteStateBlock(handle);
}

u32 CDirect3D7Device::PassValue(u32 rgb)
{
    return rgb;
}

void CDirect3D7Device::SetSrcBlend(BlendFactor factor)
{
    if (DWORD value; Translate(kBlendFactors, factor, "SetSrcBlend", &value))
        d3dDevice->SetRenderState(D3DRENDERSTATE_SRCBLEND, value);
}

void CDirect3D7Device::SetDestBlend(BlendFactor factor)
{
    if (DWORD value; Translate(kBlendFactors, factor, "SetDestBlend", &value))
        d3dDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND, value);
}

void CDirect3D7Device::SetAlphaBlendEnable(bool enable)
{
    d3dDevice->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, enable);
}

// A depth buffer can be compared by z or by w, and wBuffer picks which one "enabled" means.
// Turning the test on through this method rather than by a direct state call keeps that choice;
// the visibility tests rely on it too.
void CDirect3D7Device::SetZEnable(bool enable)
{
    d3dDevice->SetRenderState(D3DRENDERSTATE_ZENABLE, enable ? (wBuffer ? D3DZB_USEW : D3DZB_TRUE) : D3DZB_FALSE);
}

void CDirect3D7Device::SetZWriteEnable(bool enable)
{
    d3dDevice->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, enable);
}

void CDirect3D7Device::SetZFunc(CompareFunc func)
{
    if (DWORD value; Translate(kCompareFuncs, func, "SetZFunc", &value))
        d3dDevice->SetRenderState(D3DRENDERSTATE_ZFUNC, value);
}

// Null and empty vectors are treated alike and reach Direct3D as a null pointer with a count of
// zero. The indices are 16 bits wide, so one call can address vertices 0 to 65535.
void CDirect3D7Device::DrawIndexed(PrimitiveType type, const std::vector<Vertex>* vertices,
                                   const std::vector<u16>* indices)
{
    DWORD primitive;
    if (!Translate(kPrimitives, type, "DrawIndexed", &primitive))
        return;
    const bool hasVertices = vertices && !vertices->empty();
    const bool hasIndices = indices && !indices->empty();
    // The const_casts are there because the Direct3D 7 interface takes non-const pointers for both
    // arrays.
    d3dDevice->DrawIndexedPrimitive(D3DPRIMITIVETYPE(primitive), FVF_VERTEX,
                                    hasVertices ? const_cast<Vertex*>(vertices->data()) : nullptr,
                                    hasVertices ? DWORD(vertices->size()) : 0,
                                    hasIndices ? const_cast<u16*>(indices->data()) : nullptr,
                                    hasIndices ? DWORD(indices->size()) : 0, D3DDP_WAIT);
}

// The count is in vertices, not primitives: a triangle list of two triangles needs 6, a strip of
// two needs 4. The pointer is passed on unchecked, so it must cover count vertices.
void CDirect3D7Device::Draw(PrimitiveType type, const Vertex* vertices, u32 count)
{
    if (DWORD primitive; Translate(kPrimitives, type, "Draw", &primitive))
        d3dDevice->DrawPrimitive(D3DPRIMITIVETYPE(primitive), FVF_VERTEX, const_cast<Vertex*>(vertices), count,
                                 D3DDP_WAIT);
}

void CDirect3D7Device::SetCullMode(CullMode mode)
{
    if (DWORD value; Translate(kCullModes, mode, "SetCullMode", &value)) {
        d3dDevice->SetRenderState(D3DRENDERSTATE_CULLMODE, value);
        // The member is updated only after a successful translation, so it never records a mode
        // that was not sent to the device.
        cullMode = mode;
    }
}

void CDirect3D7Device::SetTextureFilter(u32 stage, bool smooth)
{
    // Point sampling is the default and smooth raises it. The anisotropic setting counts only when
    // smooth is asked for, so a stage that wants hard texels keeps them.
    DWORD minFilter = D3DTFN_POINT, magFilter = D3DTFG_POINT;
    if (smooth && anisotropic) {
        minFilter = D3DTFN_ANISOTROPIC;
        magFilter = D3DTFG_ANISOTROPIC;
    } else if (smooth) {
        minFilter = D3DTFN_LINEAR;
        magFilter = D3DTFG_LINEAR;
    }
    d3dDevice->SetTextureStageState(stage, D3DTSS_MINFILTER, minFilter);
    d3dDevice->SetTextureStageState(stage, D3DTSS_MAGFILTER, magFilter);
}

void CDirect3D7Device::SetFogEnable(bool enable)
{
    d3dDevice->SetRenderState(D3DRENDERSTATE_FOGENABLE, enable);
    // Remembered because IsPointVisible switches fog off for its test and restores it from this
    // member.
    fogEnabled = enable;
}

void CDirect3D7Device::SetFogColor(f32 red, f32 green, f32 blue)
{
    // PackRgb leaves the top byte zero, so adding the alpha cannot carry into another channel: (1,
    // 0.5, 0) gives 0xFFFF7F00.
    d3dDevice->SetRenderState(D3DRENDERSTATE_FOGCOLOR, 0xFF000000u + PackRgb(red, green, blue));
}

// Distances and density are stored and sent before the mode is checked, so an unknown mode still
// updates them and only leaves the mode states as they were.
void CDirect3D7Device::SetFog(FogMode mode, f32 start, f32 end, f32 density)
{
    fogMode = mode;
    fogStart = start;
    fogEnd = end;
    fogDensity = density;
    d3dDevice->SetRenderState(D3DRENDERSTATE_FOGSTART, FloatBits(start));
    d3dDevice->SetRenderState(D3DRENDERSTATE_FOGEND, FloatBits(end));
    d3dDevice->SetRenderState(D3DRENDERSTATE_FOGDENSITY, FloatBits(density));
    DWORD value;
    if (!Translate(kFogModes, mode, "SetFog", &value))
        return;
    // Fog is computed either per pixel from a table or per vertex, chosen by tableFog. The unused
    // kind is set to none first, so a mode left from an earlier setting does not stay active
    // beside the new one.
    d3dDevice->SetRenderState(tableFog ? D3DRENDERSTATE_FOGVERTEXMODE : D3DRENDERSTATE_FOGTABLEMODE, D3DFOG_NONE);
    d3dDevice->SetRenderState(tableFog ? D3DRENDERSTATE_FOGTABLEMODE : D3DRENDERSTATE_FOGVERTEXMODE, value);
    d3dDevice->SetRenderState(D3DRENDERSTATE_RANGEFOGENABLE, tableFog ? TRUE : FALSE);
}
