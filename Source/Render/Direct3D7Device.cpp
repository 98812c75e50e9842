#include "Render/Direct3D7Device.h"

#include "Foundation/Log.h"
#include "Render/D3D7Texture.h"
#include "Render/D3D7VertexBuffer.h"
#include "Render/DisplayEnumeration.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

namespace {

constexpr DWORD FVF_VERTEX = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2;
static_assert(sizeof(TLVertex) == sizeof(D3DTLVERTEX));

// The engine values in table order; colour and alpha tables differ on purpose.
constexpr D3DBLEND kBlendFactors[] = {
    D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCCOLOR, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
    D3DBLEND_DESTALPHA, D3DBLEND_INVDESTALPHA, D3DBLEND_DESTCOLOR, D3DBLEND_INVDESTCOLOR, D3DBLEND_SRCALPHASAT,
};
constexpr D3DTEXTUREOP kColorOps[] = {D3DTOP_SELECTARG1, D3DTOP_MODULATE, D3DTOP_ADD, D3DTOP_ADDSIGNED};
constexpr DWORD kColorArgs[] = {D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTA_TEXTURE, D3DTA_DIFFUSE};
constexpr D3DTEXTUREOP kAlphaOps[] = {D3DTOP_DISABLE, D3DTOP_SELECTARG1, D3DTOP_MODULATE, D3DTOP_ADD, D3DTOP_ADDSIGNED};
constexpr DWORD kAlphaArgs[] = {D3DTA_CURRENT, D3DTA_TEXTURE, D3DTA_DIFFUSE};
constexpr D3DPRIMITIVETYPE kPrimitives[] = {
    D3DPT_POINTLIST, D3DPT_LINELIST, D3DPT_LINESTRIP, D3DPT_TRIANGLELIST, D3DPT_TRIANGLESTRIP, D3DPT_TRIANGLEFAN,
};
constexpr D3DCULL kCullModes[] = {D3DCULL_NONE, D3DCULL_CW, D3DCULL_CCW};
constexpr D3DCMPFUNC kCompareFuncs[] = {
    D3DCMP_NEVER, D3DCMP_LESS, D3DCMP_EQUAL, D3DCMP_LESSEQUAL, D3DCMP_GREATER, D3DCMP_NOTEQUAL,
    D3DCMP_GREATEREQUAL, D3DCMP_ALWAYS,
};
constexpr D3DFOGMODE kFogModes[] = {D3DFOG_LINEAR, D3DFOG_EXP, D3DFOG_EXP2};
constexpr D3DSTENCILOP kStencilOps[] = {
    D3DSTENCILOP_KEEP, D3DSTENCILOP_ZERO, D3DSTENCILOP_REPLACE, D3DSTENCILOP_INCRSAT, D3DSTENCILOP_DECRSAT,
    D3DSTENCILOP_INVERT, D3DSTENCILOP_INCR, D3DSTENCILOP_DECR,
};

// A value outside its table is logged and the call dropped.
template <class T, size_t N> bool Translate(const T (&table)[N], u32 value, const char* what, DWORD* out)
{
    if (value >= N) {
        Log("%s : value %u out of range.", what, value);
        return false;
    }
    *out = DWORD(table[value]);
    return true;
}

DWORD FloatBits(f32 value)
{
    DWORD bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

D3DMATRIX ToD3D(const Matrix4& matrix)
{
    D3DMATRIX result;
    std::memcpy(&result, &matrix, sizeof(result));
    return result;
}

// Every texture of this device is a Direct3D 7 one.
IDirectDrawSurface7* TextureSurface(CTexture* texture)
{
    return texture ? static_cast<CD3D7Texture*>(texture)->GetSurface() : nullptr;
}

D3DCOLORVALUE ColorValue(f32 red, f32 green, f32 blue)
{
    D3DCOLORVALUE value{};
    value.r = red;
    value.g = green;
    value.b = blue;
    value.a = 0;
    return value;
}

} // namespace

// The back buffer locked for the pixel tests.
struct CDirect3D7Device::PixelLock {
    u8*     bits = nullptr;
    LONG    pitch = 0;
    u32     bytesPerPixel = 0;
    u32     width = 0;
    u32     height = 0;

