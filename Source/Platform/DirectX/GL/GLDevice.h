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
#include "Platform/DirectX/Common/DxDevice.h"
#include "Platform/DirectX/Common/DxObject.h"
#include "Platform/DirectX/GL/GLFunctions.h"

class CGLContext;
class CGLDirect3D;
class CGLSurface;

class CGLDevice : public CDxDevice, public CDxObject {
public:
                    CGLDevice(CGLDirect3D& direct3D, const D3DDEVICEDESC7& caps, CGLSurface& renderTarget);
                    ~CGLDevice() override;

    ULONG           AddRef() override { return AddRefObject(); }
    ULONG           Release() override { return ReleaseObject(); }

private:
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

    std::vector<DDPIXELFORMAT> TextureFormats() const override;
    CDxVertexBuffer* PeerBuffer(IDirect3DVertexBuffer7* buffer) const override;
    void            StateChanged(DxDeviceState state, DWORD which) override;
    HRESULT         ClearAreas(const std::vector<RECT>& areas, DWORD flags, D3DCOLOR color, D3DVALUE z,
                               DWORD stencil) override;
    HRESULT         DrawChecked(const DxDraw& draw) override;

    static u32      RenderStateGroup(DWORD state);  // the Dirty bit a render state belongs to
    CGLSurface&     Target() const;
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

    CDxRef<CGLDirect3D> direct3D;
    CGLContext*     context;

    // What GL holds.
    u32             dirty = DirtyAll;
    bool            lastTransformed = false;
    DWORD           lastFvf = ~0u;
    u32             seenTextureChanges = 0;
    u32             clientArrays = 0;           // enabled client arrays, bits as in SetPointers
    u32             stageCount = 0;             // texture units in use after the last ApplyStages
    GLint           units = 1;
};
