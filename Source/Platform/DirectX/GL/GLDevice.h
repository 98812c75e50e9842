#pragma once
// A Direct3D 7 device drawn with OpenGL's fixed-function pipeline. Every
// state is kept as Direct3D holds it and reaches GL at the next draw, in
// groups, only when something in the group changed: a run of draws with
// unchanged states costs a few pointer calls and the draw itself.
//
// Direct3D's conventions, mapped onto GL: matrices are loaded as they are
// (Direct3D's row-vector layout is GL's column-major one), modelview is
// world x view, and the projection is followed by y' = -y, z' = 2z - w and a
// half-pixel shift, so that clipping keeps 0 <= z <= w, the target is stored
// top row first, and pixel centres sit on integer coordinates. Flipping y
// swaps the winding, so D3DCULL_CW culls triangles that are clockwise on the
// screen. Pre-transformed vertices go through a pixel matrix with lighting
// and fog off; their rhw is not used (no perspective correction for them).
// Texture stages map onto GL's combiners: a disabled colour operation ends
// the stages, a disabled alpha operation passes the current alpha on, and a
// stage without a texture samples opaque white. Lights have no range
// cut-off; fog is GL's eye-depth fog for table and vertex fog alike.
#include "Platform/DirectX/Common/DxObject.h"
#include "Platform/DirectX/Common/DxRef.h"
#include "Platform/DirectX/GL/GLFunctions.h"

#include <array>
#include <map>
#include <optional>

class CGLContext;
class CGLDirect3D;
class CGLSurface;

class CGLDevice : public IDirect3DDevice7, public CDxObject {
public:
                    CGLDevice(CGLDirect3D& direct3D, const D3DDEVICEDESC7& caps, CGLSurface& renderTarget);
                    ~CGLDevice() override;

    HRESULT         QueryInterface(REFIID iid, void** object) override;
    ULONG           AddRef() override { return AddRefObject(); }
    ULONG           Release() override { return ReleaseObject(); }

    HRESULT         GetCaps(D3DDEVICEDESC7* desc) override;
    HRESULT         EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context) override;
    HRESULT         BeginScene() override;
    HRESULT         EndScene() override;
    HRESULT         SetRenderTarget(IDirectDrawSurface7* surface, DWORD flags) override;
    HRESULT         Clear(DWORD count, D3DRECT* rects, DWORD flags, D3DCOLOR color, D3DVALUE z, DWORD stencil) override;
    HRESULT         SetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix) override;
    HRESULT         SetViewport(D3DVIEWPORT7* viewport) override;
    HRESULT         GetViewport(D3DVIEWPORT7* viewport) override;
    HRESULT         SetMaterial(D3DMATERIAL7* material) override;
    HRESULT         SetLight(DWORD index, D3DLIGHT7* light) override;
    HRESULT         GetLight(DWORD index, D3DLIGHT7* light) override;
    HRESULT         SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT         BeginStateBlock() override;
    HRESULT         EndStateBlock(DWORD* handle) override;
    HRESULT         DrawPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD vertexCount, DWORD flags) override;
    HRESULT         DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD vertexCount,
                                         WORD* indices, DWORD indexCount, DWORD flags) override;
    HRESULT         DrawIndexedPrimitiveVB(D3DPRIMITIVETYPE type, IDirect3DVertexBuffer7* buffer, DWORD startVertex,
                                           DWORD vertexCount, WORD* indices, DWORD indexCount, DWORD flags) override;
    HRESULT         SetTexture(DWORD stage, IDirectDrawSurface7* texture) override;
    HRESULT         SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) override;
    HRESULT         ApplyStateBlock(DWORD handle) override;
    HRESULT         DeleteStateBlock(DWORD handle) override;
    HRESULT         CreateStateBlock(D3DSTATEBLOCKTYPE type, DWORD* handle) override;
    HRESULT         LightEnable(DWORD index, BOOL enable) override;

    DWORD           RenderState(D3DRENDERSTATETYPE state) const { return state < D3DRENDERSTATE_COUNT ? renderStates[state] : 0; }
    DWORD           StageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state) const;
    bool            IsRecordingStateBlock() const { return recordingBlock.has_value(); }

