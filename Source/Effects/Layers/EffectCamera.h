#pragma once
// A 3D layer's own camera: eye, target, vertical field of view and planes,
// roll 0, applied at once. It stays set in the device after the layer.
#include "Foundation/Math.h"
#include "Foundation/Types.h"

class CRenderDevice;

struct EffectCamera {
    Vector4 position;
    Vector4 target;
    f32     fov = 0.0f;                          // radians
    f32     nearPlane = 1.0f;
    f32     farPlane = 50.0f;
};

void    ApplyEffectCamera(CRenderDevice* device, const EffectCamera& camera);
