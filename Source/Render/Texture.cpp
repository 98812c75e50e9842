#include "Render/Texture.h"

#include "Foundation/Log.h"
#include "Foundation/TextUtils.h"

CTexture::CTexture(CRenderDevice* device)
    : device(device)
{
}

CTexture::~CTexture() = default;

u8 CTexture::SetAlphaMap(const char* file, u8 threshold)
{
    alphaName = GetFileName(file);
    alphaThreshold = threshold;
    return 1;
}

u8 CTexture::Load(std::string file, i32, u8 mipmapChain)
{
    name = GetFileName(file.c_str());
    if (FindCached(name + alphaName)) {
        if (!renderTarget) {
            u8* noPicture = nullptr;
            alphaPixels = nullptr;
            LoadTexture(&noPicture, &alphaPixels);
        }
        Log("Cached [ %s ] map.", name.c_str());
        if (!alphaName.empty())
            Log("Cached [ %s ] map.", alphaName.c_str());
        return 1;
    }
    // Placeholder until the picture readers and the upload are built: only
    // pictures already in the device's cache load.
    mipmaps = mipmapChain;
    Error("Load : Cannot decode [%s] yet.", name.c_str());
}
