/*
 * Pins the first five values for seed 1, then checks that 100000 draws from another seed stay
 * within 0 and RAND_LIMIT.
 */
#include "Foundation/Random.h"

#include <gtest/gtest.h>

TEST(RandomTest, SequenceForSeedIsPinned)
{
    SRand(1);
    const i32 expected[] = {41, 18467, 6334, 26500, 19169};
    for (i32 value : expected)
        EXPECT_EQ(Rand(), value);
}

TEST(RandomTest, ResultsStayInFifteenBits)
{
    SRand(0xDEADBEEF);
    for (int i = 0; i < 100000; ++i) {
        const i32 value = Rand();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, RAND_LIMIT);
    }
}
