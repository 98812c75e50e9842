/*
 * Keeps the state of a Direct3D 7 device and checks calls before they reach the drawing code. A
 * setter validates its arguments, then either writes into the block being recorded or stores the
 * value and reports it through StateChanged. State blocks are filled by recording or by Snapshot,
 * and Apply feeds them back through the same store functions. Clear and the draw calls end in
 * ClearAreas and DrawChecked with arguments already tested; drawing also needs an open scene and
 * no recording under way.
 */
#include "Platform/DirectX/Common/DxDevice.h"

#include "Platform/DirectX/Common/DxEnumeration.h"
#include "Platform/DirectX/Common/DxObject.h"

#include <algorithm>
#include <bit>

namespace {

D3DMATRIX Identity()
{
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// Also the bounds check for the transforms array, which is indexed by the type itself.
bool IsTransform(DWORD type)
{
    return type >= D3DTRANSFORMSTATE_WORLD && type <= D3DTRANSFORMSTATE_PROJECTION;
}

// A count of zero passes without reading the pointer, so null indices are fine then. Otherwise the
// caller must have ruled out null first.
bool ValidIndices(const WORD* indices, DWORD count, DWORD vertexCount)
{
    for (DWORD i = 0; i < count; ++i)
        if (indices[i] >= vertexCount)
            return false;
    return true;
}

} // namespace

// Fills in the defaults a new Direct3D 7 device starts with. They go straight into the arrays
// without StateChanged, so nothing is reported for them. The depth test starts enabled only if the
// target has a z buffer at this moment.
CDxDevice::CDxDevice(const D3DDEVICEDESC7& caps, CDxSurface& renderTarget)
    : caps(caps), renderTarget(&renderTarget)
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
    // Render states are DWORDs, so float values travel as their bit pattern: 1.0f is stored as
    // 0x3F800000, not as 1.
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
    // Only stage 0 starts active: it multiplies the texture's colour with the current one and
    // takes alpha from the texture. Each stage reads the texture coordinates of its own number.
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
    transforms.fill(Identity());
    viewport = FullViewport();
}

// An out-of-range stage or state reads as 0 instead of reaching past the arrays.
DWORD CDxDevice::StageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state) const
{
    return stage < D3DDP_MAXTEXCOORD && state < D3DTSS_COUNT ? stageStates[stage][state] : 0;
}

// A type without a slot reads as the identity matrix.
D3DMATRIX CDxDevice::Transform(D3DTRANSFORMSTATETYPE type) const
{
    return IsTransform(type) ? transforms[type] : Identity();
}

// Covers the whole current target with the full depth range of 0 to 1; renderTarget must be set
// before this is called.
D3DVIEWPORT7 CDxDevice::FullViewport() const
{
    return {0, 0, renderTarget->Width(), renderTarget->Height(), 0.0f, 1.0f};
}

// The lambda refuses, so this class adds no interface to those DxQueryInterface answers by itself.
HRESULT CDxDevice::QueryInterface(REFIID iid, void** object)
{
    return DxQueryInterface(object, [] { return E_NOINTERFACE; });
}

HRESULT CDxDevice::GetCaps(D3DDEVICEDESC7* desc)
{
    if (!desc)
        return DDERR_INVALIDPARAMS;
    *desc = caps;
    return D3D_OK;
}

HRESULT CDxDevice::EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context)
{
    return DxEnumerateFormats(TextureFormats(), callback, context);
}

// Scenes do not nest: a second BeginScene without EndScene fails. CheckDraw reads the flag; Clear
// works outside a scene too.
HRESULT CDxDevice::BeginScene()
{
    if (inScene)
        return D3DERR_SCENE_IN_SCENE;
    inScene = true;
    return D3D_OK;
}

HRESULT CDxDevice::EndScene()
{
    if (!inScene)
        return D3DERR_SCENE_NOT_IN_SCENE;
    inScene = false;
    return D3D_OK;
}

