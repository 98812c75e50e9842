#pragma once
// The one interface through which the shell, the part runtime, the scene and
// every effect draw. The order of the virtual operations is part of the
// interface. This level holds the state every implementation shares and the
// operations that only touch it; the levels below talk to the platform.
#include "Foundation/Math.h"
#include "Foundation/TimeBase.h"
#include "Foundation/Types.h"
#include "Platform/Kernel/Kernel.h"
#include "Render/DisplayRecords.h"
#include "Render/RenderLight.h"
#include "Render/RenderTypes.h"

#include <deque>
#include <map>
#include <string>

class CSound;
class CTexture;
class CVertexBuffer;
class CSurfaceTexture;
class CFont;
struct TextureCacheEntry;

class CRenderDevice : public CTimedObject {
public:
                    CRenderDevice();
    virtual         ~CRenderDevice();

    // width 0: take the size and depth from the selected mode
    virtual bool    Init(HWND window, bool fullScreen, u32 width, u32 height, u32 bitsPerPixel) = 0;
    virtual const char* GetDescription() = 0;
    virtual u32     GetDriverCount();
    virtual CDisplayDriver* GetDriver(u32 index);           // null at or beyond the count
    virtual void    AddDriver(const CDisplayDriver& driver);
    virtual void    SelectDriver(CDisplayDriver* driver);
    virtual void    SelectDevice(CDisplayDevice* device);
    virtual void    SelectMode(DisplayMode* mode);
    virtual CDisplayDriver* GetSelectedDriver();
    virtual CDisplayDevice* GetSelectedDevice();
    virtual DisplayMode*    GetSelectedMode();
    virtual bool    Clear(u32 flags) = 0;
    virtual void    SetClearColor(f32 red, f32 green, f32 blue, f32 alpha) = 0;
    virtual void    EnableColorClear(bool enable);
    virtual i32     BeginScene() = 0;
    virtual i32     EndScene() = 0;
    virtual bool    Flip(u32 unused) = 0;
    virtual void    SetVSync(bool enable) = 0;
    virtual void    SetWindowRect(const RECT* rect);
    virtual void    SetNearPlane(f32 value);
    virtual void    SetFarPlane(f32 value);
    virtual void    SetFov(f32 radians);
    virtual void    SetRoll(f32 radians);
    virtual void    SetCameraPosition(const Vector4& position);
    virtual void    SetCameraTarget(const Vector4& target);
    virtual void    ApplyCamera();
    virtual void    SetOrtho(f32 width, f32 height, f32 nearPlane, f32 farPlane) = 0;
    virtual void    SetProjection(const Matrix4& matrix) = 0;
    virtual void    SetView(const Matrix4& matrix) = 0;
    virtual void    SetWorld(const Matrix4& matrix) = 0;
    virtual CVertexBuffer* CreateVertexBuffer() = 0;
    virtual void    DeleteVertexBuffer(CVertexBuffer* buffer) = 0;
    virtual CTexture* CreateTexture() = 0;
    virtual void    DeleteTexture(CTexture* texture) = 0;
    virtual CSurfaceTexture* CreateSurfaceTexture() = 0;
    virtual void    DeleteSurfaceTexture(CSurfaceTexture* surface) = 0;
    virtual CFont*  CreateFont(const char* pictureFile) = 0;
    virtual void    DeleteFont(CFont* font) = 0;
    virtual u32     GetMaxTextureSize();                    // 512 with the low-quality flag
    virtual u32     GetMinTextureSize();
    virtual void    EvictManagedTextures() = 0;
    virtual void    SetTexture(u32 stage, CTexture* texture) = 0;
    virtual void    SetMipFilter(u32 stage, bool enable) = 0;
    virtual void    SetColorOp(u32 stage, ColorOp op) = 0;
    virtual void    SetColorArg1(u32 stage, ColorArg arg) = 0;
    virtual void    SetColorArg2(u32 stage, ColorArg arg) = 0;
    virtual void    SetAlphaOp(u32 stage, AlphaOp op) = 0;
    virtual void    SetAlphaArg1(u32 stage, AlphaArg arg) = 0;
    virtual void    SetAlphaArg2(u32 stage, AlphaArg arg) = 0;
    virtual void    SetAntialias(bool enable) = 0;
    virtual void    SetStencilEnable(bool enable) = 0;
    virtual void    SetStencilFunc(CompareFunc func) = 0;
    virtual void    SetStencilZFail(StencilOp op) = 0;
    virtual void    SetStencilFail(StencilOp op) = 0;
    virtual void    SetStencilPass(StencilOp op) = 0;
    virtual void    SetStencilRef(u32 value) = 0;
    virtual void    SetStencilMask(u32 mask) = 0;
    virtual void    SetStencilWriteMask(u32 mask) = 0;
    virtual i32     BeginStateBlock() = 0;
    virtual i32     EndStateBlock(u32* handle) = 0;
    virtual void    ApplyStateBlock(u32 handle) = 0;
    virtual void    DeleteStateBlock(u32 handle) = 0;
    virtual void*   LockBackBuffer(i32* pitch) = 0;         // bytes per row out
    virtual void    UnlockBackBuffer() = 0;
    virtual u32     PassValue(u32 rgb) = 0;
    virtual void    SetSrcBlend(BlendFactor factor) = 0;
    virtual void    SetDestBlend(BlendFactor factor) = 0;
    virtual void    SetAlphaBlendEnable(bool enable) = 0;
    virtual void    SetZEnable(bool enable) = 0;
    virtual void    SetZWriteEnable(bool enable) = 0;
    virtual void    SetZFunc(CompareFunc func) = 0;
    virtual void    DrawIndexed(PrimitiveType type, const std::vector<Vertex>* vertices,
                                const std::vector<u16>* indices) = 0;
    virtual void    Draw(PrimitiveType type, const Vertex* vertices, u32 count) = 0;
    virtual void    SetCullMode(CullMode mode) = 0;
    virtual void    SetLighting(bool enable) = 0;
    // diffuse r, g, b; ambient r, g, b; emissive r, g, b; specular r, g, b
    virtual void    SetMaterial(const f32 material[12]) = 0;
    virtual void    SetTextureFilter(u32 stage, bool smooth) = 0;
    virtual void    SetFogEnable(bool enable) = 0;
    virtual void    SetFogColor(f32 red, f32 green, f32 blue) = 0;
    virtual void    SetFog(FogMode mode, f32 start, f32 end, f32 density) = 0;
    virtual bool    IsPointVisible(const Vector3& point) = 0;
    virtual void    ArePointsVisible(TLVertex* points, u32* results, i32 count) = 0;
    virtual void    SetRenderTarget(CTexture* target, u32 unused) = 0;   // null: the back buffer
    virtual void    CopyBackBufferToTexture(CTexture* texture) = 0;
    virtual void    GetLight(u32 index, RenderLight* light) = 0;   // unchanged when the light was never set
    virtual void    SetLight(u32 index, const RenderLight* light) = 0;
    virtual bool    LightEnable(u32 index, bool enable) = 0;
    virtual void    SetAmbient(f32 red, f32 green, f32 blue) = 0;
    virtual bool    DrawTestQuad(u32 unused) = 0;

