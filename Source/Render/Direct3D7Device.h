/*
 * Declares the device that owns the Direct3D 7 interface, its drawing device and the z-buffer, and
 * that creates the textures and vertex buffers drawn with them. Init has to succeed before scenes,
 * states or draws are used, since calls such as BeginScene go straight to the drawing device. A
 * frame then runs from BeginScene to EndScene, and SetRenderTarget may split it into several
 * scenes. Capabilities are read once during Init and kept as flags.
 */
#pragma once
// The concrete render device: Direct3D 7 on the DirectDraw surfaces. The only
// class of the render-device family that is ever created.
#include "Platform/DirectX/D3D.h"
#include "Render/DirectDrawDevice.h"

#include <vector>

// The z-buffer format for a display depth among those a device offers; found
// is false when it offers none.
DDPIXELFORMAT ChooseZBufferFormat(const std::vector<DDPIXELFORMAT>& offered, u32 displayBits, bool* found);

class CDirect3D7Device : public CDirectDrawDevice {
public:
                    // Makes no Direct3D objects; those wait for Init.
                    CDirect3D7Device();
                    // Releases the Direct3D objects, so textures and vertex buffers made here
                    // should be given back first.
                    ~CDirect3D7Device() override;

    bool            Init(HWND window, bool fullScreen, u32 width, u32 height, u32 bitsPerPixel) override;
    const char*     GetDescription() override;
    // Clears depth each time, stencil where there is one, and colour unless it is switched off or
    // the flags ask for depth only. Without a drawing device it does nothing and returns true.
    bool            Clear(u32 flags) override;
    // Alpha is ignored. The colour is only stored and takes effect at the next Clear.
    void            SetClearColor(f32 red, f32 green, f32 blue, f32 alpha) override;
    // Applies sceneViewport before opening the scene, so a viewport left by SetRenderTarget does
    // not last into it.
    i32             BeginScene() override;
    i32             EndScene() override;
    void            ApplyCamera() override;
    void            SetOrtho(f32 width, f32 height, f32 nearPlane, f32 farPlane) override;
    void            SetProjection(const Matrix4& matrix) override;
    void            SetView(const Matrix4& matrix) override;
    void            SetWorld(const Matrix4& matrix) override;
    CVertexBuffer*  CreateVertexBuffer() override;
    // Takes only objects from CreateVertexBuffer, because it deletes them; null is accepted.
    // CVertexBufferOwner makes this call for its holder.
    void            DeleteVertexBuffer(CVertexBuffer* buffer) override;
    CTexture*       CreateTexture() override;
    // Pairs with CreateTexture in the same way, through CTextureOwner.
    void            DeleteTexture(CTexture* texture) override;
    void            EvictManagedTextures() override;
    void            SetTexture(u32 stage, CTexture* texture) override;
    void            SetMipFilter(u32 stage, bool enable) override;
    void            SetColorOp(u32 stage, ColorOp op) override;
    void            SetColorArg1(u32 stage, ColorArg arg) override;
    void            SetColorArg2(u32 stage, ColorArg arg) override;
    void            SetAlphaOp(u32 stage, AlphaOp op) override;
    void            SetAlphaArg1(u32 stage, AlphaArg arg) override;
    void            SetAlphaArg2(u32 stage, AlphaArg arg) override;
    void            SetAntialias(bool enable) override;
    void            SetStencilEnable(bool enable) override;
    void            SetStencilFunc(CompareFunc func) override;
    void            SetStencilZFail(StencilOp op) override;
    void            SetStencilFail(StencilOp op) override;
    void            SetStencilPass(StencilOp op) override;
    void            SetStencilRef(u32 value) override;
    void            SetStencilMask(u32 mask) override;
    void            SetStencilWriteMask(u32 mask) override;
    i32             BeginStateBlock() override;
    i32             EndStateBlock(u32* handle) override;
    void            ApplyStateBlock(u32 handle) override;
    void            DeleteStateBlock(u32 handle) override;
    u32             PassValue(u32 rgb) override;
    void            SetSrcBlend(BlendFactor factor) override;
    void            SetDestBlend(BlendFactor factor) override;
    void            SetAlphaBlendEnable(bool enable) override;
    void            SetZEnable(bool enable) override;
    void            SetZWriteEnable(bool enable) override;
    void            SetZFunc(CompareFunc func) override;
    void            DrawIndexed(PrimitiveType type, const std::vector<Vertex>* vertices,
                                const std::vector<u16>* indices) override;
    void            Draw(PrimitiveType type, const Vertex* vertices, u32 count) override;
    void            SetCullMode(CullMode mode) override;
    void            SetLighting(bool enable) override;
    void            SetMaterial(const f32 material[12]) override;
    void            SetTextureFilter(u32 stage, bool smooth) override;
    void            SetFogEnable(bool enable) override;
    void            SetFogColor(f32 red, f32 green, f32 blue) override;
    void            SetFog(FogMode mode, f32 start, f32 end, f32 density) override;
    bool            IsPointVisible(const Vector3& point) override;
    void            ArePointsVisible(TLVertex* points, u32* results, i32 count) override;
    // A null target returns to the back buffer with its full viewport. Must be called inside a
    // scene.
    void            SetRenderTarget(CTexture* target, u32 unused) override;
    // Does nothing for a null texture or one without a surface.
    void            CopyBackBufferToTexture(CTexture* texture) override;
    void            GetLight(u32 index, RenderLight* light) override;
    void            SetLight(u32 index, const RenderLight* light) override;
    bool            LightEnable(u32 index, bool enable) override;
    void            SetAmbient(f32 red, f32 green, f32 blue) override;
    bool            DrawTestQuad(u32 unused) override;

