#pragma once
// "CameraFade": over its window, a cross-fade of the model's picture from the
// layer's camera to "TargetCamera". Each frame the old view is darkened, the
// same animation frame is rendered again through the target camera into a
// private target, cleared first as the screen is, and that picture is laid
// over; the weight of the old view runs from 1 at the window's start to 0 at
// its end.
//
// It asks its host for the second after-draw pass, so the other modifiers
// draw again in the target camera's view. The request stays set after the
// window until the window opens again or the fade goes.
//
// Its Init does not start its clock: the layer's start does (or the host's,
// for a fade made by an UPDATE).
#include "Render/DeviceOwner.h"
#include "Script/Modifier.h"

#include <string>

class CCameraFade : public CModifier {
public:
                    CCameraFade(CRenderDevice* device, CMDLScene* model);
                    ~CCameraFade() override;

    void            Init() override;             // LifeTime and TargetCamera are required
    void            Release() override;
    const char*     GetTypeName() override { return "CameraFade"; }
    void            AfterDraw() override;
    void            BeforeDraw() override;

    // Below that largest texture side the target is made smaller.
    static constexpr u32 TARGET_SIDE = 512;
    static constexpr u32 SMALL_TARGET_SIDE = 256;

private:
    void            DrawScreenQuad(CTexture* picture);

    CTextureOwner   renderTarget;
    CTextureOwner   fadeTexture;                 // black, fully opaque
    Vertex          quad[4];                     // the whole screen; alpha rewritten each frame
    std::string     TargetCamera;
};