    bool Contains(f32 x, f32 y) const { return x >= 0 && y >= 0 && x < f32(width) && y < f32(height); }
    u8*  At(f32 x, f32 y) const { return bits + size_t(u32(y)) * pitch + size_t(u32(x)) * bytesPerPixel; }
    u32  Read(f32 x, f32 y) const
    {
        u32 value = 0;
        std::memcpy(&value, At(x, y), bytesPerPixel);
        return value;
    }
    void Write(f32 x, f32 y, u32 value) const { std::memcpy(At(x, y), &value, bytesPerPixel); }
};

CDirect3D7Device::CDirect3D7Device()
{
    device3D = true;
}

CDirect3D7Device::~CDirect3D7Device()
{
    ReleaseFonts();
    if (directDraw)
        directDraw->SetCooperativeLevel(window, DDSCL_NORMAL);
    if (d3dDevice)
        d3dDevice->Release();
    d3dDevice = nullptr;
    if (zBuffer)
        zBuffer->Release();
    zBuffer = nullptr;
    if (direct3D)
        direct3D->Release();
    direct3D = nullptr;
}

const char* CDirect3D7Device::GetDescription()
{
    return "Direct 3D v7.0 Module for Kelda! Library";
}

GUID CDirect3D7Device::SelectedDeviceGuid() const
{
    return selectedDeviceInfo ? selectedDeviceInfo->guid : GUID{};
}

bool CDirect3D7Device::Init(HWND targetWindow, bool full, u32 w, u32 h, u32 bits)
{
    if (!InitDirectDraw(targetWindow, full, w, h, bits))
        return true;
    aspect = f32(height) / f32(width);

    lastResult = directDraw->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&direct3D));
    if (FAILED(lastResult) || !direct3D)
        Error("Can't create Query Direct3D.\n[%s]", D3DErrorText(lastResult));

    CreateZBuffer();

    lastResult = direct3D->CreateDevice(SelectedDeviceGuid(), backBuffer, &d3dDevice);
    if (FAILED(lastResult) || !d3dDevice)
        Error("Can't create Direct3D Device.\n[%s]\n[%s]", D3DErrorText(lastResult), DDErrorText(lastResult));

    backBufferViewport = {0, 0, width, height, 0.0f, 1.0f};
    sceneViewport = backBufferViewport;
    lastResult = d3dDevice->SetViewport(&sceneViewport);
    if (FAILED(lastResult))
        Error("Can't set view port.\n[%s]", D3DErrorText(lastResult));

    d3dDevice->SetRenderState(D3DRENDERSTATE_AMBIENT, 0);
    d3dDevice->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    d3dDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    d3dDevice->SetRenderState(D3DRENDERSTATE_DITHERENABLE, TRUE);
    d3dDevice->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, FALSE);
    d3dDevice->SetRenderState(D3DRENDERSTATE_ANTIALIAS, D3DANTIALIAS_NONE);
    d3dDevice->SetRenderState(D3DRENDERSTATE_EDGEANTIALIAS, FALSE);
    d3dDevice->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD);
    d3dDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
    d3dDevice->SetRenderState(D3DRENDERSTATE_COLORVERTEX, TRUE);
    d3dDevice->SetRenderState(D3DRENDERSTATE_LOCALVIEWER, FALSE);
    d3dDevice->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CW);
    d3dDevice->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE);

    d3dDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d3dDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d3dDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d3dDevice->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    d3dDevice->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    d3dDevice->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    d3dDevice->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_LINEAR);
    d3dDevice->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    d3dDevice->SetTextureStageState(1, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    d3dDevice->SetTextureStageState(1, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    d3dDevice->SetTextureStageState(1, D3DTSS_MIPFILTER, D3DTFP_LINEAR);

    LogCapabilities();
    return true;
}

namespace {

struct ZBufferFormats {
    std::vector<DDPIXELFORMAT> formats;
};

HRESULT CollectZBufferFormat(DDPIXELFORMAT* format, LPVOID context)
{
    if (format && (format->dwFlags & DDPF_ZBUFFER))
        static_cast<ZBufferFormats*>(context)->formats.push_back(*format);
    return D3DENUMRET_OK;
}

bool HasStencil(const DDPIXELFORMAT& format)
{
    return (format.dwFlags & DDPF_STENCILBUFFER) != 0;
}

// The deepest format that passes the filter; the last one offered wins a tie.
const DDPIXELFORMAT* Deepest(const std::vector<DDPIXELFORMAT>& formats, bool (*filter)(const DDPIXELFORMAT&))
{
    const DDPIXELFORMAT* best = nullptr;
    for (const DDPIXELFORMAT& format : formats)
        if (filter(format) && (!best || format.dwZBufferBitDepth >= best->dwZBufferBitDepth))
            best = &format;
    return best;
}

} // namespace

// A 16-bit display takes a 16-bit z-buffer, without stencil where it can;
// otherwise the deepest format with stencil, or the deepest of all when none
// has stencil. The stencil flag follows the format chosen.
DDPIXELFORMAT ChooseZBufferFormat(const std::vector<DDPIXELFORMAT>& offered, u32 displayBits, bool* found)
{
    std::vector<DDPIXELFORMAT> formats;
    for (const DDPIXELFORMAT& format : offered)
        if (format.dwFlags & DDPF_ZBUFFER)
            formats.push_back(format);

    const DDPIXELFORMAT* chosen = nullptr;
    if (displayBits == 16) {
        chosen = Deepest(formats, [](const DDPIXELFORMAT& f) { return f.dwZBufferBitDepth == 16 && !HasStencil(f); });
        if (!chosen)
            chosen = Deepest(formats, [](const DDPIXELFORMAT& f) { return f.dwZBufferBitDepth == 16; });
    }
    if (!chosen)
        chosen = Deepest(formats, HasStencil);
    if (!chosen)
        chosen = Deepest(formats, [](const DDPIXELFORMAT&) { return true; });
    *found = chosen != nullptr;
    return chosen ? *chosen : DDPIXELFORMAT{};
}

void CDirect3D7Device::CreateZBuffer()
{
    ZBufferFormats offered;
    direct3D->EnumZBufferFormats(SelectedDeviceGuid(), CollectZBufferFormat, &offered);
    bool found = false;
    zBufferFormat = ChooseZBufferFormat(offered.formats, bitsPerPixel, &found);
    if (!found)
        Error("Can't initialise ZBuffer. [%s]", DDErrorText(DDERR_NOZBUFFERHW));
    stencil = HasStencil(zBufferFormat);

    const bool hardware = selectedDeviceInfo && selectedDeviceInfo->hardware;
    surfaceDesc = {};
    surfaceDesc.dwSize = sizeof(surfaceDesc);
    surfaceDesc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    surfaceDesc.dwWidth = width;
    surfaceDesc.dwHeight = height;
    surfaceDesc.ddpfPixelFormat = zBufferFormat;
    surfaceDesc.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | (hardware ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
    lastResult = directDraw->CreateSurface(&surfaceDesc, &zBuffer, nullptr);
    if (FAILED(lastResult) || !zBuffer)
        Error("Can't initialise ZBuffer. [%s]", DDErrorText(lastResult));

    lastResult = backBuffer->AddAttachedSurface(zBuffer);
    if (FAILED(lastResult))
        Error("Can't attach ZBuffer to Backbuffer. [%s]", DDErrorText(lastResult));
}

void CDirect3D7Device::LogCapabilities()
{
    D3DDEVICEDESC7 caps = {};
    d3dDevice->GetCaps(&caps);
    maxTextureWidth = caps.dwMaxTextureWidth;
    minTextureWidth = caps.dwMinTextureWidth;

    const D3DPRIMCAPS& tri = caps.dpcTriCaps;
    tableFog = (tri.dwRasterCaps & D3DPRASTERCAPS_FOGTABLE) != 0;
    vertexFog = (tri.dwRasterCaps & D3DPRASTERCAPS_FOGVERTEX) != 0;
    wBuffer = (tri.dwRasterCaps & D3DPRASTERCAPS_WBUFFER) != 0;
    squareTexturesOnly = (tri.dwTextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0;
    trilinear = (tri.dwTextureFilterCaps & D3DPTFILTERCAPS_LINEARMIPLINEAR) != 0;

    Log("----------------------------------------");
    Log("Used capabilities :");
    Log("%s", "");
    if (tableFog)
        Log("Using Fog Table.");
    if (vertexFog)
        Log("Using Fog Vertex.");
    if (!squareTexturesOnly)
        Log("Can use non-square textures.");
    if (trilinear)
        Log("Using Trilinear MipMap.");
    // The reported depth counts the stencil bits too.
    const u32 stencilBits = stencil ? (zBufferFormat.dwStencilBitDepth ? zBufferFormat.dwStencilBitDepth : 8) : 0;
    Log("Using %d Bit ZBuffer depth.", int(zBufferFormat.dwZBufferBitDepth - stencilBits));
    if (wBuffer)
        Log("Using WBuffer.");
    if (stencil)
        Log("Using Stencil Buffer.");

    if (caps.dwMaxAnisotropy > 1) {
        anisotropic = true;
        Log("Using Anisotropic Filtering.");
        for (DWORD stage = 0; stage < 2; ++stage) {
            d3dDevice->SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTFN_ANISOTROPIC);
            d3dDevice->SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTFG_ANISOTROPIC);
            d3dDevice->SetTextureStageState(stage, D3DTSS_MAXANISOTROPY, caps.dwMaxAnisotropy);
        }
    }
    hardwareRasterisation = selectedDeviceInfo && selectedDeviceInfo->hardware;
    pixelDepth = bitsPerPixel;
}

bool CDirect3D7Device::Clear(u32 flags)
{
    if (!d3dDevice)
        return true;
    if (flags & CLEAR_RESTART_SCENE)
        d3dDevice->EndScene();
    DWORD what = D3DCLEAR_ZBUFFER | (stencil ? D3DCLEAR_STENCIL : 0);
    if (colorClear && !(flags & CLEAR_DEPTH_ONLY))
        what |= D3DCLEAR_TARGET;
    if (FAILED(d3dDevice->Clear(0, nullptr, what, clearColor, 1.0f, 0)))
        Log("Clear Failed");
    if (flags & CLEAR_RESTART_SCENE)
        d3dDevice->BeginScene();
    return true;
}

void CDirect3D7Device::SetClearColor(f32 red, f32 green, f32 blue, f32)
{
    clearColor = PackRgb(red, green, blue);
}

i32 CDirect3D7Device::BeginScene()
{
    d3dDevice->SetViewport(&sceneViewport);
    return d3dDevice->BeginScene();
}

i32 CDirect3D7Device::EndScene()
{
    return d3dDevice->EndScene();
}

CVertexBuffer* CDirect3D7Device::CreateVertexBuffer()
{
    return new (std::nothrow) CD3D7VertexBuffer(this);
}

void CDirect3D7Device::DeleteVertexBuffer(CVertexBuffer* buffer)
{
    delete buffer;
}

CTexture* CDirect3D7Device::CreateTexture()
{
    return new (std::nothrow) CD3D7Texture(this);
}

void CDirect3D7Device::DeleteTexture(CTexture* texture)
{
    delete texture;
}

void CDirect3D7Device::EvictManagedTextures()
{
    if (direct3D)
        direct3D->EvictManagedTextures();
}

void CDirect3D7Device::SetTexture(u32 stage, CTexture* texture)
{
    d3dDevice->SetTexture(stage, TextureSurface(texture));
}

void CDirect3D7Device::SetMipFilter(u32 stage, bool enable)
{
    const DWORD filter = enable ? (trilinear ? D3DTFP_LINEAR : D3DTFP_POINT) : D3DTFP_NONE;
    d3dDevice->SetTextureStageState(stage, D3DTSS_MIPFILTER, filter);
}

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

void CDirect3D7Device::SetStencilRef(u32 value)
{
    d3dDevice->SetRenderState(D3DRENDERSTATE_STENCILREF, value);
}

void CDirect3D7Device::SetStencilMask(u32 mask)
{
    d3dDevice->SetRenderState(D3DRENDERSTATE_STENCILMASK, mask);
}

void CDirect3D7Device::SetStencilWriteMask(u32 mask)
{
    d3dDevice->SetRenderState(D3DRENDERSTATE_STENCILWRITEMASK, mask);
}

i32 CDirect3D7Device::BeginStateBlock()
{
    return d3dDevice->BeginStateBlock();
}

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

void CDirect3D7Device::DrawIndexed(PrimitiveType type, const std::vector<Vertex>* vertices,
                                   const std::vector<u16>* indices)
{
    DWORD primitive;
    if (!Translate(kPrimitives, type, "DrawIndexed", &primitive))
        return;
    const bool hasVertices = vertices && !vertices->empty();
    const bool hasIndices = indices && !indices->empty();
    d3dDevice->DrawIndexedPrimitive(D3DPRIMITIVETYPE(primitive), FVF_VERTEX,
                                    hasVertices ? const_cast<Vertex*>(vertices->data()) : nullptr,
                                    hasVertices ? DWORD(vertices->size()) : 0,
                                    hasIndices ? const_cast<u16*>(indices->data()) : nullptr,
                                    hasIndices ? DWORD(indices->size()) : 0, D3DDP_WAIT);
}

void CDirect3D7Device::Draw(PrimitiveType type, const Vertex* vertices, u32 count)
{
    if (DWORD primitive; Translate(kPrimitives, type, "Draw", &primitive))
        d3dDevice->DrawPrimitive(D3DPRIMITIVETYPE(primitive), FVF_VERTEX, const_cast<Vertex*>(vertices), count,
                                 D3DDP_WAIT);
}

void CDirect3D7Device::SetCullMode(CullMode mode)
{
    if (DWORD value; Translate(kCullModes, mode, "SetCullMode", &value))
        d3dDevice->SetRenderState(D3DRENDERSTATE_CULLMODE, value);
}

void CDirect3D7Device::SetLighting(bool enable)
{
    lighting = enable;
    d3dDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, enable);
    d3dDevice->SetRenderState(D3DRENDERSTATE_COLORVERTEX, TRUE);
}

