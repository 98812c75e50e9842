/*
 * Turns a material's ordered picture names into device textures. Names are added first;
 * LoadTextures then makes one texture per ordinary name and hands it the alpha map that follows,
 * if there is one. Textures are created and deleted through the device.
 */
#include "Scene/Material.h"

#include "Foundation/TextUtils.h"
#include "Render/RenderDevice.h"
#include "Render/Texture.h"
#include "Scene/NamedObject.h"

#include <utility>

// Only the file part counts, so a directory called "alpha" does not match.
bool IsAlphaMapName(const std::string& name)
{
    return LowerCaseName(GetFileName(name.c_str())).find("alpha") != std::string::npos;
}

CMaterial::CMaterial(CRenderDevice* device) : device(device) {}

CMaterial::~CMaterial()
{
    ReleaseTextures();
}

void CMaterial::SetName(std::string text) { name = std::move(text); }
std::string CMaterial::GetName() const { return name; }
void CMaterial::AddTexture(std::string file) { textureNames.push_back(std::move(file)); }
u32 CMaterial::GetTextureCount() const { return u32(textureNames.size()); }

void CMaterial::LoadTextures()
{
    // Loading again starts from empty slots, so slot 0 is the first picture again.
    ReleaseTextures();
    textures.clear();
    for (size_t i = 0; i < textureNames.size(); ++i) {
        if (IsAlphaMapName(textureNames[i]))
            continue;
        CTexture* texture = device->CreateTexture();
        // In the list before it loads, so a picture that fails is still given back.
        textures.push_back(texture);
        if (i + 1 < textureNames.size() && IsAlphaMapName(textureNames[i + 1]))
            texture->SetAlphaMap(textureNames[i + 1].c_str(), 0xFF);
        texture->Load(textureNames[i], 0, true);
    }
}

// Nulling each slot lets this run again, as the destructor does, without deleting a texture twice.
void CMaterial::ReleaseTextures()
{
    for (CTexture*& texture : textures)
        if (texture) {
            device->DeleteTexture(texture);
            texture = nullptr;
        }
}

// With names wood, wood_alpha, stone, slot 1 is stone, although its name index is 2.
CTexture** CMaterial::GetTexture(u32 i)
{
    return i < textures.size() ? &textures[i] : nullptr;
}
