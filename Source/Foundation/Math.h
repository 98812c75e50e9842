#pragma once
// Plain value types shared by the renderer, the scene and the effects.
// Matrices follow Direct3D: rows of four in memory, points as row vectors
// (p x A x B applies A first), the translation in the fourth row.
#include "Foundation/Types.h"

#include <cstddef>
#include <type_traits>

struct Vector3 {
    f32 x = 0, y = 0, z = 0;

    constexpr Vector3() = default;
    constexpr Vector3(f32 x, f32 y, f32 z) : x(x), y(y), z(z) {}
};

// Colours in 0..255, positions, scales and directions of script parameters.
struct Vector4 {
    f32 x = 0, y = 0, z = 0, w = 0;

    constexpr Vector4() = default;
    constexpr Vector4(f32 x, f32 y, f32 z, f32 w) : x(x), y(y), z(z), w(w) {}
};

// m[row][column]: m[0][0] is _11, m[3][2] is _43; passes to Direct3D unchanged.
struct Matrix4 {
    f32 m[4][4] = {};

    static constexpr Matrix4 Identity()
    {
        Matrix4 result;
        for (int i = 0; i < 4; ++i)
            result.m[i][i] = 1;
        return result;
    }

    friend constexpr Matrix4 operator*(const Matrix4& a, const Matrix4& b)
    {
        Matrix4 result;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                for (int k = 0; k < 4; ++k)
                    result.m[i][j] += a.m[i][k] * b.m[k][j];
        return result;
    }
};

// The vertex of every draw call (flexible format XYZ | NORMAL | DIFFUSE | TEX2).
struct Vertex {
    f32 x = 0, y = 0, z = 0;
    f32 nx = 0, ny = 0, nz = 0;
    u32 diffuse = 0;         // ARGB, alpha in the top byte
    f32 tu = 0, tv = 0;
    f32 tu2 = 0, tv2 = 0;
};

static_assert(sizeof(Vector3) == 12 && sizeof(Vector4) == 16);
static_assert(sizeof(Matrix4) == 64 && std::is_trivially_copyable_v<Matrix4>);
static_assert(sizeof(Vertex) == 44 && std::is_standard_layout_v<Vertex> && std::is_trivially_copyable_v<Vertex>);
static_assert(offsetof(Vertex, nx) == 12 && offsetof(Vertex, diffuse) == 24 && offsetof(Vertex, tu) == 28 &&
              offsetof(Vertex, tu2) == 36);