void CDirect3D7Device::SetMaterial(const f32 material[12])
{
    D3DMATERIAL7 value = {};
    value.diffuse = ColorValue(material[0], material[1], material[2]);
    value.ambient = ColorValue(material[3], material[4], material[5]);
    value.emissive = ColorValue(material[6], material[7], material[8]);
    value.specular = ColorValue(material[9], material[10], material[11]);
    value.power = 1.0f;
    d3dDevice->SetMaterial(&value);
}

void CDirect3D7Device::SetTextureFilter(u32 stage, bool smooth)
{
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
    fogEnabled = enable;
}

// ---- camera, transforms, lights, fog, render targets, visibility tests ----

void CDirect3D7Device::ApplyCamera()
{
    CRenderDevice::ApplyCamera();

    Matrix4 p = Matrix4::Identity();
    const f32 half = fov * 0.5f;
    const f32 s = std::sin(half);
    const f32 d = farPlane - nearPlane;
    if (std::fabs(d) < 0.01f || std::fabs(s) < 0.01f)
        return;
    const f32 c = std::cos(half) / s;
    const f32 q = farPlane / d;
    p.m[0][0] = c * aspect;
    p.m[1][1] = c;
    p.m[2][2] = q;
    p.m[2][3] = 1;
    p.m[3][2] = -q * nearPlane;
    // m[3][3] stays 1: the homogeneous w of a view-space point is its z + 1.
    SetProjection(p);
}

