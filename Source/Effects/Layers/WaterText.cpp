/*
 * Draws a picture on moving water with an environment map added, and at intervals presses the next
 * relief of a list into the surface. Init makes the textures, the vertex buffer and the reliefs;
 * Render sets the camera and both texture stages, lets the surface simulate and draw itself,
 * queues a relief when one is due and puts stage 1 back. The water heights belong to the surface
 * member, so they carry over a Release and a new Init.
 */
#include "Effects/Layers/WaterText.h"

#include "Effects/Common/Pictures.h"
#include "Foundation/TextUtils.h"
#include "Render/RenderCamera.h"
#include "Render/RenderDevice.h"
#include "Render/Texture.h"
#include "Script/LayerFactory.h"

#include <cstdio>

namespace {

TLayerRegistration<CWaterText> registration("WaterText");

constexpr f32 PI = 3.1415927f;

} // namespace

CWaterText::CWaterText(CRenderDevice* device, const LayerOperations* childOperations)
    : CLayer(device, childOperations), surface(device)
{
    // The inner lambdas copy the field pointer, so they stay valid after this helper has returned,
    // for as long as the layer itself lives.
    auto text = [this](u32 tag, std::string* field, const char* parameter) {
        RegisterParameter(
            tag, [field] { return *field; },
            [field](const std::string& value) {
                *field = value;
                return true;
            },
            parameter);
    };
    text(0, &TextureFile, "TextureFile");
    text(1, &EnvMapFile, "EnvMapFile");
    text(2, &TextMapList, "TextMapList");
    RegisterParameter(
        3, [this] { return std::string(FloatToText(UpdateInterval)); },
        [this](const std::string& value) {
            // Text that does not start with a number leaves the interval as it was.
            std::sscanf(value.c_str(), "%f", &UpdateInterval);
            return true;
        },
        "UpdateInterval");
}

CWaterText::~CWaterText() = default;

void CWaterText::Init()
{
    CLayer::Init();
    surface.CreateBuffer();
    pictureTexture.Reset(device, device->CreateTexture());
    environmentTexture.Reset(device, device->CreateTexture());
    LoadPicture(pictureTexture.Get(), TextureFile, "");
    LoadPicture(environmentTexture.Get(), EnvMapFile, "");
    std::vector<std::string> names;
    SplitList(TextMapList, names);
    textMaps.clear();
    for (const std::string& name : names)
        textMaps.push_back(std::make_unique<CTextMap>(&surface, name));
    nextMap = 0;
    // Makes the first relief due as soon as localTime passes 0: with an interval of 5, a time of
    // 0.02 gives 5.02 > 5.
    lastImprint = -UpdateInterval;
}

void CWaterText::Release()
{
    CLayer::Release();
    pictureTexture.Reset();
    environmentTexture.Reset();
    // A relief queued by the last frame may still be pending; the surface has to drop its pointer
    // before the maps are destroyed below.
    surface.SetImprint(nullptr);
    surface.ReleaseBuffer();
    textMaps.clear();
}

void CWaterText::Render()
{
    SetWaterCamera();
    device->SetCullMode(CULL_NONE);
    device->SetWorld(Matrix4::Identity());
    SetStages();
    device->SetTexture(0, pictureTexture.Get());
    device->SetTexture(1, environmentTexture.Get());
    surface.Update();
    // Queued after Update, the relief is pressed in at the end of the next frame's Update and
    // first drawn in the frame after that.
    ImprintWhenDue();
    ResetStages();
}

void CWaterText::SetWaterCamera()
{
    // Half a turn about the line of sight shows the picture upright and unmirrored.
    SetCamera(device, {{0.0f, 0.0f, 13.9f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, 1.4f, 1.0f, 70.0f, PI});
}

void CWaterText::SetStages()
{
    // Stage 0 multiplies the picture by the vertex colour and stage 1 adds the environment map:
    // 0.5 x 0.8 + 0.3 gives 0.7.
    device->SetColorArg1(0, COLORARG_TEXTURE);
    device->SetColorArg2(0, COLORARG_DIFFUSE);
    device->SetColorOp(0, COLOROP_MODULATE);
    device->SetAlphaOp(0, ALPHAOP_DISABLE);
    device->SetColorArg1(1, COLORARG_TEXTURE);
    device->SetColorArg2(1, COLORARG_CURRENT);
    device->SetColorOp(1, COLOROP_ADD);
    device->SetAlphaOp(1, ALPHAOP_DISABLE);
}

// Stage 1 passes the colour of stage 0 on. Modulating by a texture no
// longer bound would read the vertex colour in its place and square the
// lit level of every layer drawn after.
void CWaterText::ResetStages()
{
    device->SetColorArg1(1, COLORARG_CURRENT);
    device->SetColorArg2(1, COLORARG_CURRENT);
    device->SetColorOp(1, COLOROP_SELECTARG1);
    device->SetAlphaOp(1, ALPHAOP_DISABLE);
    device->SetTexture(0, pictureTexture.Get());
    device->SetTexture(1, nullptr);
}

void CWaterText::ImprintWhenDue()
{
    if (!(localTime - lastImprint > UpdateInterval))
        return;
    // No relief listed: nothing to press in, and no list to cycle.
    if (textMaps.empty())
        return;
    const u32 map = nextMap;
    nextMap = map + 1;
    surface.SetImprint(textMaps[map].get());
    // Counted from this frame, not from the time it was due: with an interval of 2, a relief
    // queued at 2.1 puts the next one after 4.1.
    lastImprint = localTime;
    // Wrapping here keeps nextMap a valid index for the next call: three reliefs go 0, 1, 2, 0.
    nextMap %= u32(textMaps.size());
}
