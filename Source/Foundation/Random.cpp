/*
 * Each call advances one shared 32-bit seed and returns its bits 16 to 30; seed 1 gives 41 first.
 */
#include "Foundation/Random.h"

namespace {
u32 g_seed = 1;
}

i32 Rand()
{
    g_seed = g_seed * 214013u + 2531011u;
    return i32((g_seed >> 16) & 0x7FFFu);
}

void SRand(u32 seed)
{
    g_seed = seed;
}
