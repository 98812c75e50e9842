/*
 * Adds up the bytes of one vertex from the parts its format word names, giving 0 when it cannot
 * measure the format.
 */
#include "Platform/DirectX/D3D.h"

DWORD D3DFvfVertexSize(DWORD fvf)
{
    constexpr DWORD known = D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_RESERVED1 | D3DFVF_DIFFUSE |
                            D3DFVF_SPECULAR | D3DFVF_TEXCOUNT_MASK;
    if (fvf & ~known)
        return 0;
    DWORD size = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ:    size = 12; break;
    case D3DFVF_XYZRHW: size = 16; break;
    default:            return 0;
    }
    if (fvf & D3DFVF_NORMAL)    size += 12;
    if (fvf & D3DFVF_RESERVED1) size += 4;
    if (fvf & D3DFVF_DIFFUSE)   size += 4;
    if (fvf & D3DFVF_SPECULAR)  size += 4;
    const DWORD texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    if (texCount > 8)
        return 0;
    // D3DFVF_LVERTEX gives 12 + 4 + 4 + 4 + 8 = 32, matching D3DLVERTEX.
    return size + texCount * 8;
}
