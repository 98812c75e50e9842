#pragma once
// A Direct3D 7 device as both backends keep it: every state as Direct3D
// holds it, scenes, lights, state blocks (which record without applying, as
// Direct3D's do), and the checks of every call. A backend adds the reference
// count, what a clear and a checked draw do, and what a changed state means
// for it.
#include "Platform/DirectX/Common/DxRef.h"
#include "Platform/DirectX/Common/DxSurface.h"
#include "Platform/DirectX/Common/DxVertexBuffer.h"
#include "Platform/DirectX/D3D.h"

#include <array>
#include <map>
#include <optional>
#include <vector>

// What a state change touched, for StateChanged.
enum class DxDeviceState {
    RenderState,    // which: the D3DRENDERSTATETYPE
    StageState,     // which: the stage
    Texture,        // which: the stage
    Transform,      // which: the D3DTRANSFORMSTATETYPE
    Material,
    Lights,         // a light or which lights are enabled
    Viewport,
    Target,         // the render target, and with it the viewport
};

// One checked draw: vertexCount vertices in memory, or in a buffer from startVertex on.
struct DxDraw {
    D3DPRIMITIVETYPE    type;
    DWORD               fvf;
    const BYTE*           vertices;       // null when drawn from a buffer
    CDxVertexBuffer*    buffer;
    DWORD               startVertex;
    DWORD               vertexCount;
    bool                indexed;
    const WORD*         indices;
    DWORD               indexCount;
};

class CDxDevice : public IDirect3DDevice7 {
public:
    HRESULT             QueryInterface(REFIID iid, void** object) override;
    HRESULT             GetCaps(D3DDEVICEDESC7* desc) override;
    HRESULT             EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context) override;
    HRESULT             BeginScene() override;
    HRESULT             EndScene() override;
    HRESULT             SetRenderTarget(IDirectDrawSurface7* surface, DWORD flags) override;
    HRESULT             Clear(DWORD count, D3DRECT* rects, DWORD flags, D3DCOLOR color, D3DVALUE z, DWORD stencil) override;
    HRESULT             SetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix) override;
    HRESULT             SetViewport(D3DVIEWPORT7* viewport) override;
    HRESULT             GetViewport(D3DVIEWPORT7* viewport) override;
    HRESULT             SetMaterial(D3DMATERIAL7* material) override;
    HRESULT             SetLight(DWORD index, D3DLIGHT7* light) override;
    HRESULT             GetLight(DWORD index, D3DLIGHT7* light) override;
    HRESULT             SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT             BeginStateBlock() override;
    HRESULT             EndStateBlock(DWORD* handle) override;
    HRESULT             DrawPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD vertexCount, DWORD flags) override;
    HRESULT             DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD vertexCount,
                                             WORD* indices, DWORD indexCount, DWORD flags) override;
    HRESULT             DrawIndexedPrimitiveVB(D3DPRIMITIVETYPE type, IDirect3DVertexBuffer7* buffer, DWORD startVertex,
                                               DWORD vertexCount, WORD* indices, DWORD indexCount, DWORD flags) override;
    HRESULT             SetTexture(DWORD stage, IDirectDrawSurface7* texture) override;
    HRESULT             SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) override;
    HRESULT             ApplyStateBlock(DWORD handle) override;
    HRESULT             DeleteStateBlock(DWORD handle) override;
    HRESULT             CreateStateBlock(D3DSTATEBLOCKTYPE type, DWORD* handle) override;
    HRESULT             LightEnable(DWORD index, BOOL enable) override;

    // The state as the device holds it.
    DWORD               RenderState(D3DRENDERSTATETYPE state) const { return state < D3DRENDERSTATE_COUNT ? renderStates[state] : 0; }
    DWORD               StageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state) const;
    const std::array<DWORD, D3DRENDERSTATE_COUNT>& RenderStates() const { return renderStates; }
    const std::array<DWORD, D3DTSS_COUNT>& StageStates(DWORD stage) const { return stageStates[stage]; }   // stage < D3DDP_MAXTEXCOORD
    CDxSurface*         StageTexture(DWORD stage) const { return textures[stage].Get(); }                  // stage < D3DDP_MAXTEXCOORD
    D3DMATRIX           Transform(D3DTRANSFORMSTATETYPE type) const;
    const D3DMATERIAL7& Material() const { return material; }
    const D3DVIEWPORT7& Viewport() const { return viewport; }
    bool                HasLight(DWORD index) const { return lights.count(index) != 0; }
    bool                LightEnabled(DWORD index) const { return enabledLights.count(index) != 0; }
    const std::map<DWORD, D3DLIGHT7>& Lights() const { return lights; }
    const std::map<DWORD, bool>& EnabledLights() const { return enabledLights; }   // each also in Lights
    bool                InScene() const { return inScene; }
    bool                IsRecordingStateBlock() const { return recordingBlock.has_value(); }
    size_t              StateBlockCount() const { return blocks.size(); }

