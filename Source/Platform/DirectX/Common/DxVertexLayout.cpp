/*
 * Finds where the parts of a vertex start by adding up sizes in a fixed order, and uses that to
 * read fog factors from the specular colours.
 */
#include "Platform/DirectX/Common/DxVertexLayout.h"

#include <cstring>

DxVertexLayout DxLayoutOf(DWORD fvf)
{
    DxVertexLayout layout;
    layout.stride = D3DFvfVertexSize(fvf);
    DWORD offset = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW ? 16 : 12;
    layout.normal = offset;
    if (fvf & D3DFVF_NORMAL)
        offset += 12;
    if (fvf & D3DFVF_RESERVED1)
        offset += 4;
    // An absent part still gets an offset, equal to that of the next part, so test the fvf bit
    // before using it.
    layout.diffuse = offset;
    if (fvf & D3DFVF_DIFFUSE)
        offset += 4;
    layout.specular = offset;
    if (fvf & D3DFVF_SPECULAR)
        offset += 4;
    layout.texture = offset;
    return layout;
}

std::vector<float> DxSpecularFogFactors(DWORD fvf, const BYTE* vertices, DWORD count)
{
    std::vector<float> factors(count, 1.0f);
    if (!(fvf & D3DFVF_SPECULAR) || !vertices)
        return factors;
    const DxVertexLayout layout = DxLayoutOf(fvf);
    for (DWORD i = 0; i < count; ++i) {
        D3DCOLOR specular = 0;
        std::memcpy(&specular, vertices + size_t(i) * layout.stride + layout.specular, sizeof(specular));
        // The top byte becomes 0 to 1: 0x80 gives 128 / 255, about 0.5.
        factors[i] = float(specular >> 24) / 255.0f;
    }
    return factors;
}