// Takes effect at once even while a state block is recorded, as blocks hold no target. On failure
// the old target and viewport stay.
HRESULT CDxDevice::SetRenderTarget(IDirectDrawSurface7* surface, DWORD flags)
{
    CDxSurface* target = renderTarget->Peer(surface);
    if (!target)
        return DDERR_INVALIDPARAMS;
    if (!(target->Caps() & DDSCAPS_3DDEVICE))
        return DDERR_INVALIDCAPS;
    renderTarget = CDxRef<CDxSurface>(target);
    // The old viewport could reach past a smaller target, so it starts over at full size.
    viewport = FullViewport();
    StateChanged(DxDeviceState::Target, 0);
    return D3D_OK;
}

// Tests the flags and buffers first, then cuts each rectangle to the viewport and hands the rest
// to ClearAreas.
HRESULT CDxDevice::Clear(DWORD count, D3DRECT* rects, DWORD flags, D3DCOLOR color, D3DVALUE z, DWORD stencil)
{
    if (!(flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
        return DDERR_INVALIDPARAMS;
    if (!rects)
        count = 0;      // drivers take a count without a list as the whole viewport
    CDxSurface* zBuffer = ZBuffer();
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !zBuffer)
        return D3DERR_ZBUFFER_NOTPRESENT;
    if ((flags & D3DCLEAR_STENCIL) && !(zBuffer->Format().dwFlags & DDPF_STENCILBUFFER))
        return D3DERR_STENCILBUFFER_NOTPRESENT;
    // A lost z buffer stops the call even when only the colour is to be cleared.
    if (renderTarget->Lost() || (zBuffer && zBuffer->Lost()))
        return DDERR_SURFACELOST;

    // Right and bottom are exclusive: x 100 with width 200 gives 100 to 300.
    const RECT view = {LONG(viewport.dwX), LONG(viewport.dwY), LONG(viewport.dwX + viewport.dwWidth),
                       LONG(viewport.dwY + viewport.dwHeight)};
    std::vector<RECT> areas;
    if (!count)
        areas.push_back(view);
    for (DWORD i = 0; i < count; ++i) {
        // With a viewport from 0 to 640, a rectangle from 600 to 700 becomes 600 to 640. One
        // wholly outside ends up with left not below right and is dropped. If all are dropped the
        // list stays empty, which is not the same as no rectangles given.
        const RECT area = {std::max(rects[i].x1, view.left), std::max(rects[i].y1, view.top),
                           std::min(rects[i].x2, view.right), std::min(rects[i].y2, view.bottom)};
        if (area.left < area.right && area.top < area.bottom)
            areas.push_back(area);
    }
    return ClearAreas(areas, flags, color, z, stencil);
}

// While recording, the matrix goes only into the block; the device's own transform does not change
// until the block is applied.
HRESULT CDxDevice::SetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix)
{
    if (!matrix || !IsTransform(type))
        return DDERR_INVALIDPARAMS;
    if (recordingBlock)
        recordingBlock->transforms[type] = *matrix;
    else
        StoreTransform(type, *matrix);
    return D3D_OK;
}

// Matrices are not compared, so storing an equal one is reported as a change too, unlike render
// and stage states.
void CDxDevice::StoreTransform(DWORD type, const D3DMATRIX& matrix)
{
    transforms[type] = matrix;
    StateChanged(DxDeviceState::Transform, type);
}

// The rectangle must have an area and lie within the target, and the depth range must be ordered
// within 0 to 1. On a 640 wide target x 320 with width 320 passes and 321 fails.
HRESULT CDxDevice::SetViewport(D3DVIEWPORT7* view)
{
    // The sums are made in 64 bits: in 32 bits an x of 0xFFFFFFFF with width 2 would wrap to 1 and
    // pass.
    if (!view || view->dwWidth == 0 || view->dwHeight == 0 ||
        ULONGLONG(view->dwX) + view->dwWidth > renderTarget->Width() || ULONGLONG(view->dwY) + view->dwHeight > renderTarget->Height() ||
        view->dvMinZ < 0.0f || view->dvMaxZ > 1.0f || view->dvMinZ > view->dvMaxZ)
        return DDERR_INVALIDPARAMS;
    if (recordingBlock) {
        recordingBlock->viewport = *view;
    } else {
        viewport = *view;
        StateChanged(DxDeviceState::Viewport, 0);
    }
    return D3D_OK;
}

// Gives the device's viewport, not one waiting in a block under recording.
HRESULT CDxDevice::GetViewport(D3DVIEWPORT7* view)
{
    if (!view)
        return DDERR_INVALIDPARAMS;
    *view = viewport;
    return D3D_OK;
}

