#pragma once
// A camera as one record, set on the device in one call: position, target,
// field of view, near and far plane, roll, then the view is applied.
#include "Foundation/Math.h"
#include "Foundation/Types.h"

class CRenderDevice;

struct RenderCamera {
    Vector4         position;
    Vector4         target;
    f32             fov = 0.0f;                  // vertical, radians
    f32             nearPlane = 0.0f;
    f32             farPlane = 0.0f;
    f32             roll = 0.0f;                 // radians
};

// SetCameraPosition, SetCameraTarget, SetFov, SetNearPlane, SetFarPlane,
// SetRoll and ApplyCamera, in that order.
void    SetCamera(CRenderDevice* device, const RenderCamera& camera);