void CDirect3D7Device::SetOrtho(f32 w, f32 h, f32 nearZ, f32 farZ)
{
    Matrix4 p = Matrix4::Identity();
    p.m[0][0] = 2 / w;
    p.m[1][1] = 2 / h;
    p.m[2][2] = 1 / (farZ - nearZ);
    p.m[3][2] = -nearZ / (farZ - nearZ);
    SetWorld(Matrix4::Identity());
    SetView(Matrix4::Identity());
    SetProjection(p);
}

void CDirect3D7Device::SetProjection(const Matrix4& matrix)
{
    D3DMATRIX value = ToD3D(matrix);
    d3dDevice->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &value);
    projection = matrix;
}

void CDirect3D7Device::SetView(const Matrix4& matrix)
{
    D3DMATRIX value = ToD3D(matrix);
    d3dDevice->SetTransform(D3DTRANSFORMSTATE_VIEW, &value);
    view = matrix;
}

void CDirect3D7Device::SetWorld(const Matrix4& matrix)
{
    D3DMATRIX value = ToD3D(matrix);
    d3dDevice->SetTransform(D3DTRANSFORMSTATE_WORLD, &value);
    world = matrix;
}

void CDirect3D7Device::SetLight(u32 index, const RenderLight* light)
{
    if (!light)
        return;
    D3DLIGHT7 value = {};
    value.dltType = D3DLIGHT_POINT;
    value.dcvDiffuse = ColorValue(light->color[0], light->color[1], light->color[2]);
    value.dcvAmbient = value.dcvDiffuse;
    value.dvPosition = {light->position.x, light->position.y, light->position.z};
    value.dvRange = light->size * 800.0f;
    value.dvAttenuation0 = 0;
    value.dvAttenuation1 = 0.01f;
    value.dvAttenuation2 = 0;
    d3dDevice->SetLight(index, &value);
}

