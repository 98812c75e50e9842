#pragma once
// How an effect loads a picture: the texture made by the device, the alpha
// map recorded when one is named (its own 8-bit levels become the alpha),
// then the load. Failures are those of CTexture::Load.
#include "Render/DeviceOwner.h"

#include <string>
#include <vector>

class CRenderDevice;
class CTexture;

// Made and loaded; an empty owner when the device makes no texture.
CTextureOwner LoadPicture(CRenderDevice* device, const std::string& texture, const std::string& alphaTexture);

// Into a texture made before (null: nothing), for kinds that make their
// device objects first and load after.
void    LoadPicture(CTexture* picture, const std::string& texture, const std::string& alphaTexture);

// The pictures of a comma- or tab-separated list, in order, each with the
// alpha map at its place in the other list; a picture past the end of that
// list has none. The names split from both lists are handed back too.
std::vector<CTextureOwner> LoadPictureList(CRenderDevice* device, const std::string& textureList,
                                           const std::string& alphaList, std::vector<std::string>& pictureNames,
                                           std::vector<std::string>& alphaNames);
