/*
 * Turns picture names into loaded device textures, singly or as a list. The list form splits the
 * names and sends each through the form that makes a texture, which passes it to the form that
 * fills one.
 */
#include "Effects/Common/Pictures.h"

#include "Foundation/TextUtils.h"
#include "Render/RenderDevice.h"
#include "Render/Texture.h"

CTextureOwner LoadPicture(CRenderDevice* device, const std::string& texture, const std::string& alphaTexture)
{
    CTextureOwner picture(device, device->CreateTexture());
    LoadPicture(picture.Get(), texture, alphaTexture);
    return picture;
}

void LoadPicture(CTexture* picture, const std::string& texture, const std::string& alphaTexture)
{
    if (!picture)
        return;
    // The alpha map is recorded first because Load follows at once and must find it already set.
    if (!alphaTexture.empty())
        picture->SetAlphaMap(alphaTexture.c_str(), 255);
    picture->Load(texture, 0, false);
}

std::vector<CTextureOwner> LoadPictureList(CRenderDevice* device, const std::string& textureList,
                                           const std::string& alphaList, std::vector<std::string>& pictureNames,
                                           std::vector<std::string>& alphaNames)
{
    pictureNames.clear();
    alphaNames.clear();
    SplitList(textureList, pictureNames);
    SplitList(alphaList, alphaNames);
    std::vector<CTextureOwner> textures;
    // One owner is pushed per name, even an empty one, so textures[i] stays matched to
    // pictureNames[i].
    for (size_t i = 0; i < pictureNames.size(); ++i)
        textures.push_back(LoadPicture(device, pictureNames[i], i < alphaNames.size() ? alphaNames[i] : std::string()));
    return textures;
}
