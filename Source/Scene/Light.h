#pragma once
// A light of a scene: the fields the render device reads and writes when it
// turns the light into a device light. The scene's own node data joins these.
#include "Foundation/Math.h"
#include "Foundation/Types.h"

class CLight {
public:
    Vector3         pivot;                   // the light's position
    f32             size = 0;                // the device light's range is size x 800
    f32             color[3] = {};           // red, green, blue in 0..1
};