HRESULT CDxDevice::SetMaterial(D3DMATERIAL7* value)
{
    if (!value)
        return DDERR_INVALIDPARAMS;
    if (recordingBlock) {
        recordingBlock->material = *value;
    } else {
        material = *value;
        StateChanged(DxDeviceState::Material, 0);
    }
    return D3D_OK;
}

// Lights are kept by index in a map, so indices may have gaps. Setting a light does not switch it
// on; LightEnable does.
HRESULT CDxDevice::SetLight(DWORD index, D3DLIGHT7* light)
{
    if (!light || light->dltType < D3DLIGHT_POINT || light->dltType > D3DLIGHT_DIRECTIONAL)
        return DDERR_INVALIDPARAMS;
    if (recordingBlock) {
        recordingBlock->lights[index] = *light;
    } else {
        lights[index] = *light;
        StateChanged(DxDeviceState::Lights, index);
    }
    return D3D_OK;
}

// Fails for an index that was neither set nor enabled before; enabling creates the light.
HRESULT CDxDevice::GetLight(DWORD index, D3DLIGHT7* light)
{
    auto found = lights.find(index);
    if (!light || found == lights.end())
        return DDERR_INVALIDPARAMS;
    *light = found->second;
    return D3D_OK;
}

// Shared by LightEnable and Apply. Returns false only when switching on one more light would pass
// the device's limit; switching off always succeeds, even for an unknown index.
bool CDxDevice::EnableLight(DWORD index, bool enable)
{
    StateChanged(DxDeviceState::Lights, index);
    if (!enable) {
        enabledLights.erase(index);
        return true;
    }
    // A light that is already on does not count again: with a limit of 8 and 8 lights on, enabling
    // one of them passes and a ninth is refused.
    if (!enabledLights.count(index) && enabledLights.size() >= caps.dwMaxActiveLights)
        return false;
    // Every enabled index thus has an entry in lights, which Snapshot relies on.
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

// A recorded enable reports success without testing the limit; that test comes when the block is
// applied.
HRESULT CDxDevice::LightEnable(DWORD index, BOOL enable)
{
    if (recordingBlock) {
        recordingBlock->lightEnables[index] = enable != FALSE;
        return D3D_OK;
    }
    return EnableLight(index, enable != FALSE) ? D3D_OK : DDERR_INVALIDPARAMS;
}

// An unchanged value is not reported, which spares the backend needless work when a program sets
// the same state again. The caller must have checked the index.
void CDxDevice::StoreRenderState(DWORD state, DWORD value)
{
    if (renderStates[state] == value)
        return;
    renderStates[state] = value;
    StateChanged(DxDeviceState::RenderState, state);
}

HRESULT CDxDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    // State 0 is not a valid one, and the upper bound protects the array. The value itself is not
    // judged here.
    if (state == 0 || state >= D3DRENDERSTATE_COUNT)
        return DDERR_INVALIDPARAMS;
    if (recordingBlock)
        recordingBlock->renderStates[state] = value;
    else
        StoreRenderState(state, value);
    return D3D_OK;
}

// Reports only the stage, not which of its states changed.
void CDxDevice::StoreStageState(DWORD stage, DWORD state, DWORD value)
{
    if (stageStates[stage][state] == value)
        return;
    stageStates[stage][state] = value;
    StateChanged(DxDeviceState::StageState, stage);
}

HRESULT CDxDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value)
{
    if (stage >= D3DDP_MAXTEXCOORD || state == 0 || state >= D3DTSS_COUNT)
        return DDERR_INVALIDPARAMS;
    // The key is the pair of stage and state, so setting the same one twice while recording keeps
    // the last value.
    if (recordingBlock)
        recordingBlock->stageStates[{stage, state}] = value;
    else
        StoreStageState(stage, state, value);
    return D3D_OK;
}

// Compares surfaces by identity: binding the same one again is not reported, even if its pixels
// have changed.
void CDxDevice::StoreTexture(DWORD stage, CDxSurface* texture)
{
    if (textures[stage].Get() == texture)
        return;
    textures[stage] = CDxRef<CDxSurface>(texture);
    StateChanged(DxDeviceState::Texture, stage);
}

