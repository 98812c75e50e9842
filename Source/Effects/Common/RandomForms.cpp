/*
 * Scales draws from Rand() into the ranges effects use, and prints one draw into a default
 * instance name.
 */
#include "Effects/Common/RandomForms.h"

#include "Foundation/Random.h"

#include <cstdio>

f32 UnitRandom()
{
    // The factor is exactly 2 to the power -15, so a draw of 16384 gives 0.5.
    return f32(Rand()) * 3.0517578125e-05f;
}

f32 ClosedUnitRandom()
{
    return f32(Rand()) * 3.0518509e-05f;
}

f32 CentredJitter()
{
    return UnitRandom() - 0.5f;
}

f32 Flicker()
{
    // The remainder keeps the last three decimal digits: 1234 gives 0.234.
    return f32(Rand() % 1000) * 0.001f;
}

std::string DefaultName(const char* format)
{
    char text[64];
    // A result longer than 63 characters is cut short, not written past the buffer.
    std::snprintf(text, sizeof(text), format, unsigned(Rand()));
    return text;
}
