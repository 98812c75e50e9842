#include "Effects/Common/Routines.h"

#include "Foundation/TextUtils.h"
#include "Script/ParameterHolder.h"

#include <cstdio>
#include <string>

void RegisterEffectParameter(CParameterHolder& holder, u32 id, i32* effect, std::function<void()> picked)
{
    holder.RegisterParameter(
        id, [effect] { return std::string(IntToText(*effect, 10)); },
        [effect, picked](const std::string& value) {
            std::sscanf(value.c_str(), "%i", effect);
            picked();
            return true;
        },
        "Effect");
}
