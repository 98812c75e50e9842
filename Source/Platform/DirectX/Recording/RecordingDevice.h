/*
 * Joins two bases: CDxDevice brings the Direct3D 7 checks and the state, CRecordingObject the link
 * to the backend. The public overrides are the COM side, where calls are recorded and may be
 * answered by an injected result. The private ones are hooks that supply scripted data or change
 * pixels, and they add no record of their own.
 */
#pragma once
// A Direct3D 7 device whose calls are recorded. It keeps every state it is
// given, clears its target and z-buffer, and of all drawing only puts
// transformed points into the target (with the depth test), which the
// visibility tests need; every other draw is validated and recorded with
// copies of its vertices and indices.
#include "Platform/DirectX/Common/DxDevice.h"
#include "Platform/DirectX/Recording/RecordingObject.h"

class CRecordingDirect3D;
class CRecordingSurface;

class CRecordingDevice : public CDxDevice, public CRecordingObject {
public:
                        // The first target must be a recording surface, which is what lets
                        // RenderTarget cast back without a check.
                        CRecordingDevice(CRecordingDirect3D& direct3D, const DxScriptedDevice& device,
                                         CRecordingSurface& renderTarget);
                        ~CRecordingDevice() override;

    HRESULT             QueryInterface(REFIID iid, void** object) override;
    // Counting goes straight to the shared object code; no CRecordedCall is made for it here.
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
    CRecordingSurface*  Texture(DWORD stage) const;
    // Reading the state here leaves no entry among the recorded calls, unlike the interface
    // methods above.
    CRecordingSurface*  RenderTarget() const;

private:
    // Read from the backend's script at each request, not kept in the device.
    std::vector<DDPIXELFORMAT> TextureFormats() const override;
    CDxVertexBuffer*    PeerBuffer(IDirect3DVertexBuffer7* buffer) const override;
    // Takes areas ready to fill and does no clipping of its own.
    HRESULT             ClearAreas(const std::vector<RECT>& areas, DWORD flags, D3DCOLOR color, D3DVALUE z,
                                   DWORD stencil) override;
    // Gives D3D_OK even for a draw that puts nothing on the target, so a failed draw comes from
    // the base class checks or from an injected result.
    HRESULT             DrawChecked(const DxDraw& draw) override;
    // Needs a D3DFVF_XYZRHW position, since the first three floats of a vertex are taken as screen
    // x, screen y and depth.
    void                DrawPoints(DWORD fvf, const BYTE* vertices, DWORD count);

    // Ties the device to the Direct3D object that made it, which in turn holds its DirectDraw
    // object.
    CDxRef<CRecordingDirect3D> direct3D;
};

CRecordingDevice* AsRecording(IDirect3DDevice7* device);