    // Called by Init between getting the Direct3D interface and creating the device; it needs the
    // back buffer to attach to.
    void            CreateZBuffer();
    // Needs a finished drawing device and sets state as well as logging it.
    void            LogCapabilities();
    // 0, or E_FAIL for a single point off screen or behind the camera.
    HRESULT         ProjectPoints(TLVertex* points, const Matrix4* m, i32 count);

    // These getters lend their pointers without adding a reference, so callers must not release
    // them or keep them beyond this device. They give null before Init has created the object,
    // which CD3D7VertexBuffer::Create checks for.
    IDirect3D7*     GetDirect3D() const { return direct3D; }
    IDirect3DDevice7* GetD3DDevice() const { return d3dDevice; }
    IDirectDrawSurface7* GetZBuffer() const { return zBuffer; }
    const DDPIXELFORMAT& GetZBufferFormat() const { return zBufferFormat; }
    u32             GetClearColor() const { return clearColor; }
    bool            HasTableFog() const { return tableFog; }
    bool            HasWBuffer() const { return wBuffer; }

private:
    // Only declared here, so this header can use it through pointers alone.
    struct PixelLock;
    bool            BackBufferSize(u32* surfaceWidth, u32* surfaceHeight) const;
    bool            LockPixels(const RECT& area, DWORD flags, PixelLock* lock);
    void            UnlockPixels(PixelLock* lock);
    void            SetPointTestStates();
    GUID            SelectedDeviceGuid() const;

    // Released last of the three, after the drawing device and the z-buffer.
    IDirect3D7*     direct3D = nullptr;
    IDirectDrawSurface7* zBuffer = nullptr;          // attached to the back buffer
    IDirect3DDevice7* d3dDevice = nullptr;
    u32             clearColor = 0;                  // 0x00RRGGBB for Direct3D clears
    // This flag and the four below it are false until LogCapabilities has asked the device.
    bool            tableFog = false;
    bool            vertexFog = false;
    bool            trilinear = false;
    bool            wBuffer = false;
    // Set when the device allows an anisotropy above 1.
    bool            anisotropic = false;
    // Set once in Init from the size of the back buffer.
    D3DVIEWPORT7    backBufferViewport = {};
    D3DVIEWPORT7    sceneViewport = {};              // re-applied by every BeginScene
    DDPIXELFORMAT   zBufferFormat = {};              // the format CreateZBuffer chose
};
