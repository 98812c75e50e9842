#pragma once
// The three forms in which effects draw from rand(), and the default
// instance names that carry one rand() value.
#include "Foundation/Types.h"

#include <string>

f32     UnitRandom();       // [0, 1)
f32     ClosedUnitRandom(); // [0, 1]: rand() / 32767 in single precision, for angles
f32     CentredJitter();    // [-0.5, 0.5)
f32     Flicker();          // [0, 0.999] in steps of 0.001

// format holds one "%X" for a rand() value, e.g. "Gfx Layer [%X]".
std::string DefaultName(const char* format);
