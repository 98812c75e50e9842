/*
 * Turns float levels into alpha bytes and a grey material; WithAlpha and AlphaByte both go through
 * TruncI32, so no level is converted out of range.
 */
#include "Effects/Common/Levels.h"

#include "Render/RenderDevice.h"

#include <cmath>
#include <limits>

i32 TruncI32(f32 value)
{
    if (std::isnan(value))
        return 0;
    // An f32 cannot hold 2147483647, so the test uses 2147483648.
    if (value >= 2147483648.0f)
        return std::numeric_limits<i32>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<i32>::min();
    return i32(value);
}

u32 AlphaByte(f32 level)
{
    return u32(TruncI32(level)) & 0xFFu;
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
