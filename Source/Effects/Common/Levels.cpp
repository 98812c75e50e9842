#include "Effects/Common/Levels.h"

#include "Render/RenderDevice.h"

#include <cmath>
#include <limits>

u32 AlphaByte(f32 level)
{
    if (std::isnan(level))
        return 0;
    i32 whole;
    if (level >= 2147483648.0f)
        whole = std::numeric_limits<i32>::max();
    else if (level <= -2147483648.0f)
        whole = std::numeric_limits<i32>::min();
    else
        whole = i32(level);
    return u32(whole) & 0xFFu;
}

u32 WithAlpha(u32 colour, f32 level)
{
    return (colour & 0x00FFFFFFu) | (AlphaByte(level) << 24);
}

void SetGreyMaterial(CRenderDevice* device, f32 m)
{
    const f32 material[12] = {m, m, m, m, m, m, m, m, m, 0.0f, 0.0f, 0.0f};
    device->SetMaterial(material);
}
