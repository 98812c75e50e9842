#pragma once
// A light as the render device takes and gives it: a point light whose
// range is size x 800. The scene's lights build one from their own data.
#include "Foundation/Math.h"
#include "Foundation/Types.h"

struct RenderLight {
    Vector3         position;
    f32             size = 0.0f;                 // the device light's range is size x 800
    f32             color[3] = {};               // red, green, blue in 0..1
};
