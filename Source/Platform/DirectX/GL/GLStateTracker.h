#pragma once
// A Direct3D 7 device's states as OpenGL's fixed-function pipeline holds them.
// The device says what changed; the states reach GL at the next draw, in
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
// and fog off and their z clamped, not clipped; their rhw is not used (no
// perspective correction for them).
// Texture stages map onto GL's combiners: a disabled colour operation ends
// the stages, a disabled alpha operation passes the current alpha on, and a
// stage without a texture reads its texture argument as the diffuse colour
// and alpha. Lights have no range cut-off; fog is GL's eye-depth fog for
// table and vertex fog alike, and with neither mode the specular alpha of
// each vertex is its fog factor.
#include "Platform/DirectX/Common/DxDevice.h"
#include "Platform/DirectX/GL/GLFunctions.h"

class CGLContext;
class CGLSurface;

// 0xAARRGGBB as GL's four floats.
inline void GLColorOf(D3DCOLOR color, GLfloat out[4])
{
    out[0] = float((color >> 16) & 0xFF) / 255.0f;
    out[1] = float((color >> 8) & 0xFF) / 255.0f;
    out[2] = float(color & 0xFF) / 255.0f;
    out[3] = float(color >> 24) / 255.0f;
}

class CGLStateTracker {
public:
                    CGLStateTracker(const CDxDevice& device, const CGLContext& context);

    void            Changed(DxDeviceState state, DWORD which);
    void            Forget();                   // GL holds someone else's state: all of it is set again
    bool            TargetDue() const { return dirty & DirtyTarget; }
    void            TargetBound() { dirty &= ~DirtyTarget; }
    void            ScissorAndMasksUsed() { dirty |= DirtyRaster | DirtyViewport; }
    // Before a draw: every changed group, then the client arrays of the
    // vertices at base in buffer (0: base is a client pointer); the fog
    // factors at fog in fogBuffer are read when FogFromSpecular.
    void            Flush(const CGLSurface& target, bool transformed, DWORD fvf);
    bool            FogFromSpecular() const { return fogFromSpecular; }
    void            SetPointers(DWORD fvf, GLuint buffer, const BYTE* base, GLuint fogBuffer, const GLfloat* fog);

private:
    enum Dirty : DWORD {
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

    static DWORD    RenderStateGroup(DWORD state);  // the Dirty bit a render state belongs to
    void            ApplyViewport(const CGLSurface& target, bool transformed);
    void            ApplyTransforms(const CGLSurface& target, bool transformed);
    void            ApplyLights();
    void            ApplyLighting(bool transformed, DWORD fvf);
    void            ApplyRaster();
    void            ApplyFog(bool transformed, DWORD fvf);
    void            ApplyStages();
    void            ApplySampler(CGLSurface& texture, const std::array<DWORD, D3DTSS_COUNT>& stage);

    const CDxDevice&  device;
    const CGLContext& context;

    // What GL holds.
    DWORD           dirty = DirtyAll;
    bool            lastTransformed = false;
    DWORD           lastFvf = ~0u;
    DWORD           seenTextureChanges = 0;
    DWORD           clientArrays = 0;           // enabled client arrays, bits as in SetPointers
    DWORD           stageCount = 0;             // texture units in use after the last ApplyStages
    bool            fogFromSpecular = false;    // the fog coordinate array carries the fog factors
    GLint           units = 1;
};
