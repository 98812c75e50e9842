#pragma once
// One key of an animation track. Each track uses its own value slots: x, y, z
// of position and scale in v[0..2]; a rotation quaternion (x, y, z, w) in
// v[0..3] with the file's two extra values in v[6], v[7]; the field of view in
// v[4]; the roll (radians) in v[5].
#include "Foundation/Types.h"

struct AnimKey {
    f32             v[8] = {};
    u32             frame = 0;
};