    CFont*          GetFont(const char* file);              // made once, then shared by exact name
    void            ReleaseFonts();
    void            PushTransforms();
    void            PopTransforms();                         // a pop without a push does nothing

    // Public state: the levels below and other subsystems read and set it directly.
    CSound*         sound = nullptr;                         // not owned
    CDisplayDriver* selectedDriver = nullptr;
    CDisplayDevice* selectedDevice = nullptr;
    DisplayMode*    selectedMode = nullptr;
    u32             width = 0;
    u32             height = 0;
    u32             bitsPerPixel = 0;
    bool            fullScreen = false;
    bool            initialised = false;
    f32             aspect = 0;                              // height / width
    bool            colorClear = false;
    bool            fogEnabled = false;
    bool            lighting = false;
    CullMode        cullMode = CULL_CW;                      // last value given to SetCullMode; Init sets clockwise
    f32             fogStart = 0;
    f32             fogEnd = 0;
    f32             fogDensity = 0;
    FogMode         fogMode = FOG_LINEAR;
    RECT            windowRect = {};
    RECT            backBufferRect = {};
    f32             fov = 0;                                 // vertical, radians
    f32             roll = 0;
    f32             nearPlane = 0;
    f32             farPlane = 0;
    Vector4         cameraPosition;
    Vector4         cameraTarget;
    u32             maxTextureWidth = 0;
    u32             minTextureWidth = 0;
    u32             redMask = 0;
    u32             greenMask = 0;
    u32             blueMask = 0;
    u32             pixelDepth = 0;
    bool            hardwareRasterisation = false;
    bool            squareTexturesOnly = false;
    bool            compressedTextures = false;
    bool            stencil = false;
    bool            lowQuality = false;
    Matrix4         projection = Matrix4::Identity();
    Matrix4         view = Matrix4::Identity();
    Matrix4         world = Matrix4::Identity();
    std::map<std::string, TextureCacheEntry*> textureCache;   // by exact name with the alpha map's
    std::deque<CDisplayDriver> drivers;                       // in enumeration order
    std::deque<Matrix4> transformStack;
    std::map<std::string, CFont*> fontCache;
};

// The view matrix of a camera at position looking at target, rolled by roll.
Matrix4 ComputeViewMatrix(const Vector4& position, const Vector4& target, f32 roll);
