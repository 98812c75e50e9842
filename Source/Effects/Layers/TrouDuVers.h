#pragma once
// "TrouDuVers": a flight down a tunnel. The mesh "Cylinder01.UserModif" of
// the layer's own model is widened with depth, waved and scrolled every
// frame, then drawn twice: with the script's picture into a 512 x 512 render
// target, and on screen with its own texture in black fog. The target is
// added back over the screen through a glow fan and a grid that bulges while
// the layer rises and falls.
//
// The frame restores nothing but the mesh: it leaves fog off, the depth test
// on, culling off and the render target bound to stage 0.
#include "Render/DeviceOwner.h"
#include "Script/Layer.h"

#include <memory>
#include <string>

class CMDLScene;
class CMesh;

class CTrouDuVers : public CEnvelopeLayer {
public:
                    CTrouDuVers(CRenderDevice* device, const LayerOperations* childOperations);
                    ~CTrouDuVers() override;

    void            Init() override;
    void            Release() override;

    // The layer's own model, null until Init made one: what the last frame left.
    const CMDLScene* GetModel() const { return model.get(); }

    static constexpr const char* TUNNEL_MESH = "Cylinder01.UserModif";
    static constexpr u32 TARGET_SIDE = 512;
    static constexpr u32 GRID_CELLS = 40;                                    // per side
    static constexpr u32 GRID_VERTICES = (GRID_CELLS + 1) * (GRID_CELLS + 1);  // 1681
    static constexpr u32 GRID_INDICES = 6 * GRID_CELLS * GRID_CELLS;         // 9600

private:
    void            PhaseRender() override;   // RenderTunnel
    void            RenderTunnel();
    void            AnimateTunnel();
    void            FindTunnel();
    void            BuildGrid();
    void            DrawGlow();
    void            DrawGrid();
    void            UseTexture(CTexture* picture, bool alpha);

    CMesh*          mesh = nullptr;              // the model's
    std::unique_ptr<CMDLScene> model;
    std::string     MDLFile;
    std::string     AlphaTexture;
    std::string     Texture;
    Vertex          glowFan[6];                  // centre first, over the whole 2D screen
    CTextureOwner   texture;                     // the script's picture, for the target pass
    CTexture*       tunnelTexture = nullptr;     // the mesh material's slot 0; the model's
    CVertexBufferOwner grid;
    CTextureOwner   renderTarget;
};
