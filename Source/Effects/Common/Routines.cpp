/*
 * Registers the caller's integer as the pair "Effect" and moves the picked callback along.
 */
#include "Effects/Common/Routines.h"

#include "Effects/Common/ParameterPairs.h"

#include <utility>

void RegisterEffectParameter(CParameterHolder& holder, u32 id, i32* effect, std::function<void()> picked)
{
    RegisterIntPair(holder, id, "Effect", effect, std::move(picked));
}
