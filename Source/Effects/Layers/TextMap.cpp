#include "Effects/Layers/TextMap.h"

#include "Effects/Layers/WaterSurface.h"
#include "Foundation/Log.h"
#include "Foundation/PixelConvert.h"
#include "Foundation/PngLoader.h"

#include <memory>

CTextMap::CTextMap(CWaterSurface* surface, const std::string& file) : surface(surface)
{
    CPngLoader loader;
    u32 width = 0, height = 0;
    loader.PngLoad(file.c_str(), &width, &height);
    // Only the red channel of a 64-wide grid is kept: a picture this large
    // is a damaged or a wrong file, not worth gigabytes of rows.
    if (width == 0 || height == 0 || width > MAX_SIDE || height > MAX_SIDE)
        Error("TextMap : File [%s] is %ux%u pixels, a relief takes 1 to %u a side.", file.c_str(), width, height,
              MAX_SIDE);
    const size_t count = size_t(width) * height;
    const std::unique_ptr<u8[]> pixels(new u8[count * 3]);
    loader.PngLoad(file.c_str(), pixels.get());

    std::vector<u32> red(count);
    for (size_t p = 0; p < count; ++p)
        red[p] = pixels[p * 3];
    const i32 side = surface->GetGridSize() + 1;
    map.assign(size_t(side) * side, 0);
    Rescale32(red.data(), map.data(), i32(width), i32(height), side, side);
}

CTextMap::~CTextMap() = default;
