/*
 * Checks one vertex size: position 12, normal 12, diffuse 4 and two texture pairs 16 bytes.
 */
#include "Platform/DirectX/D3D.h"
#include <gtest/gtest.h>
TEST(DxStandIn, Builds) { EXPECT_EQ(D3DFvfVertexSize(0x252), 44u); }
