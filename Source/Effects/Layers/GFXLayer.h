#pragma once
// "GFXLayer": one picture on a quad, faded by the envelope and moved in from
// start offsets and scales and out to end ones. "Effect" picks the drawing:
// 0 fade, 1 hold its brightness while moving out, 2 the picture cut into
// triangles that tumble apart after the stable phase, 3 drift and drop.
#include "Effects/Common/Quad.h"
#include "Render/DeviceOwner.h"
#include "Script/Layer.h"

#include <string>
#include <vector>

class CGFXLayer : public CEnvelopeLayer {
public:
                    CGFXLayer(CRenderDevice* device, const LayerOperations* childOperations);
                    ~CGFXLayer() override;

    void            Init() override;
    void            Release() override;

    // The explosion grid: 31 x 31 cells of two triangles each.
    static constexpr u32 GRID_CELLS = 31;
    static constexpr u32 GRID_VERTICES = GRID_CELLS * GRID_CELLS * 6;    // 5766
    static constexpr u32 GRID_CENTRES = GRID_CELLS * GRID_CELLS * 2;     // 1922

private:
    using Routine = void (CGFXLayer::*)();

    struct Centre {
        f32 x = 0.0f, y = 0.0f, z = 0.0f;
    };

    void            PhaseRender() override;
    void            BeginRender();
    void            EndRender();
    void            OnEffectChanged();
    void            BuildGrid();

    void            RenderFade();
    void            RenderHold();
    void            RenderExplode();
    void            RenderDrop();

    Routine         EffectRoutine = &CGFXLayer::RenderFade;   // null: nothing drawn
    std::vector<Centre> workingCentres;          // empty until the grid is built
    std::vector<Centre> baseCentres;
    i32             gridVertexCount = 0;
    std::vector<Vertex> baseGrid;
    std::vector<Vertex> workingGrid;             // each exploded frame starts from it
    Vertex          quad[4];                     // placement baked in by Init
    CTextureOwner   texture;
    CVertexBufferOwner vertexBuffer;
    std::string     AlphaTexture;
    std::string     Texture;
    PicturePlacement placement;
    u8              Bilinear = 1;
    f32             previousIntensity = 0.0f;
    f32             dropStart = 0.0f;            // RenderDrop's last drift offset, y
    f32             dropStartX = 0.0f;           // and x, held while it drops
    i32             AlphaType = 0;
    i32             Effect = 0;
    i32             RenderType = 1;              // read by nothing
    f32             Scintille = 0.0f;            // flicker in units of 255
    f32             Rotate = 0.0f;               // radians per second
    f32             Intensity = 1.0f;
    f32             QuadCoefRise = 0.5f;         // read by nothing
    f32             QuadCoefFall = 0.5f;         // read by nothing
};
