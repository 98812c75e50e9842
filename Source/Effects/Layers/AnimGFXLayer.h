#pragma once
// "AnimGFXLayer": a picture quad whose picture is a short animation, a list of
// files shown one after another every "SpeedAnim" seconds, moved in from the
// start values and out to the end values. "Effect" 0 animates while stable
// and fades the last picture out; 1 keeps animating while falling, stays
// opaque and dissolves each picture it leaves into the next.
#include "Effects/Common/Quad.h"
#include "Render/DeviceOwner.h"
#include "Script/Layer.h"

#include <string>
#include <vector>

class CAnimGFXLayer : public CEnvelopeLayer {
public:
                    CAnimGFXLayer(CRenderDevice* device, const LayerOperations* childOperations);
                    ~CAnimGFXLayer() override;

    void            Init() override;
    void            Release() override;

    static constexpr u32 HISTORY = 4;            // pictures the dissolve remembers

private:
    using Routine = void (CAnimGFXLayer::*)();

    struct Step {
        f32 time = -1.0f;                        // local time it was left; negative: empty
        i32 picture = 0;
    };

    void            PhaseRender() override;
    void            BeginRender();
    void            EndRender();
    void            OnEffectChanged();
    void            FrameStep();
    void            RestartAnimation();
    QuadPlacement   Placement(bool falling) const;
    void            DrawPicture(i32 picture, const Vertex corners[4]);

    void            RenderFrames();
    void            RenderDissolve();

    Routine         EffectRoutine = &CAnimGFXLayer::RenderFrames;
    Vertex          quad[4];                     // placement baked in by Init
    std::vector<CTextureOwner> textures;         // one per picture
    Step            history[HISTORY];            // newest first
    i32             pictureCount = 0;
    std::vector<std::string> alphaNames;
    std::vector<std::string> pictureNames;
    std::string     AlphaTexture;                // comma-separated, one per picture
    std::string     Texture;                     // comma-separated
    PicturePlacement placement;
    f32             SpeedAnim = 1.0f;            // seconds per picture
    f32             lastStepTime = 0.0f;         // local time of the last change
    f32             previousIntensity = 0.0f;
    i32             AlphaType = 0;
    i32             Effect = 0;
    i32             currentPicture = 0;
    f32             Scintille = 0.0f;            // flicker while stable, routine 0
};
