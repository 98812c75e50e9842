#pragma once
// "RayLayer": a fan of ten light rays in front of a fixed camera, each a
// textured quad that turns about one pivot ("XOffset", "YOffset") at its own
// speed while its length and thickness pulse; always added to the screen,
// with a brightness that follows the envelope and flickers.
#include "Render/DeviceOwner.h"
#include "Script/Layer.h"

#include <array>
#include <string>

class CRayLayer : public CEnvelopeLayer {
public:
                    CRayLayer(CRenderDevice* device, const LayerOperations* childOperations);
                    ~CRayLayer() override;

    void            Init() override;
    void            Release() override;

    static constexpr u32 RAY_COUNT = 10;

    struct RayInfo {
        f32 speed = 0.0f;                        // radians per second
        f32 width = 0.0f;                        // size factor, 0.2 up to 0.7
    };

private:
    void            PhaseRender() override;
    void            BeginRender();
    void            EndRender();

    Vertex          quad[4];                     // scale baked in by Init
    CTextureOwner   texture;
    std::string     AlphaTexture;
    std::string     Texture;
    f32             XOffset = 0.0f, YOffset = 0.0f;   // the pivot
    f32             XScale = 1.0f, YScale = 1.0f;
    f32             IntensityEffect = 1.0f;      // size factor of every ray
    i32             AlphaType = 0;               // 1: lit, the brightness in the material
    std::array<RayInfo, RAY_COUNT> rays{};       // drawn by Init
};

// v with its position turned by the upper-left 3 x 3 of m (row r, column c
// times component c); the other fields are copied.
Vertex  RotateVertex(const Matrix4& m, const Vertex& v);
