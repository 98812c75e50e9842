#pragma once
// "WaterPlane": a flat four-corner ".UserModif" mesh rebuilt at Init as a
// grid of SquareSize x SquareSize vertices over the same quad, then moved as
// a damped height field before each drawing of the model. The field takes a
// ripple step every UpdateFrequency seconds and a drop every PeakFrequency
// seconds; in between the grid is blended between its last two steps and
// pushed along the quad's normal. The model keeps the grid; Release hides
// the mesh.
//
// Its Init does not start its clock: the layer's start does.
#include "Foundation/Math.h"
#include "Script/Modifier.h"

#include <string>
#include <vector>

class CMesh;

class CWaterPlane : public CModifier {
public:
                    CWaterPlane(CRenderDevice* device, CMDLScene* model);
                    ~CWaterPlane() override;

    void            Init() override;
    void            Release() override;
    const char*     GetTypeName() override { return "WaterPlane"; }
    void            AfterDraw() override {}
    void            BeforeDraw() override;       // Update while the mesh is in view

    void            Update();
    // One step from the current field into target, which holds the step before.
    void            Ripple(i32 target, i32 density);

    // Drops land at rows and columns 4..N-2, so the grid needs six a side;
    // the 16-bit indices allow 256.
    static constexpr i32 MIN_SQUARE_SIZE = 6;
    static constexpr i32 MAX_SQUARE_SIZE = 256;

    i32             GetSquareSize() const { return SquareSize; }
    const std::vector<f32>& Heights(i32 buffer) const { return heights[buffer]; }
    std::vector<f32>& Heights(i32 buffer) { return heights[buffer]; }
    i32             GetCurrentBuffer() const { return current; }
    const Vector4&  GetNormal() const { return normal; }

private:
    void            BuildGrid();
    i32             DampingDivisor();            // trunc(Density), at least 1
    void            Drop();

    CMesh*          mesh = nullptr;
    i32             SquareSize = 32;
    std::string     Object;
    Vector4         normal;                      // unit normal of the quad
    std::vector<f32> heights[2];                 // row-major, as the grid's vertices
    i32             current = 0;                 // the buffer of the newest step
    f32             lastStepTime = 0.0f;         // local seconds
    f32             lastDropTime = 0.0f;
    f32             UpdateFrequency = 0.15f;     // 0 or less: a step every frame
    f32             PeakFrequency = 8.0f;
    f32             Density = 100.0f;            // each step keeps 1 - 1 / trunc(Density)
    f32             PeakSize = 50.0f;            // model units
    u8              AlreadyMoving = 0;
    u8              InvertNormals = 0;
    bool            densityLogged = false;       // the low Density was logged once
};
