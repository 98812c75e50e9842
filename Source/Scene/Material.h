#pragma once
// One material of a model file: three colours, a transparency and an ordered
// list of picture names. A name whose file part holds "alpha" (any case) is
// the alpha map of the name just before it and gets no texture of its own.
#include "Foundation/TimeBase.h"
#include "Foundation/Types.h"

#include <string>
#include <vector>

class CRenderDevice;
class CTexture;

class CMaterial : public CTimedObject {
public:
    explicit        CMaterial(CRenderDevice* device);
                    ~CMaterial() override;   // the textures go in ReleaseTextures, before

    void            SetName(std::string name);
    std::string     GetName() const;
    void            AddTexture(std::string file);
    void            LoadTextures();
    void            ReleaseTextures();      // slots become null, the list keeps its length
    // The address of slot i, so a caller can read or replace the texture; null
    // past the loaded textures (an alpha-map name holds no slot).
    CTexture**      GetTexture(u32 i);
    u32             GetTextureCount() const;   // of names, alpha maps included

    u32             value = 0;           // older format only; nothing reads it
    f32             ambient[3] = {};
    f32             diffuse[3] = {};
    f32             specular[3] = {};
    u8              transparency = 0;    // 0 opaque; vertex alpha becomes 255 - this
    CRenderDevice*  device;
    std::string     name;
    std::vector<std::string> textureNames;   // as stored, directories and all
    std::vector<CTexture*> textures;     // one per name that is not an alpha map; the device's
};

// The lower-cased file part of name holds "alpha".
bool    IsAlphaMapName(const std::string& name);