void CDirect3D7Device::GetLight(u32 index, RenderLight* light)
{
    D3DLIGHT7 value = {};
    if (!light || FAILED(d3dDevice->GetLight(index, &value)))
        return;
    light->color[0] = value.dcvDiffuse.r;
    light->color[1] = value.dcvDiffuse.g;
    light->color[2] = value.dcvDiffuse.b;
    light->size = value.dvRange / 800.0f;
    light->position = Vector3(value.dvPosition.x, value.dvPosition.y, value.dvPosition.z);
}

bool CDirect3D7Device::LightEnable(u32 index, bool enable)
{
    return SUCCEEDED(d3dDevice->LightEnable(index, enable));
}

void CDirect3D7Device::SetAmbient(f32 red, f32 green, f32 blue)
{
    d3dDevice->SetRenderState(D3DRENDERSTATE_AMBIENT, 0xFF000000u + PackRgb(red, green, blue));
}

void CDirect3D7Device::SetFogColor(f32 red, f32 green, f32 blue)
{
    d3dDevice->SetRenderState(D3DRENDERSTATE_FOGCOLOR, 0xFF000000u + PackRgb(red, green, blue));
}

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
    d3dDevice->SetRenderState(tableFog ? D3DRENDERSTATE_FOGVERTEXMODE : D3DRENDERSTATE_FOGTABLEMODE, D3DFOG_NONE);
    d3dDevice->SetRenderState(tableFog ? D3DRENDERSTATE_FOGTABLEMODE : D3DRENDERSTATE_FOGVERTEXMODE, value);
    d3dDevice->SetRenderState(D3DRENDERSTATE_RANGEFOGENABLE, tableFog ? TRUE : FALSE);
}

