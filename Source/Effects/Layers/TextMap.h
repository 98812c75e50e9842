#pragma once
// One relief of "WaterText": the red channel of a PNG picture (any size),
// resampled nearest-neighbour to the water surface's vertices, row 0 of the
// picture on row 0 of the grid. Values 0..255; 255 raises a vertex by 1.275.
#include "Foundation/Types.h"

#include <string>
#include <vector>

class CWaterSurface;

class CTextMap {
public:
    // Reads and resamples the picture at once; a picture that cannot be read raises Error.
                    CTextMap(CWaterSurface* surface, const std::string& file);
    virtual         ~CTextMap();

    // (side + 1)^2 values, row-major, indexed like the surface's vertices.
    const std::vector<u32>& GetMap() const { return map; }

    static constexpr u32 MAX_SIDE = 4096;        // a larger relief is refused, not decoded

private:
    std::vector<u32> map;
    CWaterSurface*  surface;
};
