#pragma once
// The two ways "Effect" picks a kind's drawing routine.
#include "Foundation/Types.h"

#include <cstddef>
#include <functional>

class CParameterHolder;

// table[effect] when effect indexes the table (a null entry draws nothing);
// any other value keeps the routine in use.
template <class Routine>
Routine PickRoutine(const Routine* table, std::size_t count, i32 effect, Routine current)
{
    if (effect < 0 || std::size_t(effect) >= count)
        return current;
    return table[effect];
}

// "Effect" as a getter/setter pair: the text is read with "%i" (not a number:
// the value stays), then picked() runs; the setter always accepts.
void    RegisterEffectParameter(CParameterHolder& holder, u32 id, i32* effect, std::function<void()> picked);