void CDirect3D7Device::SetRenderTarget(CTexture* target, u32)
{
    if (FAILED(d3dDevice->EndScene()))
        Log("Error While EndScene");
    D3DVIEWPORT7 viewport = backBufferViewport;
    if (target) {
        if (FAILED(d3dDevice->SetRenderTarget(TextureSurface(target), 0)))
            Log("SetRenderTarget Error");
        viewport = {0, 0, target->GetWidth(), target->GetHeight(), 0.0f, 1.0f};
    } else if (FAILED(d3dDevice->SetRenderTarget(backBuffer, 0))) {
        Log("SetRenderTarget Error (2)");
    }
    d3dDevice->SetViewport(&viewport);
    if (FAILED(d3dDevice->BeginScene()))
        Log("Error While BeginScene");
}

void CDirect3D7Device::CopyBackBufferToTexture(CTexture* texture)
{
    IDirectDrawSurface7* surface = TextureSurface(texture);
    if (!surface || !backBuffer)
        return;
    lastResult = surface->Blt(nullptr, backBuffer, nullptr, 0, nullptr);
    if (FAILED(lastResult))
        Log("CopyBackBufferToTexture : %s", DDErrorText(lastResult));
}

HRESULT CDirect3D7Device::ProjectPoints(TLVertex* points, const Matrix4* m, i32 count)
{
    D3DVIEWPORT7 viewport = {};
    d3dDevice->GetViewport(&viewport);
    const f32 w = f32(viewport.dwWidth), h = f32(viewport.dwHeight);
    if (count <= 0 || !points || !m)
        return 0;
    for (i32 i = 0; i < count; ++i) {
        TLVertex& p = points[i];
        const f32 x = p.sx, y = p.sy, z = p.sz;
        const f32 xp = x * m->m[0][0] + y * m->m[1][0] + z * m->m[2][0] + m->m[3][0];
        const f32 yp = x * m->m[0][1] + y * m->m[1][1] + z * m->m[2][1] + m->m[3][1];
        const f32 zp = x * m->m[0][2] + y * m->m[1][2] + z * m->m[2][2] + m->m[3][2];
        const f32 wp = x * m->m[0][3] + y * m->m[1][3] + z * m->m[2][3] + m->m[3][3];
        const f32 r = 1 / wp;
        // Halfway cases go to the even neighbour (the default rounding mode).
        p.sx = std::nearbyint((xp * r + 1) * w / 2);
        p.sy = std::nearbyint((1 - yp * r) * h / 2);
        p.sz = zp * r;
        p.rhw = r;
        // Behind the camera, or outside the depth range, the point is never drawn.
        const bool inFront = wp > 0 && p.sz >= 0 && p.sz <= 1;
        const bool onScreen = inFront && !std::signbit(p.sx) && p.sx < w && !std::signbit(p.sy) && p.sy < h;
        if (!onScreen) {
            if (count == 1)
                return E_FAIL;
            p.sx = -1.0f;
        }
        p.diffuse = 0x00FFFFFF;
        p.specular = 0;
    }
    return 0;
}