protected:
                        CDxDevice(const D3DDEVICEDESC7& caps, CDxSurface& renderTarget);

    virtual std::vector<DDPIXELFORMAT> TextureFormats() const = 0;
    // The buffer when it is one of this backend's; null for none or another backend's.
    virtual CDxVertexBuffer* PeerBuffer(IDirect3DVertexBuffer7* buffer) const = 0;
    virtual void        StateChanged(DxDeviceState state, DWORD which) {}
    // A checked clear of areas (inside the viewport; none may be left) of the target and its z-buffer.
    virtual HRESULT     ClearAreas(const std::vector<RECT>& areas, DWORD flags, D3DCOLOR color, D3DVALUE z,
                                   DWORD stencil) = 0;
    virtual HRESULT     DrawChecked(const DxDraw& draw) = 0;

    CDxSurface*         ZBuffer() const { return renderTarget->Attached(DDSCAPS_ZBUFFER); }

    D3DDEVICEDESC7      caps;
    CDxRef<CDxSurface>  renderTarget;
    std::array<DWORD, D3DRENDERSTATE_COUNT> renderStates{};
    std::array<std::array<DWORD, D3DTSS_COUNT>, D3DDP_MAXTEXCOORD> stageStates{};
    std::array<CDxRef<CDxSurface>, D3DDP_MAXTEXCOORD> textures;
    std::array<D3DMATRIX, 4> transforms{};      // by D3DTRANSFORMSTATETYPE
    D3DMATERIAL7        material{};
    std::map<DWORD, D3DLIGHT7> lights;
    std::map<DWORD, bool> enabledLights;        // only enabled ones are present
    D3DVIEWPORT7        viewport{};

private:
    // A state block: the settings in it, the last value of each kept.
    struct StateBlock {
        std::map<DWORD, DWORD>                      renderStates;
        std::map<std::pair<DWORD, DWORD>, DWORD>    stageStates;
        std::map<DWORD, CDxRef<CDxSurface>>         textures;
        std::map<DWORD, D3DMATRIX>                  transforms;
        std::optional<D3DMATERIAL7>                 material;
        std::map<DWORD, D3DLIGHT7>                  lights;
        std::map<DWORD, bool>                       lightEnables;
        std::optional<D3DVIEWPORT7>                 viewport;
    };

    void                StoreRenderState(DWORD state, DWORD value);
    void                StoreStageState(DWORD stage, DWORD state, DWORD value);
    void                StoreTexture(DWORD stage, CDxSurface* texture);
    void                StoreTransform(DWORD type, const D3DMATRIX& matrix);
    bool                EnableLight(DWORD index, bool enable);
    void                Apply(const StateBlock& block);
    StateBlock          Snapshot() const;
    HRESULT             CheckDraw(D3DPRIMITIVETYPE type, DWORD vertexSize) const;
    D3DVIEWPORT7        FullViewport() const;

    bool                inScene = false;
    std::optional<StateBlock> recordingBlock;
    std::map<DWORD, StateBlock> blocks;
    DWORD               nextBlock = 1;
};
