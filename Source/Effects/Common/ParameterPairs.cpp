/*
 * Each function registers a getter and a setter that keep the caller's field pointer, so the field
 * has to outlive their use by the holder.
 */
#include "Effects/Common/ParameterPairs.h"

#include "Foundation/TextUtils.h"
#include "Script/ParameterHolder.h"

#include <cstdio>

void RegisterIntPair(CParameterHolder& holder, u32 id, const char* name, i32* field, std::function<void()> changed)
{
    holder.RegisterParameter(
        id, [field] { return std::string(IntToText(*field, 10)); },
        [field, changed](const std::string& value) {
            // The base follows the prefix: "0x10" stores 16 and "010" stores 8, while the getter
            // writes decimal.
            std::sscanf(value.c_str(), "%i", field);
            // Runs even if the text was no number and the field is unchanged.
            if (changed)
                changed();
            return true;
        },
        name);
}

void RegisterFloatPair(CParameterHolder& holder, u32 id, const char* name, f32* field)
{
    holder.RegisterParameter(
        id, [field] { return std::string(FloatToText(*field)); },
        [field](const std::string& value) {
            std::sscanf(value.c_str(), "%f", field);
            return true;
        },
        name);
}

void RegisterStringPair(CParameterHolder& holder, u32 id, const char* name, std::string* field)
{
    holder.RegisterParameter(
        id, [field] { return *field; },
        [field](const std::string& value) {
            *field = value;
            return true;
        },
        name);
}
