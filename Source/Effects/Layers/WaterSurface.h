#pragma once
// The water of "WaterText": a 64 x 64 height field in the plane z = 0 whose
// damped two-buffer wave simulation steps every 0.3 s of the engine clock and
// is drawn interpolated between its last two steps. The first texture
// coordinates span the picture once; the second are shifted by the normals so
// an environment map slides over the waves. A relief (CTextMap) handed to
// SetImprint is pressed into the heights at the end of the next Update.
#include "Foundation/Math.h"
#include "Foundation/Types.h"
#include "Render/DeviceOwner.h"

#include <vector>

class CRenderDevice;
class CTextMap;

class CWaterSurface {
public:
    static constexpr i32 GRID = 63;              // cells per side
    static constexpr i32 SIDE = GRID + 1;        // vertices per side

    explicit        CWaterSurface(CRenderDevice* device);   // builds the grid; the clock counts from here
    virtual         ~CWaterSurface();

    // The device's vertex buffer, made by the layer's Init and given back by
    // its Release; without one Update simulates but draws nothing.
    void            CreateBuffer();
    void            ReleaseBuffer();

                    CWaterSurface(const CWaterSurface&) = delete;
    CWaterSurface&  operator=(const CWaterSurface&) = delete;

    // Once a frame, with the camera, the stages and both textures set: steps
    // when a step is due, writes and draws the surface, then adds a pending relief.
    void            Update();
    // The relief enters at the end of the next Update; a later call before
    // that replaces it, and null presses nothing in.
    void            SetImprint(const CTextMap* map);

    i32             GetGridSize() const { return gridSize; }

private:
    void            Step(f64 now);
    void            WriteVertices(f32 f);     // into frame, interpolated and shaded
    void            Imprint();

    i32             gridSize = GRID;
    CRenderDevice*  device;
    i32             vertexCount = 0;
    i32             currentBuffer = 0;           // which height buffer holds the newest heights
    f32             stepInterval = 0.3f;         // engine seconds between two steps
    f64             lastStep = 0.0;              // engine time of the last step; construction at first
    const CTextMap* pendingMap = nullptr;        // borrowed until the next Update
    bool            imprintPending = false;
    CVertexBufferOwner vertexBuffer;             // given back by its owner at the latest
    std::vector<f32> heights[2];                 // indexed like the vertices
    std::vector<Vertex> baseVertices;            // the flat grid
    std::vector<u16> indices;                    // two triangles a cell, as in the vertex buffer
    std::vector<Vertex> frame;                   // this frame's vertices, copied whole into the buffer
};

// One simulation step over a side x side field: every interior value of
// previous becomes (the sum of its eight neighbours in current / 4 - itself)
// x 0.75, the border becomes 0. previous then holds the newest heights.
void    WaterStep(const f32* current, f32* previous, i32 side);

// Face normals of the triangles added into each corner, normalised, and the
// second texture coordinates set to the first shifted by the normal's x and y.
// The vertices' normals must be zero on entry.
void    ShadeSurface(Vertex* vertices, i32 vertexCount, const u16* indices, size_t indexCount);
