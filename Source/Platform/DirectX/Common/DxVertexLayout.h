#pragma once
// Where the parts of a flexible vertex format lie in one vertex, and the fog
// factors a vertex carries in the alpha of its specular colour.
#include "Platform/DirectX/D3D.h"

#include <vector>

struct DxVertexLayout {
    DWORD           stride = 0;
    DWORD           normal = 0;         // byte offsets, each valid only where the format has the part
    DWORD           diffuse = 0;
    DWORD           specular = 0;
    DWORD           texture = 0;        // the first coordinate set; the others follow 8 bytes apart
};

DxVertexLayout      DxLayoutOf(DWORD fvf);

// The specular alpha of count vertices as 0..1, 1 meaning no fog; all 1 for
// a format without a specular colour.
std::vector<float>  DxSpecularFogFactors(DWORD fvf, const BYTE* vertices, DWORD count);
