#pragma once
// "ParasitesLayer": a picture on a quad twice the screen's size, disturbed
// afresh every frame for lightning flashes and interference. Its alpha
// flickers at random; "Effect" 0 also turns it by a random angle and pushes
// it by a random offset, 1 enlarges it with the envelope and shakes it a
// little. "AlphaType" 1 adds it to the screen under a random light level.
#include "Render/DeviceOwner.h"
#include "Script/Layer.h"

#include <string>

class CParasitesLayer : public CEnvelopeLayer {
public:
                    CParasitesLayer(CRenderDevice* device, const LayerOperations* childOperations);
                    ~CParasitesLayer() override;

    void            Init() override;
    void            Release() override;

private:
    void            PhaseRender() override;
    void            BeginRender();
    void            EndRender();

    Vertex          quad[4];                     // placement baked in by Init
    CTextureOwner   texture;
    std::string     AlphaTexture;
    std::string     Texture;
    i32             Effect = 0;                  // 0 turn and offset, 1 scale and jitter
    i32             AlphaType = 0;
    f32             XOffset = 0.0f, YOffset = 0.0f;
    f32             XScale = 1.0f, YScale = 1.0f;
    f32             Intensity = 1.0f;            // opacity, or light level with AlphaType 1
    f32             EffectIntensity = 1.0f;      // strength of every random disturbance
};
