#pragma once
// The engine's own rand()/srand(): the same 15-bit results on every platform,
// because the effects' look depends on the 0..32767 range.
#include "Foundation/Types.h"

constexpr i32 RAND_LIMIT = 32767;

i32  Rand();                 // 0..RAND_LIMIT
void SRand(u32 seed);
