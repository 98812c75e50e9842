/*
 * Animates a material by swapping the texture pointer in its first slot. Init remembers the
 * scene's texture and loads the listed pictures, BeforeDraw advances the index and writes the
 * slot, and Release restores the slot before the pictures are freed.
 */
#include "Effects/Modifiers/AnimGfx.h"

#include "Effects/Common/Pictures.h"
#include "Foundation/Log.h"
#include "Foundation/TextUtils.h"
#include "Scene/MDLScene.h"
#include "Scene/Material.h"
#include "Scene/Mesh.h"
#include "Script/ModifiersFactory.h"

#include <algorithm>

namespace {

TModifierRegistration<CAnimGfx> registration("AnimGfx");

} // namespace

CAnimGfx::CAnimGfx(CRenderDevice* device, CMDLScene* model) : CModifier(device, model)
{
    AddIntParameter("AlphaType", &AlphaType);
    AddStringParameter("AlphaTexture", &AlphaTexture);
    AddStringParameter("Texture", &Texture);
    AddFloatParameter("SpeedAnim", &SpeedAnim);
    AddStringParameter("ObjetName", &ObjetName);
}

CAnimGfx::~CAnimGfx() = default;

void CAnimGfx::Init()
{
    mesh = model->FindMesh(ObjetName.c_str());
    if (!mesh)
        Error("Cannot find ObjetName [%s]", ObjetName.c_str());
    material = mesh->material;
    if (!Slot())
        Error("AnimGfx : ObjetName [%s] has no material with a texture", ObjetName.c_str());
    textureNames.clear();
    alphaNames.clear();
    SplitList(Texture, textureNames);
    SplitList(AlphaTexture, alphaNames);
    if (textureNames.empty())
        Error("AnimGfx : Texture names no picture for ObjetName [%s]", ObjetName.c_str());
    // Read before BeforeDraw first writes the slot; afterwards the scene's own pointer could no
    // longer be found there.
    ownTexture = *Slot();

    frameCount = i32(textureNames.size());
    frameTextures.clear();
    frameTextures.reserve(textureNames.size());
    for (size_t i = 0; i < textureNames.size(); ++i) {
        // A picture past the end of the alpha list has no alpha map.
        const std::string alpha = i < alphaNames.size() ? alphaNames[i] : std::string();
        frameTextures.push_back(LoadPicture(device, textureNames[i], alpha));
    }
    currentFrame = 0;
    lastSwitchTime = 0.0f;
}

CTexture** CAnimGfx::Slot() const
{
    return material ? material->GetTexture(0) : nullptr;
}

bool CAnimGfx::ShowsOwnPicture() const
{
    CTexture** slot = Slot();
    return slot && std::any_of(frameTextures.begin(), frameTextures.end(),
                               [shown = *slot](const CTextureOwner& frame) { return frame.Get() == shown; });
}

void CAnimGfx::Release()
{
    CModifier::Release();
    // The slot is restored before the pictures are deleted, or the material would point at a freed
    // texture. A texture put there by someone else is left alone.
    if (ShowsOwnPicture())
        *Slot() = ownTexture;
    frameTextures.clear();
}

void CAnimGfx::BeforeDraw()
{
    // At most one picture is advanced per drawing, and the overshoot is dropped: with SpeedAnim 1
    // and drawings every 0.6 s, the changes fall at 1.2 s and 2.4 s.
    if (localTime - lastSwitchTime > SpeedAnim) {
        lastSwitchTime = localTime;
        if (++currentFrame >= frameCount)
            currentFrame = 0;
    }
    // After Release the list is empty, so the bound check keeps the slot untouched.
    if (CTexture** slot = Slot(); slot && currentFrame < i32(frameTextures.size()))
        *slot = frameTextures[size_t(currentFrame)].Get();
}
