#pragma once
// A Direct3D 7 device drawn with OpenGL's fixed-function pipeline: clears and
// draws into its render target's framebuffer. Its states reach GL through
// the state tracker, which says how Direct3D's conventions map onto GL's.
#include "Platform/DirectX/Common/DxDevice.h"
#include "Platform/DirectX/Common/DxObject.h"
#include "Platform/DirectX/GL/GLFunctions.h"
#include "Platform/DirectX/GL/GLStateTracker.h"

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
    std::vector<DDPIXELFORMAT> TextureFormats() const override;
    CDxVertexBuffer* PeerBuffer(IDirect3DVertexBuffer7* buffer) const override;
    void            StateChanged(DxDeviceState state, DWORD which) override;
    HRESULT         ClearAreas(const std::vector<RECT>& areas, DWORD flags, D3DCOLOR color, D3DVALUE z,
                               DWORD stencil) override;
    HRESULT         DrawChecked(const DxDraw& draw) override;

    CGLSurface&     Target() const;
    bool            TakeContext();              // GL holds this device's state; false when the target cannot be drawn

    CDxRef<CGLDirect3D> direct3D;
    CGLContext*     context;
    CGLStateTracker states;
    std::vector<GLfloat> fogFactors;            // of the vertices of a draw from memory
};