HRESULT CDxDevice::SetTexture(DWORD stage, IDirectDrawSurface7* texture)
{
    CDxSurface* surface = renderTarget->Peer(texture);
    // A null texture passes without the surface tests. Any other must have a peer here and carry
    // DDSCAPS_TEXTURE.
    if (stage >= D3DDP_MAXTEXCOORD || (texture && (!surface || !(surface->Caps() & DDSCAPS_TEXTURE))))
        return DDERR_INVALIDPARAMS;
    if (recordingBlock)
        recordingBlock->textures[stage] = CDxRef<CDxSurface>(surface);
    else
        StoreTexture(stage, surface);
    return D3D_OK;
}

// ---- state blocks ----

HRESULT CDxDevice::BeginStateBlock()
{
    // A filled recordingBlock is itself the sign that recording is on; the setters test it the
    // same way. Only one block can be recorded at a time.
    if (recordingBlock)
        return D3DERR_INBEGINSTATEBLOCK;
    recordingBlock.emplace();
    return D3D_OK;
}

// Closes the recording and files it under a new handle. With a null handle it fails and the
// recording goes on, so the call can be repeated.
HRESULT CDxDevice::EndStateBlock(DWORD* handle)
{
    if (!recordingBlock)
        return D3DERR_NOTINBEGINSTATEBLOCK;
    if (!handle)
        return DDERR_INVALIDPARAMS;
    *handle = nextBlock++;
    blocks[*handle] = std::move(*recordingBlock);
    // Moving the content out leaves the optional filled; without the reset the device would go on
    // recording.
    recordingBlock.reset();
    return D3D_OK;
}

// Refused while recording, and so is deleting a block. The block stays stored and can be applied
// again.
HRESULT CDxDevice::ApplyStateBlock(DWORD handle)
{
    if (recordingBlock)
        return D3DERR_INBEGINSTATEBLOCK;
    auto found = blocks.find(handle);
    if (found == blocks.end())
        return D3DERR_INVALIDSTATEBLOCK;
    Apply(found->second);
    return D3D_OK;
}

HRESULT CDxDevice::DeleteStateBlock(DWORD handle)
{
    if (recordingBlock)
        return D3DERR_INBEGINSTATEBLOCK;
    if (!blocks.erase(handle))
        return D3DERR_INVALIDSTATEBLOCK;
    return D3D_OK;
}

// Captures the device's state at the time of the call; later changes do not reach the block.
HRESULT CDxDevice::CreateStateBlock(D3DSTATEBLOCKTYPE type, DWORD* handle)
{
    if (recordingBlock)
        return D3DERR_INBEGINSTATEBLOCK;
    if (!handle || type < D3DSBT_ALL || type > D3DSBT_VERTEXSTATE)
        return DDERR_INVALIDPARAMS;
    // Every kind captures all states here: the pixel/vertex split is not needed.
    *handle = nextBlock++;
    blocks[*handle] = Snapshot();
    return D3D_OK;
}

// Writes only what the block holds and leaves the rest of the device alone. Render states, stage
// states and textures that already match are passed over without a report.
void CDxDevice::Apply(const StateBlock& block)
{
    for (const auto& [state, value] : block.renderStates)
        StoreRenderState(state, value);
    for (const auto& [key, value] : block.stageStates)
        StoreStageState(key.first, key.second, value);
    for (const auto& [stage, texture] : block.textures)
        StoreTexture(stage, texture.Get());
    for (const auto& [type, matrix] : block.transforms)
        StoreTransform(type, matrix);
    if (block.material) {
        material = *block.material;
        StateChanged(DxDeviceState::Material, 0);
    }
    // Lights come before their enables, so EnableLight finds them defined and does not make a
    // default one.
    for (const auto& [index, light] : block.lights) {
        lights[index] = light;
        StateChanged(DxDeviceState::Lights, index);
    }
    // The result is dropped: a light beyond the limit stays off and applying the block still
    // succeeds.
    for (const auto& [index, enable] : block.lightEnables)
        EnableLight(index, enable);
    if (block.viewport) {
        viewport = *block.viewport;
        StateChanged(DxDeviceState::Viewport, 0);
    }
}

