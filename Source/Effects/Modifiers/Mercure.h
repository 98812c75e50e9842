#pragma once
// "Mercure": the model's picture seen through liquid metal. BeforeDraw sends
// the drawing into a 512 x 512 target; AfterDraw lays that picture over the
// whole screen on a grid of (GridSize + 1)^2 vertices whose heights move in
// waves, their normals shifting the texture coordinates. Everything drawn
// between the two (the model, and the modifiers listed after this one) goes
// through the liquid.
//
// "Variant" 1 or 2: rings running out from the centre; any other value (0 by
// default): the pattern of WaveCountX, WaveCountY and Attenuation.
//
// The redirect is undone in the frame that made it: the host decides the
// window once a frame, and Release puts the back buffer back before the
// target goes. Its Init does not start its clock: the layer's start does.
#include "Foundation/Math.h"
#include "Render/DeviceOwner.h"
#include "Script/Modifier.h"

#include <vector>

class CMercure : public CModifier {
public:
                    CMercure(CRenderDevice* device, CMDLScene* model);
                    ~CMercure() override;

    void            Init() override;             // the grid, once
    void            Release() override;
    const char*     GetTypeName() override { return "Mercure"; }
    void            AfterDraw() override;
    void            BeforeDraw() override;

    static constexpr u32 TARGET_SIDE = 512;
    // Four cells a side at least; the 16-bit indices allow 255.
    static constexpr i32 MIN_GRID_SIZE = 4;
    static constexpr i32 MAX_GRID_SIZE = 255;

    i32             GetGridSize() const { return GridSize; }

private:
    void            ComputeHeights();
    void            ComputeNormals();

    CVertexBufferOwner vertexBuffer;             // the grid as drawn
    CTextureOwner   renderTarget;                // the model's picture
    std::vector<Vertex> vertices;                // working copy; tu2, tv2 hold the rest mapping
    i32             vertexCount = 0;
    f32             WaveCountX = 16.0f;
    f32             WaveCountY = 16.0f;
    f32             Attenuation = 700.0f;
    i32             GridSize = 40;               // cells a side
    i32             Effect = 0;                  // read by nothing
    i32             Variant = 0;
    bool            redirected = false;          // the target is bound since BeforeDraw
};
