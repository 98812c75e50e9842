/*
 * Multiplies three axis turns out into one matrix. A point is turned about y by a1, then about x
 * by a2, then about z by minus a3; three zero angles give the identity.
 */
#include "Effects/Common/Tumble.h"

#include <cmath>

TumbleMatrix Tumble(f32 a1, f32 a2, f32 a3)
{
    const f32 s1 = std::sin(a1), c1 = std::cos(a1);
    const f32 s2 = std::sin(a2), c2 = std::cos(a2);
    const f32 s3 = std::sin(a3), c3 = std::cos(a3);
    TumbleMatrix m;
    m.r[0][0] = c1 * c3 + s1 * s2 * s3;
    m.r[0][1] = c2 * s3;
    m.r[0][2] = s1 * c3 - c1 * s2 * s3;
    m.r[1][0] = s1 * s2 * c3 - c1 * s3;
    m.r[1][1] = c2 * c3;
    m.r[1][2] = -c1 * s2 * c3 - s1 * s3;
    m.r[2][0] = -s1 * c2;
    m.r[2][1] = s2;
    m.r[2][2] = c1 * c2;
    return m;
}