// The loops over states start at 1 because the setters refuse state 0.
CDxDevice::StateBlock CDxDevice::Snapshot() const
{
    StateBlock block;
    for (DWORD state = 1; state < D3DRENDERSTATE_COUNT; ++state)
        block.renderStates[state] = renderStates[state];
    for (DWORD stage = 0; stage < D3DDP_MAXTEXCOORD; ++stage) {
        for (DWORD state = 1; state < D3DTSS_COUNT; ++state)
            block.stageStates[{stage, state}] = stageStates[stage][state];
        block.textures[stage] = textures[stage];
    }
    for (DWORD type = D3DTRANSFORMSTATE_WORLD; type <= D3DTRANSFORMSTATE_PROJECTION; ++type)
        block.transforms[type] = transforms[type];
    block.material = material;
    block.lights = lights;
    // Lights that are off are recorded as off, so applying the block switches them off again.
    // Lights first defined after the snapshot are not in it and keep their state.
    for (const auto& [index, light] : lights)
        block.lightEnables[index] = enabledLights.count(index) != 0;
    block.viewport = viewport;
    return block;
}

// ---- drawing ----

HRESULT CDxDevice::CheckDraw(D3DPRIMITIVETYPE type, DWORD vertexSize) const
{
    // The order of the tests decides which error a caller sees: a draw during recording outside a
    // scene reports the recording. A vertex size of 0 stands for a format that cannot be drawn.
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

// Hands on the caller's memory with no buffer, start 0 and no indices. Zero vertices are allowed,
// even with a null pointer, and still reach DrawChecked.
HRESULT CDxDevice::DrawPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD vertexCount, DWORD flags)
{
    if (const HRESULT checked = CheckDraw(type, D3DFvfVertexSize(fvf)); FAILED(checked))
        return checked;
    if ((vertexCount && !vertices) || vertexCount > D3DMAXNUMVERTICES)
        return DDERR_INVALIDPARAMS;
    return DrawChecked({type, fvf, static_cast<const BYTE*>(vertices), nullptr, 0, vertexCount, false, nullptr, 0});
}

HRESULT CDxDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD vertexCount,
                                        WORD* indices, DWORD indexCount, DWORD flags)
{
    if (const HRESULT checked = CheckDraw(type, D3DFvfVertexSize(fvf)); FAILED(checked))
        return checked;
    // The null test has to stand before ValidIndices, which reads the list. Each index must be
    // below vertexCount, so a count of 4 allows 0 to 3.
    if ((vertexCount && !vertices) || (indexCount && !indices) || vertexCount > D3DMAXNUMVERTICES ||
        !ValidIndices(indices, indexCount, vertexCount))
        return DDERR_INVALIDPARAMS;
    return DrawChecked({type, fvf, static_cast<const BYTE*>(vertices), nullptr, 0, vertexCount, true, indices, indexCount});
}

HRESULT CDxDevice::DrawIndexedPrimitiveVB(D3DPRIMITIVETYPE type, IDirect3DVertexBuffer7* buffer, DWORD startVertex,
                                          DWORD vertexCount, WORD* indices, DWORD indexCount, DWORD flags)
{
    // The buffer is resolved first, because the vertex size and format come from it rather than
    // from the caller.
    CDxVertexBuffer* vb = PeerBuffer(buffer);
    if (!vb)
        return DDERR_INVALIDPARAMS;
    if (const HRESULT checked = CheckDraw(type, vb->VertexSize()); FAILED(checked))
        return checked;
    // A locked buffer may still be being written by the program, so it is not drawn from.
    if (vb->IsLocked())
        return D3DERR_VERTEXBUFFERLOCKED;
    // The range is summed in 64 bits so that a large start cannot wrap around. Indices are held
    // against vertexCount, not the buffer's size, as they count from startVertex: with start 100
    // and count 50, the highest index is 49 and the buffer needs at least 150 vertices.
    if (ULONGLONG(startVertex) + vertexCount > vb->Desc().dwNumVertices || (indexCount && !indices) ||
        !ValidIndices(indices, indexCount, vertexCount))
        return DDERR_INVALIDPARAMS;
    return DrawChecked({type, vb->Desc().dwFVF, nullptr, vb, startVertex, vertexCount, true, indices, indexCount});
}
