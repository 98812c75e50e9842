/*
 * Sets groups of device states that picture effects share. A layer calls the projection and blend
 * groups before it draws and the reset group afterwards. The groups set only what they list, so
 * any other state carries over from earlier drawing.
 */
#include "Effects/Common/RenderStates.h"

#include "Render/RenderDevice.h"

// A strip quad made with h 0.5, unscaled and not moved, fills this screen exactly.
void SetOrtho2D(CRenderDevice* device)
{
    device->SetOrtho(1.0f, 1.0f, 1.0f, -1.0f);
}

void SetTextureTimesDiffuse(CRenderDevice* device)
{
    device->SetColorOp(0, COLOROP_MODULATE);
    device->SetColorArg1(0, COLORARG_DIFFUSE);
    device->SetColorArg2(0, COLORARG_TEXTURE);
}

void SetAdditiveBlend(CRenderDevice* device)
{
    device->SetAlphaBlendEnable(true);
    device->SetSrcBlend(BLEND_ONE);
    device->SetDestBlend(BLEND_ONE);
}

void SetAlphaTypeStates(CRenderDevice* device, i32 alphaType)
{
    if (alphaType == 0) {
        device->SetLighting(false);
        device->SetAlphaBlendEnable(true);
        device->SetZEnable(false);
        // The product of both alphas drives the blend: texture 0.5 and corner 0.5 give 0.25, so a
        // quarter of the picture covers three quarters of the background.
        device->SetAlphaOp(0, ALPHAOP_MODULATE);
        device->SetAlphaArg1(0, ALPHAARG_TEXTURE);
        device->SetAlphaArg2(0, ALPHAARG_DIFFUSE);
        device->SetSrcBlend(BLEND_SRCALPHA);
        device->SetDestBlend(BLEND_INVSRCALPHA);
    } else if (alphaType == 1) {
        device->SetLighting(true);
        device->SetAlphaBlendEnable(true);
        device->SetZEnable(false);
        // Source alpha has no part in this blend, so a fade must come from the colour itself,
        // through the lit material.
        device->SetSrcBlend(BLEND_ONE);
        device->SetDestBlend(BLEND_ONE);
    }
}

// Sets the blend factors but does not switch blending on; the caller has to do that for them to
// act.
void SetAddedLightStates(CRenderDevice* device)
{
    device->SetSrcBlend(BLEND_ONE);
    device->SetDestBlend(BLEND_ONE);
    device->SetFogEnable(false);
    device->SetZWriteEnable(false);
    device->SetCullMode(CULL_NONE);
}

// Blend factors and the depth test are not touched here and keep their last values.
void ResetPictureStates(CRenderDevice* device)
{
    device->SetAlphaOp(0, ALPHAOP_DISABLE);
    device->SetLighting(false);
    device->SetAlphaBlendEnable(false);
}