bool CDirect3D7Device::LockPixels(DWORD flags, PixelLock* lock)
{
    if (!backBuffer)
        return false;
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    if (FAILED(backBuffer->Lock(nullptr, &desc, flags, nullptr)) || !desc.lpSurface)
        return false;
    lock->bits = static_cast<u8*>(desc.lpSurface);
    lock->pitch = desc.lPitch;
    const u32 bits = desc.ddpfPixelFormat.dwRGBBitCount ? desc.ddpfPixelFormat.dwRGBBitCount : bitsPerPixel;
    lock->bytesPerPixel = std::min<u32>(4, bits / 8);
    lock->width = desc.dwWidth;
    lock->height = desc.dwHeight;
    return true;
}

void CDirect3D7Device::SetPointTestStates()
{
    d3dDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d3dDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    d3dDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

bool CDirect3D7Device::IsPointVisible(const Vector3& point)
{
    TLVertex vertex = {point.x, point.y, point.z, 0, 0x00FFFFFF, 0, 0, 0};
    const Matrix4 m = world * view * projection;

    SetPointTestStates();
    d3dDevice->SetRenderState(D3DRENDERSTATE_FOGENABLE, FALSE);
    d3dDevice->SetRenderState(D3DRENDERSTATE_ANTIALIAS, D3DANTIALIAS_NONE);
    SetZEnable(true);
    SetAlphaBlendEnable(false);

    bool visible = false;
    PixelLock lock;
    if (SUCCEEDED(ProjectPoints(&vertex, &m, 1)) && LockPixels(DDLOCK_WAIT | DDLOCK_READONLY, &lock)) {
        const bool inside = lock.Contains(vertex.sx, vertex.sy);
        const u32 before = inside ? lock.Read(vertex.sx, vertex.sy) : 0;
        backBuffer->Unlock(nullptr);
        if (inside) {
            d3dDevice->DrawPrimitive(D3DPT_POINTLIST, D3DFVF_TLVERTEX, &vertex, 1, 0);
            // The test point is taken out of the picture again.
            if (LockPixels(DDLOCK_WAIT, &lock)) {
                visible = lock.Read(vertex.sx, vertex.sy) != before;
                if (visible)
                    lock.Write(vertex.sx, vertex.sy, before);
                backBuffer->Unlock(nullptr);
            }
        }
    }

    d3dDevice->SetRenderState(D3DRENDERSTATE_FOGENABLE, fogEnabled);
    d3dDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    return visible;
}

void CDirect3D7Device::ArePointsVisible(TLVertex* points, u32* results, i32 count)
{
    if (!points || !results || count <= 0)
        return;
    const Matrix4 m = world * view * projection;
    SetPointTestStates();
    SetZEnable(true);

    // A single point off screen is not marked by the projection: mark it here.
    if (FAILED(ProjectPoints(points, &m, count)))
        points[0].sx = -1.0f;

    std::vector<u8> tested(size_t(count), 0);
    PixelLock lock;
    if (!LockPixels(DDLOCK_WAIT | DDLOCK_READONLY, &lock)) {
        std::fill(results, results + count, 0u);
        return;
    }
    for (i32 i = 0; i < count; ++i) {
        tested[i] = points[i].sx != -1.0f && lock.Contains(points[i].sx, points[i].sy);
        results[i] = tested[i] ? lock.Read(points[i].sx, points[i].sy) : 0;
    }
    backBuffer->Unlock(nullptr);

    d3dDevice->DrawPrimitive(D3DPT_POINTLIST, D3DFVF_TLVERTEX, points, DWORD(count), 0);

    if (!LockPixels(DDLOCK_WAIT, &lock)) {
        std::fill(results, results + count, 0u);
        return;
    }
    // Compare every point first, then erase: two points on one pixel both count.
    std::vector<u8> changed(size_t(count), 0);
    for (i32 i = 0; i < count; ++i)
        changed[i] = tested[i] && lock.Contains(points[i].sx, points[i].sy) &&
                     lock.Read(points[i].sx, points[i].sy) != results[i];
    for (i32 i = 0; i < count; ++i) {
        if (changed[i])
            lock.Write(points[i].sx, points[i].sy, results[i]);
    }
    for (i32 i = 0; i < count; ++i)
        results[i] = changed[i] ? 0xFFFFFFFFu : 0u;
    backBuffer->Unlock(nullptr);
}

bool CDirect3D7Device::DrawTestQuad(u32)
{
    D3DLVERTEX quad[6] = {
        {-10, -10, 0, 0, 0xFFFF0000, 0, 1, 1}, {10, 10, 0, 0, 0xFF0000FF, 0, 0, 0},
        {10, -10, 0, 0, 0xFF00FF00, 0, 0, 1},  {-10, -10, 0, 0, 0xFFFF0000, 0, 1, 1},
        {10, 10, 0, 0, 0xFF0000FF, 0, 0, 0},   {-10, 10, 0, 0, 0xFF00FF00, 0, 1, 0},
    };
    lastResult = d3dDevice->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, quad, 6, 0);
    return true;
}
