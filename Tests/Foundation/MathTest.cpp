/*
 * Checks the zero state, memory layout and multiplication order of the math types. The layout
 * matters because the elements are also read as one flat array of 16 floats, row after row.
 */
#include "Foundation/Math.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

template <typename T>
bool AllZeroBytes(const T& value)
{
    // Comparing raw bytes also catches a negative zero, which would compare equal to 0 as a float.
    u8 bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (u8 b : bytes)
        if (b != 0)
            return false;
    return true;
}

TEST(MathTest, NewValuesAreZero)
{
    EXPECT_TRUE(AllZeroBytes(Vertex{}));
    EXPECT_TRUE(AllZeroBytes(Vector3{}));
    EXPECT_TRUE(AllZeroBytes(Vector4{}));
    EXPECT_TRUE(AllZeroBytes(Matrix4{}));
}

TEST(MathTest, MatrixElementsSitInDirect3DOrder)
{
    Matrix4 m;
    m.m[0][1] = 12;   // _12
    m.m[3][2] = 43;   // _43, the z translation
    const f32* flat = &m.m[0][0];
    EXPECT_EQ(flat[1], 12);
    // Row 3, column 2 lies at 3 * 4 + 2 = 14.
    EXPECT_EQ(flat[14], 43);
}

// Row vectors: p x (translate x scale) moves first, then scales the moved point.
TEST(MathTest, ProductAppliesTheLeftMatrixFirst)
{
    Matrix4 translate = Matrix4::Identity();
    translate.m[3][0] = 1;
    translate.m[3][1] = 2;
    translate.m[3][2] = 3;
    Matrix4 scale = Matrix4::Identity();
    scale.m[0][0] = 2;
    scale.m[1][1] = 3;
    scale.m[2][2] = 4;

    const Matrix4 moveThenScale = translate * scale;
    // The moved point (1, 2, 3) is scaled by (2, 3, 4), giving (2, 6, 12); in the other order the
    // translation stays as it was.
    EXPECT_EQ(moveThenScale.m[3][0], 2);
    EXPECT_EQ(moveThenScale.m[3][1], 6);
    EXPECT_EQ(moveThenScale.m[3][2], 12);
    EXPECT_EQ(moveThenScale.m[3][3], 1);

    const Matrix4 scaleThenMove = scale * translate;
    EXPECT_EQ(scaleThenMove.m[3][0], 1);
    EXPECT_EQ(scaleThenMove.m[0][0], 2);

    Matrix4 any;
    // Runs from -7 to 38 in steps of 3, so no two elements match and none is zero.
    for (int i = 0; i < 16; ++i)
        (&any.m[0][0])[i] = f32(i * 3 - 7);
    const Matrix4 same = any * Matrix4::Identity();
    EXPECT_EQ(std::memcmp(&same, &any, sizeof any), 0);
    const Matrix4 same2 = Matrix4::Identity() * any;
    EXPECT_EQ(std::memcmp(&same2, &any, sizeof any), 0);
}

} // namespace
