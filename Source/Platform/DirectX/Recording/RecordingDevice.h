#pragma once
// A Direct3D 7 device that keeps every state it is given, clears its target
// and z-buffer, and of all drawing only puts transformed points into the
// target (with the depth test), which the visibility tests need; every other
// draw is validated and recorded with copies of its vertices and indices.
// State blocks record without applying, as Direct3D does.
#include "Platform/DirectX/Recording/RecordingObject.h"

#include <array>
#include <map>
#include <optional>

class CRecordingDirect3D;
class CRecordingSurface;

class CRecordingDevice : public IDirect3DDevice7, public CRecordingObject {
public:
                        CRecordingDevice(CRecordingDirect3D& direct3D, const DxScriptedDevice& device,
                                         CRecordingSurface& renderTarget);
                        ~CRecordingDevice() override;

    HRESULT             QueryInterface(REFIID iid, void** object) override;
    ULONG               AddRef() override { return AddRefObject(); }
    ULONG               Release() override { return ReleaseObject(); }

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

    // The state as the device holds it, for tests.
    DWORD               RenderState(D3DRENDERSTATETYPE state) const { return state < D3DRENDERSTATE_COUNT ? renderStates[state] : 0; }
    DWORD               StageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state) const;
    D3DMATRIX           Transform(D3DTRANSFORMSTATETYPE type) const;
    const D3DMATERIAL7& Material() const { return material; }
    const D3DVIEWPORT7& Viewport() const { return viewport; }
    bool                HasLight(DWORD index) const { return lights.count(index) != 0; }
    bool                LightEnabled(DWORD index) const { return enabledLights.count(index) != 0; }
    CRecordingSurface*  Texture(DWORD stage) const { return stage < textures.size() ? textures[stage].Get() : nullptr; }
    CRecordingSurface*  RenderTarget() const { return renderTarget.Get(); }
    bool                InScene() const { return inScene; }
    bool                IsRecordingStateBlock() const { return recordingBlock.has_value(); }
    size_t              StateBlockCount() const { return blocks.size(); }

private:
    // A state block: the settings in it, the last value of each kept.
    struct StateBlock {
        std::map<DWORD, DWORD>                      renderStates;
        std::map<std::pair<DWORD, DWORD>, DWORD>    stageStates;
        std::map<DWORD, CDxRef<CRecordingSurface>>  textures;
        std::map<DWORD, D3DMATRIX>                  transforms;
        std::optional<D3DMATERIAL7>                 material;
        std::map<DWORD, D3DLIGHT7>                  lights;
        std::map<DWORD, bool>                       lightEnables;
        std::optional<D3DVIEWPORT7>                 viewport;
    };

    void                Apply(const StateBlock& block);
    StateBlock          Snapshot() const;
    bool                EnableLight(DWORD index, bool enable);
    HRESULT             CheckDraw(D3DPRIMITIVETYPE type, DWORD vertexSize) const;
    void                DrawPoints(DWORD fvf, const u8* vertices, DWORD count);
    CRecordingSurface*  ZBuffer() const;
    D3DVIEWPORT7        FullViewport() const;

    CDxRef<CRecordingDirect3D> direct3D;
    DxScriptedDevice    device;
    CDxRef<CRecordingSurface> renderTarget;
    std::array<DWORD, D3DRENDERSTATE_COUNT> renderStates{};
    std::array<std::array<DWORD, D3DTSS_COUNT>, D3DDP_MAXTEXCOORD> stageStates{};
    std::array<CDxRef<CRecordingSurface>, D3DDP_MAXTEXCOORD> textures;
    std::map<DWORD, D3DMATRIX> transforms;
    D3DMATERIAL7        material{};
    std::map<DWORD, D3DLIGHT7> lights;
    std::map<DWORD, bool> enabledLights;    // only enabled ones are present
    D3DVIEWPORT7        viewport{};
    bool                inScene = false;
    std::optional<StateBlock> recordingBlock;
    std::map<DWORD, StateBlock> blocks;
    DWORD               nextBlock = 1;
};

CRecordingDevice* AsRecording(IDirect3DDevice7* device);
