#include "Effects/Layers/Flash.h"

#include "Effects/Common/Levels.h"
#include "Effects/Common/PhaseScope.h"
#include "Effects/Common/Pictures.h"
#include "Effects/Common/Quad.h"
#include "Effects/Common/RandomForms.h"
#include "Effects/Common/RenderStates.h"
#include "Render/RenderDevice.h"
#include "Script/LayerFactory.h"

namespace {

TLayerRegistration<CFlash> registration("Flash");

// Texture coordinates kept off the edges of the white picture.
constexpr QuadMapping FLASH_MAPPING = {0.002f, 0.998f, 0.998f, 0.002f};

} // namespace

CFlash::CFlash(CRenderDevice* device, const LayerOperations* childOperations)
    : CEnvelopeLayer(device, childOperations)
{
    MakeStripQuad(quad, 0.5f, 0x7FFFFFFF, FLASH_MAPPING);
    name = DefaultName("Flash Layer [%X]");
}

CFlash::~CFlash() = default;

void CFlash::Init()
{
    CEnvelopeLayer::Init();
    // "NoDither" keeps the white exact in 16-bit display modes.
    texture = LoadPicture(device, "white.NoDither.jpg", "");
}

void CFlash::Release()
{
    CLayer::Release();
    texture.Reset();
}

void CFlash::PhaseRender()
{
    const TPhaseScope scope(device, this, &CFlash::BeginRender, &CFlash::EndRender);
    // Lit and additive: the material alone decides how much white is added.
    SetGreyMaterial(device, envelopeIntensity);
    device->Draw(PRIM_TRIANGLESTRIP, quad, 4);
}

void CFlash::BeginRender()
{
    SetOrtho2D(device);
    SetTextureTimesDiffuse(device);
    device->SetAlphaOp(0, ALPHAOP_SELECTARG1);
    device->SetAlphaArg1(0, ALPHAARG_TEXTURE);
    device->SetAlphaArg2(0, ALPHAARG_DIFFUSE);
    device->SetMipFilter(0, false);
    device->SetLighting(true);
    device->SetAlphaBlendEnable(true);
    device->SetZEnable(false);
    device->SetFogEnable(false);
    device->SetSrcBlend(BLEND_ONE);
    device->SetDestBlend(BLEND_ONE);
    device->SetTexture(0, texture.Get());
}

void CFlash::EndRender()
{
    // The stage's alpha operation is left as it is.
    device->SetLighting(false);
    device->SetAlphaBlendEnable(false);
}
