/*
 * Dots each view row with the offset, so (1, 0, 0) yields the first column, the camera's right
 * axis in world space.
 */
#include "Effects/Common/Sprites.h"

Vector3 CameraFacing(const Matrix4& view, const Vector3& c)
{
    const auto& v = view.m;
    return Vector3(v[0][0] * c.x + v[0][1] * c.y + v[0][2] * c.z, v[1][0] * c.x + v[1][1] * c.y + v[1][2] * c.z,
                   v[2][0] * c.x + v[2][1] * c.y + v[2][2] * c.z);
}