private:
    // A state block: the settings in it, the last value of each kept.
    struct StateBlock {
        std::map<DWORD, DWORD>                      renderStates;
        std::map<std::pair<DWORD, DWORD>, DWORD>    stageStates;
        std::map<DWORD, CDxRef<CGLSurface>>         textures;
        std::map<DWORD, D3DMATRIX>                  transforms;
        std::optional<D3DMATERIAL7>                 material;
        std::map<DWORD, D3DLIGHT7>                  lights;
        std::map<DWORD, bool>                       lightEnables;
        std::optional<D3DVIEWPORT7>                 viewport;
    };

    enum Dirty : u32 {
        DirtyTarget     = 1 << 0,
        DirtyViewport   = 1 << 1,
        DirtyTransforms = 1 << 2,
        DirtyLights     = 1 << 3,
        DirtyLighting   = 1 << 4,   // lighting on/off, material, ambient, colour vertex
        DirtyRaster     = 1 << 5,   // depth, blending, alpha test, culling, stencil, shading
        DirtyFog        = 1 << 6,
        DirtyStages     = 1 << 7,
        DirtyAll        = 0xFF,
    };

    void            StoreRenderState(DWORD state, DWORD value);
    void            StoreStageState(DWORD stage, DWORD state, DWORD value);
    void            StoreTexture(DWORD stage, CGLSurface* texture);
    void            StoreTransform(DWORD type, const D3DMATRIX& matrix);
    bool            EnableLight(DWORD index, bool enable);
    void            Apply(const StateBlock& block);
    StateBlock      Snapshot() const;

    HRESULT         CheckDraw(D3DPRIMITIVETYPE type, DWORD vertexSize) const;
    HRESULT         Draw(D3DPRIMITIVETYPE type, DWORD fvf, const u8* vertices, GLuint buffer, DWORD vertexCount,
                         const WORD* indices, DWORD indexCount);
    bool            TakeContext();              // GL holds this device's state; false when the target cannot be drawn
    void            Flush(bool transformed, DWORD fvf);
    void            ApplyViewport(bool transformed);
    void            ApplyTransforms(bool transformed);
    void            ApplyLights();
    void            ApplyLighting(bool transformed, DWORD fvf);
    void            ApplyRaster();
    void            ApplyFog(bool transformed);
    void            ApplyStages();
    void            ApplySampler(CGLSurface& texture, const std::array<DWORD, D3DTSS_COUNT>& stage);
    void            SetPointers(DWORD fvf, const u8* base);
    D3DVIEWPORT7    FullViewport() const;

    CDxRef<CGLDirect3D> direct3D;
    CGLContext*     context;
    D3DDEVICEDESC7  caps;
    CDxRef<CGLSurface> renderTarget;
    std::array<DWORD, D3DRENDERSTATE_COUNT> renderStates{};
    std::array<std::array<DWORD, D3DTSS_COUNT>, D3DDP_MAXTEXCOORD> stageStates{};
    std::array<CDxRef<CGLSurface>, D3DDP_MAXTEXCOORD> textures;
    std::array<D3DMATRIX, 4> transforms{};      // by D3DTRANSFORMSTATETYPE
    D3DMATERIAL7    material{};
    std::map<DWORD, D3DLIGHT7> lights;
    std::map<DWORD, bool> enabledLights;        // only enabled ones are present
    D3DVIEWPORT7    viewport{};
    bool            inScene = false;
    std::optional<StateBlock> recordingBlock;
    std::map<DWORD, StateBlock> blocks;
    DWORD           nextBlock = 1;

    // What GL holds.
    u32             dirty = DirtyAll;
    bool            lastTransformed = false;
    DWORD           lastFvf = ~0u;
    u32             seenTextureChanges = 0;
    u32             clientArrays = 0;           // enabled client arrays, bits as in SetPointers
    u32             stageCount = 0;             // texture units in use after the last ApplyStages
    GLint           units = 1;
};
