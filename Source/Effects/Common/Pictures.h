#pragma once
// How an effect loads a picture: the texture made by the device, the alpha
// map recorded when one is named (its own 8-bit levels become the alpha),
// then the load. Failures are those of CTexture::Load.
#include "Render/DeviceOwner.h"

#include <string>

class CRenderDevice;
class CTexture;

// Made and loaded; an empty owner when the device makes no texture.
CTextureOwner LoadPicture(CRenderDevice* device, const std::string& texture, const std::string& alphaTexture);

// Into a texture made before (null: nothing), for kinds that make their
// device objects first and load after.
void    LoadPicture(CTexture* picture, const std::string& texture, const std::string& alphaTexture);
