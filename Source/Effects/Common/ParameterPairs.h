#pragma once
// Script parameters declared as getter/setter pairs over a field (the other
// way a kind declares one is a typed field of CParameterHolder): the getter
// gives the value as text (ints in decimal, floats "%.2f", strings as they
// are), the setter reads "%i" or "%f" (a text that is no number leaves the
// field as it was) or assigns a string, and always accepts.
#include "Foundation/Types.h"

#include <functional>
#include <string>

class CParameterHolder;

// changed, when given, runs after every assignment.
void    RegisterIntPair(CParameterHolder& holder, u32 id, const char* name, i32* field,
                        std::function<void()> changed = {});
void    RegisterFloatPair(CParameterHolder& holder, u32 id, const char* name, f32* field);
void    RegisterStringPair(CParameterHolder& holder, u32 id, const char* name, std::string* field);
