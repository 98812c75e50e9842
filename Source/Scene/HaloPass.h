#pragma once
// What the halo pass (CMDLScene::DrawHalos) and the particle emitters share:
// their billboards and the way they turn them to face the camera.
#include "Foundation/Math.h"
#include "Foundation/Types.h"

class CRenderDevice;

// Triangle-strip corners (0.1, 0.1), (0.1, -0.1), (-0.1, 0.1), (-0.1, -0.1)
// with texture (1, 0), (1, 1), (0, 0), (0, 1); z 0, diffuse 0x00FFFFFF.
void    MakeHaloQuad(Vertex quad[4]);
// Corners (0.1, -0.1), (0.1, 0.1), (-0.1, -0.1), (-0.1, 0.1) with texture
// (0, 1), (0, 0), (1, 1), (1, 0): mirrored against the halo's.
void    MakeParticleQuad(Vertex quad[4]);

// A grey without alpha: c | c << 8 | c << 16 with c = intensity x 255 truncated
// (intensity below 0 counts as 0).
u32     GreyColour(f32 intensity);

// (rows 0..2 of m applied to (x, y, z) as m[i][0]x + m[i][1]y + m[i][2]z) + offset:
// a quad corner turned by the camera's rows and placed at offset.
Vector3 TurnByRows(const Matrix4& m, f32 x, f32 y, f32 z, const Vector3& offset);

// quad scaled by scale, turned by m's rows and placed at offset, every corner
// of the colour diffuse, into out.
void    PlaceBillboard(Vertex out[4], const Vertex quad[4], const Matrix4& m, f32 scale, const Vector3& offset,
                       u32 diffuse);

// Stage 0 modulates the picture by the vertex grey and takes its alpha from
// the picture; blending on, the depth test off.
void    SetGlowStates(CRenderDevice* device);
