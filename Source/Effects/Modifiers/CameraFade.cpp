#include "Effects/Modifiers/CameraFade.h"

#include "Effects/Common/Levels.h"
#include "Effects/Common/Pictures.h"
#include "Effects/Common/Quad.h"
#include "Effects/Common/RenderStates.h"
#include "Foundation/Log.h"
#include "Render/RenderDevice.h"
#include "Render/Texture.h"
#include "Render/TransformScope.h"
#include "Scene/MDLScene.h"
#include "Script/ModifiersFactory.h"

namespace {

TModifierRegistration<CCameraFade> registration("CameraFade");

constexpr f32 LAST_FRAME = -2.0f;

} // namespace

CCameraFade::CCameraFade(CRenderDevice* device, CMDLScene* model) : CModifier(device, model)
{
    MakeStripQuad(quad, 0.5f, 0xFFFFFFFF, PICTURE_MAPPING);
    AddStringParameter("TargetCamera", &TargetCamera);
}

CCameraFade::~CCameraFade() = default;

void CCameraFade::Init()
{
    renderTarget.Reset(device, device->CreateTexture());
    const u32 side = device->GetMaxTextureSize() < TARGET_SIDE ? SMALL_TARGET_SIDE : TARGET_SIDE;
    if (renderTarget)
        renderTarget->CreateRenderTarget(side, nullptr, 0);
    // The weight divides by the LifeTime: no end, or none at all, is refused.
    if (!(LifeTime > 0.0f))
        Error("CCameraFade : Must specify a LifeTime");
    if (TargetCamera.empty())
        Error("CCameraFade : Must specify a target camera");
    fadeTexture = LoadPicture(device, "black.png", "white.png");
}

void CCameraFade::Release()
{
    CModifier::Release();
    fadeTexture.Reset();
    renderTarget.Reset();
    device->SetRenderTarget(nullptr, 0);
}

void CCameraFade::BeforeDraw()
{
    secondPass = 0;
}

void CCameraFade::AfterDraw()
{
    device->SetRenderTarget(nullptr, 0);
    const u32 colour = WithAlpha(0xFFFFFFFF, (LifeTime - localTime) / LifeTime * 255.0f);
    for (Vertex& corner : quad)
        corner.diffuse = colour;
    // screen x w: black under the old view's weight
    DrawScreenQuad(fadeTexture.Get());

    // Cleared before each picture as the screen is, so that where the target
    // camera sees nothing no picture of an earlier frame or cut shows through.
    device->SetRenderTarget(renderTarget.Get(), 0);
    device->Clear(0);
    model->SelectCamera(TargetCamera.c_str());
    model->Render(LAST_FRAME);
    device->SetRenderTarget(nullptr, 0);

    // target x (1 - w) + screen x w
    DrawScreenQuad(renderTarget.Get());
    secondPass = 1;
}

void CCameraFade::DrawScreenQuad(CTexture* picture)
{
    const CTransformScope transforms(device);
    SetOrtho2D(device);
    device->SetLighting(false);
    device->SetAlphaBlendEnable(true);
    device->SetZEnable(false);
    device->SetCullMode(CULL_NONE);
    device->SetAlphaOp(0, ALPHAOP_SELECTARG1);
    device->SetAlphaArg1(0, ALPHAARG_DIFFUSE);
    device->SetSrcBlend(BLEND_INVSRCALPHA);
    device->SetDestBlend(BLEND_SRCALPHA);
    device->SetTexture(0, picture);
    device->Draw(PRIM_TRIANGLESTRIP, quad, 4);
}
