#include "Platform/DirectX/Recording/RecordingDevice.h"

#include "Platform/DirectX/PixelFormats.h"
#include "Platform/DirectX/Recording/RecordingDirect3D.h"
#include "Platform/DirectX/Recording/RecordingSurface.h"
#include "Platform/DirectX/Recording/RecordingVertexBuffer.h"

#include <bit>
#include <cmath>

namespace {

D3DMATRIX Identity()
{
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

bool Compare(DWORD function, DWORD incoming, DWORD stored)
{
    switch (function) {
    case D3DCMP_NEVER:        return false;
    case D3DCMP_LESS:         return incoming < stored;
    case D3DCMP_EQUAL:        return incoming == stored;
    case D3DCMP_LESSEQUAL:    return incoming <= stored;
    case D3DCMP_GREATER:      return incoming > stored;
    case D3DCMP_NOTEQUAL:     return incoming != stored;
    case D3DCMP_GREATEREQUAL: return incoming >= stored;
    default:                  return true;
    }
}

// The depth bits of a z format; a format without a mask uses its whole depth.
DWORD DepthMask(const DDPIXELFORMAT& format)
{
    if (format.dwZBitMask)
        return format.dwZBitMask;
    return format.dwZBufferBitDepth >= 32 ? 0xFFFFFFFFu : (1u << format.dwZBufferBitDepth) - 1;
}

bool IsTransform(DWORD type)
{
    return type >= D3DTRANSFORMSTATE_WORLD && type <= D3DTRANSFORMSTATE_PROJECTION;
}

bool ValidIndices(const WORD* indices, DWORD count, DWORD vertexCount)
{
    for (DWORD i = 0; i < count; ++i)
        if (indices[i] >= vertexCount)
            return false;
    return true;
}

} // namespace

CRecordingDevice::CRecordingDevice(CRecordingDirect3D& direct3D, const DxScriptedDevice& device,
                                   CRecordingSurface& renderTarget)
    : CRecordingObject(direct3D.Backend(), "IDirect3DDevice7"), direct3D(&direct3D), device(device),
      renderTarget(&renderTarget)
{
    renderStates[D3DRENDERSTATE_ZENABLE] = ZBuffer() ? D3DZB_TRUE : D3DZB_FALSE;
    renderStates[D3DRENDERSTATE_FILLMODE] = D3DFILL_SOLID;
    renderStates[D3DRENDERSTATE_SHADEMODE] = D3DSHADE_GOURAUD;
    renderStates[D3DRENDERSTATE_ZWRITEENABLE] = TRUE;
    renderStates[D3DRENDERSTATE_LASTPIXEL] = TRUE;
    renderStates[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
    renderStates[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
    renderStates[D3DRENDERSTATE_CULLMODE] = D3DCULL_CCW;
    renderStates[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
    renderStates[D3DRENDERSTATE_ALPHAFUNC] = D3DCMP_ALWAYS;
    renderStates[D3DRENDERSTATE_FOGDENSITY] = std::bit_cast<DWORD>(1.0f);
    renderStates[D3DRENDERSTATE_FOGEND] = std::bit_cast<DWORD>(1.0f);
    renderStates[D3DRENDERSTATE_STENCILFAIL] = D3DSTENCILOP_KEEP;
    renderStates[D3DRENDERSTATE_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    renderStates[D3DRENDERSTATE_STENCILPASS] = D3DSTENCILOP_KEEP;
    renderStates[D3DRENDERSTATE_STENCILFUNC] = D3DCMP_ALWAYS;
    renderStates[D3DRENDERSTATE_STENCILMASK] = 0xFFFFFFFF;
    renderStates[D3DRENDERSTATE_STENCILWRITEMASK] = 0xFFFFFFFF;
    renderStates[D3DRENDERSTATE_TEXTUREFACTOR] = 0xFFFFFFFF;
    renderStates[D3DRENDERSTATE_CLIPPING] = TRUE;
    renderStates[D3DRENDERSTATE_LIGHTING] = TRUE;
    renderStates[D3DRENDERSTATE_COLORVERTEX] = TRUE;
    renderStates[D3DRENDERSTATE_DIFFUSEMATERIALSOURCE] = 1;     // D3DMCS_COLOR1
    renderStates[D3DRENDERSTATE_SPECULARMATERIALSOURCE] = 2;    // D3DMCS_COLOR2
    for (DWORD stage = 0; stage < D3DDP_MAXTEXCOORD; ++stage) {
        auto& state = stageStates[stage];
        state[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        state[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        state[D3DTSS_COLORARG1] = state[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        state[D3DTSS_COLORARG2] = state[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        state[D3DTSS_TEXCOORDINDEX] = stage;
        state[D3DTSS_ADDRESS] = state[D3DTSS_ADDRESSU] = state[D3DTSS_ADDRESSV] = 1;   // D3DTADDRESS_WRAP
        state[D3DTSS_MAGFILTER] = D3DTFG_POINT;
        state[D3DTSS_MINFILTER] = D3DTFN_POINT;
        state[D3DTSS_MIPFILTER] = D3DTFP_NONE;
        state[D3DTSS_MAXANISOTROPY] = 1;
    }
    for (DWORD type = D3DTRANSFORMSTATE_WORLD; type <= D3DTRANSFORMSTATE_PROJECTION; ++type)
        transforms[type] = Identity();
    viewport = FullViewport();
}

CRecordingDevice::~CRecordingDevice() = default;

CRecordingDevice* AsRecording(IDirect3DDevice7* device)
{
    return dynamic_cast<CRecordingDevice*>(device);
}

DWORD CRecordingDevice::StageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state) const
{
    return stage < D3DDP_MAXTEXCOORD && state < D3DTSS_COUNT ? stageStates[stage][state] : 0;
}

D3DMATRIX CRecordingDevice::Transform(D3DTRANSFORMSTATETYPE type) const
{
    auto found = transforms.find(type);
    return found != transforms.end() ? found->second : Identity();
}

CRecordingSurface* CRecordingDevice::ZBuffer() const
{
    return renderTarget->FindAttached(DDSCAPS_ZBUFFER);
}

D3DVIEWPORT7 CRecordingDevice::FullViewport() const
{
    return {0, 0, renderTarget->Width(), renderTarget->Height(), 0.0f, 1.0f};
}

HRESULT CRecordingDevice::QueryInterface(REFIID iid, void** object)
{
    return AnswerQuery(iid, object, [] { return E_NOINTERFACE; });
}

HRESULT CRecordingDevice::GetCaps(D3DDEVICEDESC7* desc)
{
    CRecordedCall call(*this, "GetCaps", {DxArg(desc)});
    if (call.Injected())
        return call.Result();
    if (!desc)
        return call.Return(DDERR_INVALIDPARAMS);
    *desc = device.caps;
    return call.Return(D3D_OK);
}

HRESULT CRecordingDevice::EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context)
{
    CRecordedCall call(*this, "EnumTextureFormats", {DxArg(context)});
    return call.Run([&] { return DxEnumerateFormats(Backend().Script().textureFormats, callback, context); });
}

HRESULT CRecordingDevice::BeginScene()
{
    CRecordedCall call(*this, "BeginScene");
    if (call.Injected())
        return call.Result();
    if (inScene)
        return call.Return(D3DERR_SCENE_IN_SCENE);
    inScene = true;
    return call.Return(D3D_OK);
}

HRESULT CRecordingDevice::EndScene()
{
    CRecordedCall call(*this, "EndScene");
    if (call.Injected())
        return call.Result();
    if (!inScene)
        return call.Return(D3DERR_SCENE_NOT_IN_SCENE);
    inScene = false;
    return call.Return(D3D_OK);
}

HRESULT CRecordingDevice::SetRenderTarget(IDirectDrawSurface7* surface, DWORD flags)
{
    CRecordedCall call(*this, "SetRenderTarget", {DxArg(surface), flags});
    if (call.Injected())
        return call.Result();
    CRecordingSurface* target = AsRecording(surface);
    if (!target)
        return call.Return(DDERR_INVALIDPARAMS);
    if (!(target->Caps() & DDSCAPS_3DDEVICE))
        return call.Return(DDERR_INVALIDCAPS);
    renderTarget = CDxRef<CRecordingSurface>(target);
    viewport = FullViewport();
    return call.Return(D3D_OK);
}

HRESULT CRecordingDevice::Clear(DWORD count, D3DRECT* rects, DWORD flags, D3DCOLOR color, D3DVALUE z, DWORD stencil)
{
    CRecordedCall call(*this, "Clear", {count, DxArg(rects), flags, color, DxArg(z), stencil});
    call.Data(rects, rects ? count * sizeof(D3DRECT) : 0);
    if (call.Injected())
        return call.Result();
    if ((count && !rects) || !(flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
        return call.Return(DDERR_INVALIDPARAMS);
    CRecordingSurface* zBuffer = ZBuffer();
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !zBuffer)
        return call.Return(D3DERR_ZBUFFER_NOTPRESENT);
    if ((flags & D3DCLEAR_STENCIL) && !(zBuffer->Format().dwFlags & DDPF_STENCILBUFFER))
        return call.Return(D3DERR_STENCILBUFFER_NOTPRESENT);
    if (renderTarget->Lost() || (zBuffer && zBuffer->Lost()))
        return call.Return(DDERR_SURFACELOST);

    const RECT view = {LONG(viewport.dwX), LONG(viewport.dwY), LONG(viewport.dwX + viewport.dwWidth),
                       LONG(viewport.dwY + viewport.dwHeight)};
    std::vector<RECT> areas;
    if (!count)
        areas.push_back(view);
    for (DWORD i = 0; i < count; ++i) {
        const RECT area = {std::max(rects[i].x1, view.left), std::max(rects[i].y1, view.top),
                           std::min(rects[i].x2, view.right), std::min(rects[i].y2, view.bottom)};
        if (area.left < area.right && area.top < area.bottom)
            areas.push_back(area);
    }
    const DWORD colorValue = DxPackArgb(renderTarget->Format(), color);
    for (const RECT& area : areas) {
        if (flags & D3DCLEAR_TARGET)
            renderTarget->Fill(area, colorValue);
        if (!(flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
            continue;
        const DDPIXELFORMAT& zFormat = zBuffer->Format();
        const DWORD zMask = DepthMask(zFormat), sMask = (zFormat.dwFlags & DDPF_STENCILBUFFER) ? zFormat.dwStencilBitMask : 0;
        const DWORD depth = DWORD(std::lround(std::clamp(z, 0.0f, 1.0f) * double(zMask >> std::countr_zero(zMask))))
                            << std::countr_zero(zMask);
        const DWORD stencilValue = sMask ? (stencil << std::countr_zero(sMask)) & sMask : 0;
        for (LONG y = area.top; y < area.bottom; ++y) {
            for (LONG x = area.left; x < area.right; ++x) {
                DWORD value = zBuffer->ReadPixel(DWORD(x), DWORD(y));
                if (flags & D3DCLEAR_ZBUFFER)
                    value = (value & ~zMask) | depth;
                if (flags & D3DCLEAR_STENCIL)
                    value = (value & ~sMask) | stencilValue;
                zBuffer->WritePixel(DWORD(x), DWORD(y), value);
            }
        }
    }
    return call.Return(D3D_OK);
}

HRESULT CRecordingDevice::SetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix)
{
    CRecordedCall call(*this, "SetTransform", {type, DxArg(matrix)});
    call.Data(matrix);
    if (call.Injected())
        return call.Result();
    if (!matrix || !IsTransform(type))
        return call.Return(DDERR_INVALIDPARAMS);
    if (recordingBlock)
        recordingBlock->transforms[type] = *matrix;
    else
        transforms[type] = *matrix;
    return call.Return(D3D_OK);
}

HRESULT CRecordingDevice::SetViewport(D3DVIEWPORT7* view)
{
    CRecordedCall call(*this, "SetViewport", {DxArg(view)});
    call.Data(view);
    if (call.Injected())
        return call.Result();
    if (!view || view->dwWidth == 0 || view->dwHeight == 0 ||
        u64(view->dwX) + view->dwWidth > renderTarget->Width() || u64(view->dwY) + view->dwHeight > renderTarget->Height() ||
        view->dvMinZ < 0.0f || view->dvMaxZ > 1.0f || view->dvMinZ > view->dvMaxZ)
        return call.Return(DDERR_INVALIDPARAMS);
    if (recordingBlock)
        recordingBlock->viewport = *view;
    else
        viewport = *view;
    return call.Return(D3D_OK);
}

HRESULT CRecordingDevice::GetViewport(D3DVIEWPORT7* view)
{
    CRecordedCall call(*this, "GetViewport", {DxArg(view)});
    if (call.Injected())
        return call.Result();
    if (!view)
        return call.Return(DDERR_INVALIDPARAMS);
    *view = viewport;
    return call.Return(D3D_OK);
}

HRESULT CRecordingDevice::SetMaterial(D3DMATERIAL7* value)
{
    CRecordedCall call(*this, "SetMaterial", {DxArg(value)});
    call.Data(value);
    if (call.Injected())
        return call.Result();
    if (!value)
        return call.Return(DDERR_INVALIDPARAMS);
    if (recordingBlock)
        recordingBlock->material = *value;
    else
        material = *value;
    return call.Return(D3D_OK);
}

HRESULT CRecordingDevice::SetLight(DWORD index, D3DLIGHT7* light)
{
    CRecordedCall call(*this, "SetLight", {index, DxArg(light)});
    call.Data(light);
    if (call.Injected())
        return call.Result();
    if (!light || light->dltType < D3DLIGHT_POINT || light->dltType > D3DLIGHT_DIRECTIONAL)
        return call.Return(DDERR_INVALIDPARAMS);
    if (recordingBlock)
        recordingBlock->lights[index] = *light;
    else
        lights[index] = *light;
    return call.Return(D3D_OK);
}

HRESULT CRecordingDevice::GetLight(DWORD index, D3DLIGHT7* light)
{
    CRecordedCall call(*this, "GetLight", {index, DxArg(light)});
    if (call.Injected())
        return call.Result();
    auto found = lights.find(index);
    if (!light || found == lights.end())
        return call.Return(DDERR_INVALIDPARAMS);
    *light = found->second;
    return call.Return(D3D_OK);
}

bool CRecordingDevice::EnableLight(DWORD index, bool enable)
{
    if (!enable) {
        enabledLights.erase(index);
        return true;
    }
    if (!enabledLights.count(index) && enabledLights.size() >= device.caps.dwMaxActiveLights)
        return false;
    if (!lights.count(index)) {
        D3DLIGHT7 light{};      // the default: a white directional light along +z
        light.dltType = D3DLIGHT_DIRECTIONAL;
        light.dcvDiffuse = {{1.0f}, {1.0f}, {1.0f}, {0.0f}};
        light.dvDirection = {0.0f, 0.0f, 1.0f};
        lights[index] = light;
    }
    enabledLights[index] = true;
    return true;
}

HRESULT CRecordingDevice::LightEnable(DWORD index, BOOL enable)
{
    CRecordedCall call(*this, "LightEnable", {index, DWORD(enable)});
    if (call.Injected())
        return call.Result();
    if (recordingBlock) {
        recordingBlock->lightEnables[index] = enable != FALSE;
        return call.Return(D3D_OK);
    }
    return call.Return(EnableLight(index, enable != FALSE) ? D3D_OK : DDERR_INVALIDPARAMS);
}

HRESULT CRecordingDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    CRecordedCall call(*this, "SetRenderState", {state, value});
    if (call.Injected())
        return call.Result();
    if (state == 0 || state >= D3DRENDERSTATE_COUNT)
        return call.Return(DDERR_INVALIDPARAMS);
    if (recordingBlock)
        recordingBlock->renderStates[state] = value;
    else
        renderStates[state] = value;
    return call.Return(D3D_OK);
}

HRESULT CRecordingDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value)
{
    CRecordedCall call(*this, "SetTextureStageState", {stage, state, value});
    if (call.Injected())
        return call.Result();
    if (stage >= D3DDP_MAXTEXCOORD || state == 0 || state >= D3DTSS_COUNT)
        return call.Return(DDERR_INVALIDPARAMS);
    if (recordingBlock)
        recordingBlock->stageStates[{stage, state}] = value;
    else
        stageStates[stage][state] = value;
    return call.Return(D3D_OK);
}

HRESULT CRecordingDevice::SetTexture(DWORD stage, IDirectDrawSurface7* texture)
{
    CRecordedCall call(*this, "SetTexture", {stage, DxArg(texture)});
    if (call.Injected())
        return call.Result();
    CRecordingSurface* surface = AsRecording(texture);
    if (stage >= D3DDP_MAXTEXCOORD || (texture && (!surface || !(surface->Caps() & DDSCAPS_TEXTURE))))
        return call.Return(DDERR_INVALIDPARAMS);
    if (recordingBlock)
        recordingBlock->textures[stage] = CDxRef<CRecordingSurface>(surface);
    else
        textures[stage] = CDxRef<CRecordingSurface>(surface);
    return call.Return(D3D_OK);
}

HRESULT CRecordingDevice::BeginStateBlock()
{
    CRecordedCall call(*this, "BeginStateBlock");
    if (call.Injected())
        return call.Result();
    if (recordingBlock)
        return call.Return(D3DERR_INBEGINSTATEBLOCK);
    recordingBlock.emplace();
    return call.Return(D3D_OK);
}

HRESULT CRecordingDevice::EndStateBlock(DWORD* handle)
{
    CRecordedCall call(*this, "EndStateBlock", {DxArg(handle)});
    if (call.Injected())
        return call.Result();
    if (!recordingBlock)
        return call.Return(D3DERR_NOTINBEGINSTATEBLOCK);
    if (!handle)
        return call.Return(DDERR_INVALIDPARAMS);
    *handle = nextBlock++;
    blocks[*handle] = std::move(*recordingBlock);
    recordingBlock.reset();
    return call.Return(D3D_OK);
}

HRESULT CRecordingDevice::ApplyStateBlock(DWORD handle)
{
    CRecordedCall call(*this, "ApplyStateBlock", {handle});
    if (call.Injected())
        return call.Result();
    if (recordingBlock)
        return call.Return(D3DERR_INBEGINSTATEBLOCK);
    auto found = blocks.find(handle);
    if (found == blocks.end())
        return call.Return(D3DERR_INVALIDSTATEBLOCK);
    Apply(found->second);
    return call.Return(D3D_OK);
}

HRESULT CRecordingDevice::DeleteStateBlock(DWORD handle)
{
    CRecordedCall call(*this, "DeleteStateBlock", {handle});
    if (call.Injected())
        return call.Result();
    if (recordingBlock)
        return call.Return(D3DERR_INBEGINSTATEBLOCK);
    if (!blocks.erase(handle))
        return call.Return(D3DERR_INVALIDSTATEBLOCK);
    return call.Return(D3D_OK);
}

HRESULT CRecordingDevice::CreateStateBlock(D3DSTATEBLOCKTYPE type, DWORD* handle)
{
    CRecordedCall call(*this, "CreateStateBlock", {type, DxArg(handle)});
    if (call.Injected())
        return call.Result();
    if (recordingBlock)
        return call.Return(D3DERR_INBEGINSTATEBLOCK);
    if (!handle || type < D3DSBT_ALL || type > D3DSBT_VERTEXSTATE)
        return call.Return(DDERR_INVALIDPARAMS);
    // Every kind captures all states here: the pixel/vertex split is not needed.
    *handle = nextBlock++;
    blocks[*handle] = Snapshot();
    return call.Return(D3D_OK);
}

void CRecordingDevice::Apply(const StateBlock& block)
{
    for (const auto& [state, value] : block.renderStates)
        renderStates[state] = value;
    for (const auto& [key, value] : block.stageStates)
        stageStates[key.first][key.second] = value;
    for (const auto& [stage, texture] : block.textures)
        textures[stage] = texture;
    for (const auto& [type, matrix] : block.transforms)
        transforms[type] = matrix;
    if (block.material)
        material = *block.material;
    for (const auto& [index, light] : block.lights)
        lights[index] = light;
    for (const auto& [index, enable] : block.lightEnables)
        EnableLight(index, enable);
    if (block.viewport)
        viewport = *block.viewport;
}

CRecordingDevice::StateBlock CRecordingDevice::Snapshot() const
{
    StateBlock block;
    for (DWORD state = 1; state < D3DRENDERSTATE_COUNT; ++state)
        block.renderStates[state] = renderStates[state];
    for (DWORD stage = 0; stage < D3DDP_MAXTEXCOORD; ++stage) {
        for (DWORD state = 1; state < D3DTSS_COUNT; ++state)
            block.stageStates[{stage, state}] = stageStates[stage][state];
        block.textures[stage] = textures[stage];
    }
    block.transforms = transforms;
    block.material = material;
    block.lights = lights;
    for (const auto& [index, light] : lights)
        block.lightEnables[index] = enabledLights.count(index) != 0;
    block.viewport = viewport;
    return block;
}

HRESULT CRecordingDevice::CheckDraw(D3DPRIMITIVETYPE type, DWORD vertexSize) const
{
    if (recordingBlock)
        return D3DERR_INBEGINSTATEBLOCK;
    if (!inScene)
        return D3DERR_SCENE_NOT_IN_SCENE;
    if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN)
        return D3DERR_INVALIDPRIMITIVETYPE;
    if (vertexSize == 0)
        return D3DERR_INVALIDVERTEXFORMAT;
    if (renderTarget->Lost())
        return DDERR_SURFACELOST;
    return D3D_OK;
}

HRESULT CRecordingDevice::DrawPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD vertexCount, DWORD flags)
{
    CRecordedCall call(*this, "DrawPrimitive", {type, fvf, DxArg(vertices), vertexCount, flags});
    const DWORD vertexSize = D3DFvfVertexSize(fvf);
    if (vertices && vertexCount <= D3DMAXNUMVERTICES)
        call.Data(vertices, size_t(vertexSize) * vertexCount);
    if (call.Injected())
        return call.Result();
    if (const HRESULT checked = CheckDraw(type, vertexSize); FAILED(checked))
        return call.Return(checked);
    if ((vertexCount && !vertices) || vertexCount > D3DMAXNUMVERTICES)
        return call.Return(DDERR_INVALIDPARAMS);
    if (type == D3DPT_POINTLIST && (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW)
        DrawPoints(fvf, static_cast<const u8*>(vertices), vertexCount);
    return call.Return(D3D_OK);
}

HRESULT CRecordingDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD vertexCount,
                                               WORD* indices, DWORD indexCount, DWORD flags)
{
    CRecordedCall call(*this, "DrawIndexedPrimitive",
                       {type, fvf, DxArg(vertices), vertexCount, DxArg(indices), indexCount, flags});
    const DWORD vertexSize = D3DFvfVertexSize(fvf);
    if (vertices && vertexCount <= D3DMAXNUMVERTICES)
        call.Data(vertices, size_t(vertexSize) * vertexCount);
    call.Data(indices, size_t(indexCount) * sizeof(WORD));
    if (call.Injected())
        return call.Result();
    if (const HRESULT checked = CheckDraw(type, vertexSize); FAILED(checked))
        return call.Return(checked);
    if ((vertexCount && !vertices) || (indexCount && !indices) || vertexCount > D3DMAXNUMVERTICES ||
        !ValidIndices(indices, indexCount, vertexCount))
        return call.Return(DDERR_INVALIDPARAMS);
    return call.Return(D3D_OK);
}

HRESULT CRecordingDevice::DrawIndexedPrimitiveVB(D3DPRIMITIVETYPE type, IDirect3DVertexBuffer7* buffer, DWORD startVertex,
                                                 DWORD vertexCount, WORD* indices, DWORD indexCount, DWORD flags)
{
    CRecordedCall call(*this, "DrawIndexedPrimitiveVB",
                       {type, DxArg(buffer), startVertex, vertexCount, DxArg(indices), indexCount, flags});
    CRecordingVertexBuffer* vb = AsRecording(buffer);
    const bool inRange = vb && u64(startVertex) + vertexCount <= vb->Desc().dwNumVertices;
    if (inRange)
        call.Data(vb->Vertices() + size_t(startVertex) * vb->VertexSize(), size_t(vertexCount) * vb->VertexSize());
    else
        call.Data(nullptr, 0);
    call.Data(indices, size_t(indexCount) * sizeof(WORD));
    if (call.Injected())
        return call.Result();
    if (!vb)
        return call.Return(DDERR_INVALIDPARAMS);
    if (const HRESULT checked = CheckDraw(type, vb->VertexSize()); FAILED(checked))
        return call.Return(checked);
    if (vb->IsLocked())
        return call.Return(D3DERR_VERTEXBUFFERLOCKED);
    if (!inRange || (indexCount && !indices) || !ValidIndices(indices, indexCount, vertexCount))
        return call.Return(DDERR_INVALIDPARAMS);
    return call.Return(D3D_OK);
}

void CRecordingDevice::DrawPoints(DWORD fvf, const u8* vertices, DWORD count)
{
    const DWORD vertexSize = D3DFvfVertexSize(fvf);
    const DWORD colorOffset = 16 + ((fvf & D3DFVF_NORMAL) ? 12 : 0) + ((fvf & D3DFVF_RESERVED1) ? 4 : 0);
    CRecordingSurface* zBuffer = renderStates[D3DRENDERSTATE_ZENABLE] != D3DZB_FALSE ? ZBuffer() : nullptr;
    const DWORD zMask = zBuffer ? DepthMask(zBuffer->Format()) : 0;
    const int zShift = zMask ? std::countr_zero(zMask) : 0;
    const LONG left = LONG(viewport.dwX), top = LONG(viewport.dwY);
    const LONG right = left + LONG(viewport.dwWidth), bottom = top + LONG(viewport.dwHeight);
    for (DWORD i = 0; i < count; ++i) {
        const u8* vertex = vertices + size_t(i) * vertexSize;
        float position[3];
        std::memcpy(position, vertex, sizeof(position));
        DWORD color = 0xFFFFFFFF;
        if (fvf & D3DFVF_DIFFUSE)
            std::memcpy(&color, vertex + colorOffset, 4);
        if (!std::isfinite(position[0]) || !std::isfinite(position[1]) || !std::isfinite(position[2]))
            continue;
        // Pixel centres sit on integer coordinates.
        const double px = std::floor(double(position[0]) + 0.5), py = std::floor(double(position[1]) + 0.5);
        if (px < left || px >= right || py < top || py >= bottom)
            continue;
        const DWORD x = DWORD(px), y = DWORD(py);
        if (zBuffer) {
            const DWORD stored = zBuffer->ReadPixel(x, y);
            const DWORD depth = DWORD(std::lround(std::clamp(double(position[2]), 0.0, 1.0) * double(zMask >> zShift)));
            if (!Compare(renderStates[D3DRENDERSTATE_ZFUNC], depth, (stored & zMask) >> zShift))
                continue;
            if (renderStates[D3DRENDERSTATE_ZWRITEENABLE])
                zBuffer->WritePixel(x, y, (stored & ~zMask) | ((depth << zShift) & zMask));
        }
        renderTarget->WritePixel(x, y, DxPackArgb(renderTarget->Format(), color));
    }
}
