/*
 * Gives tests a device whose log they can read and whose answers they can choose. A test
 * constructs it, sets the hooks and answer fields it needs, hands it to the code under test and
 * then looks at calls and drawnVertices. The log and the answers are public members, and the hooks
 * decide which objects the Create operations return. Helpers such as the recording font write
 * through Record as well, so their lines stand in true order among the device's own.
 */
#pragma once
// A render device that draws nothing and writes every call it gets as one
// line of text, so a test can assert the exact sequence of calls.
#include "Render/RenderDevice.h"

#include <functional>
#include <string>
#include <vector>

// Nothing is locked, so a device must be used from one thread at a time.
class CRecordingRenderDevice : public CRenderDevice {
public:
    // In order of arrival, oldest first; each entry has the form Name(arg,arg) without blanks
    // around the commas.
    std::vector<std::string> calls;
    // Draw and DrawIndexed both append here, so entry n belongs to the nth of these calls since
    // the last ClearCalls.
    std::vector<std::vector<Vertex>> drawnVertices;   // each Draw's vertices

    // Public so that other test doubles can add their lines to the same sequence.
    void    Record(const std::string& call) { calls.push_back(call); }
    // Empties both lists together, since their entries belong to each other. Stored state such as
    // the matrices, the hooks and the back buffer stays.
    void    ClearCalls() { calls.clear(); drawnVertices.clear(); }
    bool    Called(const std::string& prefix) const;  // some call starts with prefix
    size_t  Count(const std::string& prefix) const;

    bool    Init(HWND, bool fullScreen, u32 w, u32 h, u32 bpp) override;
    // Leaves no line in calls, so asking for the description does not disturb an expected
    // sequence.
    const char* GetDescription() override { return "Recording device"; }
    bool    Clear(u32 flags) override;
    void    SetClearColor(f32 r, f32 g, f32 b, f32 a) override;
    i32     BeginScene() override;
    i32     EndScene() override;
    bool    Flip(u32) override;
    void    SetVSync(bool enable) override;
    void    SetOrtho(f32 w, f32 h, f32 n, f32 f) override;
    void    SetProjection(const Matrix4& m) override;
    void    SetView(const Matrix4& m) override;
    void    SetWorld(const Matrix4& m) override;
    CVertexBuffer* CreateVertexBuffer() override;
    void    DeleteVertexBuffer(CVertexBuffer* buffer) override;
    CTexture* CreateTexture() override;
    void    DeleteTexture(CTexture* texture) override;
    CSurfaceTexture* CreateSurfaceTexture() override;
    void    DeleteSurfaceTexture(CSurfaceTexture* surface) override;
    CFont*  CreateFont(const char* file) override;
    void    DeleteFont(CFont* font) override;
    void    EvictManagedTextures() override;
    void    SetTexture(u32 stage, CTexture* texture) override;
    void    SetMipFilter(u32 stage, bool enable) override;
    void    SetColorOp(u32 stage, ColorOp op) override;
    void    SetColorArg1(u32 stage, ColorArg arg) override;
    void    SetColorArg2(u32 stage, ColorArg arg) override;
    void    SetAlphaOp(u32 stage, AlphaOp op) override;
    void    SetAlphaArg1(u32 stage, AlphaArg arg) override;
    void    SetAlphaArg2(u32 stage, AlphaArg arg) override;
    void    SetAntialias(bool enable) override;
    void    SetStencilEnable(bool enable) override;
    void    SetStencilFunc(CompareFunc func) override;
    void    SetStencilZFail(StencilOp op) override;
    void    SetStencilFail(StencilOp op) override;
    void    SetStencilPass(StencilOp op) override;
    void    SetStencilRef(u32 value) override;
    void    SetStencilMask(u32 mask) override;
    void    SetStencilWriteMask(u32 mask) override;
    i32     BeginStateBlock() override;
    i32     EndStateBlock(u32* handle) override;
    void    ApplyStateBlock(u32 handle) override;
    void    DeleteStateBlock(u32 handle) override;
    void*   LockBackBuffer(i32* pitch) override;
    void    UnlockBackBuffer() override;
    // Hands the value back unchanged and unrecorded, so a test sees stencil or colour values
    // exactly as the code passed them.
    u32     PassValue(u32 rgb) override { return rgb; }
    void    SetSrcBlend(BlendFactor factor) override;
    void    SetDestBlend(BlendFactor factor) override;
    void    SetAlphaBlendEnable(bool enable) override;
    void    SetZEnable(bool enable) override;
    void    SetZWriteEnable(bool enable) override;
    void    SetZFunc(CompareFunc func) override;
    void    DrawIndexed(PrimitiveType type, const std::vector<Vertex>* vertices,
                        const std::vector<u16>* indices) override;
    void    Draw(PrimitiveType type, const Vertex* vertices, u32 count) override;
    void    SetCullMode(CullMode mode) override;
    void    SetLighting(bool enable) override;
    void    SetMaterial(const f32 material[12]) override;
    void    SetTextureFilter(u32 stage, bool smooth) override;
    void    SetFogEnable(bool enable) override;
    void    SetFogColor(f32 r, f32 g, f32 b) override;
    void    SetFog(FogMode mode, f32 start, f32 end, f32 density) override;
    bool    IsPointVisible(const Vector3& point) override;
    void    ArePointsVisible(TLVertex* points, u32* results, i32 count) override;
    void    SetRenderTarget(CTexture* target, u32) override;
    void    CopyBackBufferToTexture(CTexture* texture) override;
    void    GetLight(u32 index, RenderLight* light) override;
    void    SetLight(u32 index, const RenderLight* light) override;
    bool    LightEnable(u32 index, bool enable) override;
    void    SetAmbient(f32 r, f32 g, f32 b) override;
    bool    DrawTestQuad(u32) override;

    // What the Create operations hand out and how the Delete operations free
    // it; without them Create gives null and Delete only records.
    std::function<CFont*(const char*)>     makeFont;
    // Set each free hook together with its make hook: whatever the make hook allocates is released
    // by nobody here, not even when the device is destroyed.
    std::function<void(CFont*)>            freeFont;
    // Called once for each CreateTexture; returning null lets a test play a failed creation.
    std::function<CTexture*()>             makeTexture;
    std::function<void(CTexture*)>         freeTexture;
    std::function<CVertexBuffer*()>        makeVertexBuffer;
    std::function<void(CVertexBuffer*)>    freeVertexBuffer;
    std::function<CSurfaceTexture*()>      makeSurfaceTexture;
    std::function<void(CSurfaceTexture*)>  freeSurfaceTexture;
    // ArePointsVisible follows it too, writing 1 or 0 for each point.
    bool      visible = true;                 // what IsPointVisible answers
    // Resized at each lock to pitch times height, so contents prepared by a test survive if they
    // already have that size.
    std::vector<u8> backBuffer;               // LockBackBuffer's pixels
    // Set it before the lock; 2600 with a width of 640 leaves 40 spare bytes after each row's
    // 2560.
    i32       backBufferPitch = 0;            // bytes per row; 0: width x 4 (32-bit rows)
    // The lock is still recorded, so a test can tell a refused lock from one that was never tried.
    bool      lockFails = false;              // LockBackBuffer gives null
};
