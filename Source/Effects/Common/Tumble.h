#pragma once
// The turn by which effects tumble their pieces: three angles, one per axis,
// made into one proper rotation. Row k of r dotted with a point gives the
// turned point's component k.
#include "Foundation/Types.h"

struct TumbleMatrix {
    f32 r[3][3] = {};
};

TumbleMatrix Tumble(f32 a1, f32 a2, f32 a3);
