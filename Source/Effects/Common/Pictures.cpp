#include "Effects/Common/Pictures.h"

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
    if (!alphaTexture.empty())
        picture->SetAlphaMap(alphaTexture.c_str(), 255);
    picture->Load(texture, 0, false);
}
