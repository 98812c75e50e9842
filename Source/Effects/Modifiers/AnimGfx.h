#pragma once
// "AnimGfx": a mesh's texture animated from a list of pictures. Before each
// drawing of the model, inside the window, the next picture of "Texture"
// follows when more than SpeedAnim seconds have passed since the last change,
// and the current one goes into the first texture slot of the mesh's
// material: every mesh of that material shows it. After the window the slot
// keeps the picture set last.
//
// The pictures are this modifier's own: Release puts the material's own
// texture back into the slot (when the slot still shows one of them) before
// it deletes each picture once. Its Init does not start its clock: the
// layer's start does.
#include "Render/DeviceOwner.h"
#include "Script/Modifier.h"

#include <string>
#include <vector>

class CMaterial;
class CMesh;
class CTexture;

class CAnimGfx : public CModifier {
public:
                    CAnimGfx(CRenderDevice* device, CMDLScene* model);
                    ~CAnimGfx() override;

    // A mesh without a material texture slot, or an empty list, raises Error.
    void            Init() override;
    void            Release() override;
    const char*     GetTypeName() override { return "AnimGfx"; }
    void            AfterDraw() override {}
    void            BeforeDraw() override;

private:
    CTexture**      Slot() const;                // the material's first texture slot
    bool            ShowsOwnPicture() const;

    std::vector<CTextureOwner> frameTextures;    // one per listed picture
    i32             frameCount = 0;
    std::vector<std::string> alphaNames;         // may be shorter than the pictures
    std::vector<std::string> textureNames;
    std::string     AlphaTexture;
    std::string     Texture;
    std::string     ObjetName;
    CMesh*          mesh = nullptr;
    f32             SpeedAnim = 1.0f;            // seconds a picture stays
    f32             lastSwitchTime = 0.0f;       // local seconds
    i32             AlphaType = 0;               // read by nothing
    i32             currentFrame = 0;
    CMaterial*      material = nullptr;          // the mesh's at Init
    CTexture*       ownTexture = nullptr;        // the material's, put back at Release; the scene's
};
