#pragma once
// Sprites that face the camera: a corner offset given in the camera's axes
// becomes a world offset through the transpose of the view's upper 3 x 3,
// which is a rotation for every view the device builds.
#include "Foundation/Math.h"

Vector3 CameraFacing(const Matrix4& view, const Vector3& offset);
