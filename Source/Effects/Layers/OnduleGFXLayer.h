#pragma once
// "OnduleGFXLayer": a picture on a flat grid of 64 x 64 vertices that a ring
// wave from the centre of the layer's space pushes toward and away from a
// fixed camera, its amplitude breathing, so that the picture ripples.
// "Effect" 0 fades it with the envelope, 1 lets it flicker faintly; any
// other value acts as 0.
#include "Render/DeviceOwner.h"
#include "Script/Layer.h"

#include <string>

class COnduleGFXLayer : public CEnvelopeLayer {
public:
                    COnduleGFXLayer(CRenderDevice* device, const LayerOperations* childOperations);
                    ~COnduleGFXLayer() override;

    void            Init() override;
    void            Release() override;

    static constexpr i32 GRID_SIZE = 63;                              // cells per side
    static constexpr u32 GRID_VERTICES = (GRID_SIZE + 1) * (GRID_SIZE + 1);
    static constexpr u32 GRID_INDICES = 6 * GRID_SIZE * GRID_SIZE;

private:
    void            PhaseRender() override;
    void            BeginRender();
    void            EndRender();
    // Every field of every grid vertex: the buffer may discard its contents
    // on each lock.
    void            WriteGrid(Vertex* vertices, u32 colour, f32 t, bool wave) const;

    CVertexBufferOwner grid;                     // made by Init
    i32             gridSize = GRID_SIZE;
    CTextureOwner   texture;
    std::string     AlphaTexture;
    std::string     Texture;
    f32             XOffset = 0.0f, YOffset = 0.0f;   // the grid's centre
    f32             XScale = 1.0f, YScale = 1.0f;     // its width and height
    i32             Effect = 0;
};
