/*
 * Keeps a table of named parameters and sets them from text. Typed bindings point at fields and
 * are found by the Crc16 of their name; text pairs are found by the name itself and work through
 * callbacks. Declarations fill both tables and stop the program on a clash they detect.
 * SetParameter tries the typed bindings first, then the text pairs, and raises Error when neither
 * takes the value. The float and int setters turn their number into text and go the same way,
 * while GetParameter looks at text pairs only.
 */
#include "Script/ParameterHolder.h"

#include "Foundation/Crc16.h"
#include "Foundation/Log.h"
#include "Foundation/TextUtils.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

u16 NameKey(const std::string& name)
{
    // Crc16 gets its length as a u16, so the length is capped before the cast. Uncapped, a name of
    // 65536 characters would wrap to length 0.
    const size_t length = std::min<size_t>(name.size(), 0xFFFF);
    return Crc16(reinterpret_cast<const u8*>(name.data()), u16(length));
}

// A repeated declaration is a fault of the declaring class, never of the
// script: stop at once, loudly.
[[noreturn]] void DeclarationFault(const char* what, const std::string& name, const std::string& other)
{
    Log("CParameterHolder : %s [%s] [%s]", what, name.c_str(), other.c_str());
    std::fprintf(stderr, "CParameterHolder : %s [%s] [%s]\n", what, name.c_str(), other.c_str());
    std::abort();
}

// atoi, but an out-of-range number saturates instead of being undefined.
i32 TextToInt(const std::string& text)
{
    // Parsing stops at the first character that is no digit: "12abc" gives 12 and "abc" gives 0.
    // The clamp comes before the narrowing, so "3000000000" gives 2147483647.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return i32(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

void StoreValue(const ParamBinding& binding, const std::string& value)
{
    // The field is an untyped pointer, so each cast relies on the type given at the declaration.
    switch (binding.type) {
    case ParameterType::Int:
        *static_cast<i32*>(binding.field) = TextToInt(value);
        break;
    case ParameterType::Float:
        *static_cast<f32*>(binding.field) = f32(std::strtod(value.c_str(), nullptr));
        break;
    case ParameterType::String:
        *static_cast<std::string*>(binding.field) = value;
        break;
    case ParameterType::Bool:
        *static_cast<u8*>(binding.field) = value == "Yes";
        break;
    case ParameterType::Vector: {
        // Components that are not read keep their values.
        Vector4& vector = *static_cast<Vector4*>(binding.field);
        float x = vector.x, y = vector.y, z = vector.z;
        // "1,2" sets x and y and leaves z as it was, because sscanf stops where the text no longer
        // matches.
        std::sscanf(value.c_str(), "%f,%f,%f", &x, &y, &z);
        vector.x = x;
        vector.y = y;
        vector.z = z;
        break;
    }
    }
}

} // namespace

CParameterHolder::CParameterHolder() = default;

CParameterHolder::~CParameterHolder() = default;

bool CParameterHolder::RegisterParameter(u32 id, ParamGetter getter, ParamSetter setter, const char* name)
{
    if (nameTable.count(name))
        DeclarationFault("Parameter declared twice", name, name);
    nameTable.emplace(name, ParamCallbacks{std::move(getter), std::move(setter), name, id});
    return true;
}

bool CParameterHolder::DeclareParameter(const char* name, ParameterType type, void* field, ParamChanged changed)
{
    const u16 key = NameKey(name);
    // Bindings are looked up by key alone, so two declared names with the same key could not be
    // told apart. A typed name declared twice has the same key and stops here too; the test below
    // is for names already held by a text pair.
    if (auto taken = idTable.find(key); taken != idTable.end())
        DeclarationFault("Parameter key already taken", name, taken->second.name);
    if (nameTable.count(name))
        DeclarationFault("Parameter declared twice", name, name);
    idTable.emplace(key, ParamBinding{std::move(changed), name, type, field});
    return true;
}

// The Add methods tie each ParameterType to the matching pointer type, which a direct call of
// DeclareParameter leaves to the caller.
bool CParameterHolder::AddIntParameter(const char* name, i32* field, ParamChanged changed)
{
    return DeclareParameter(name, ParameterType::Int, field, std::move(changed));
}

bool CParameterHolder::AddFloatParameter(const char* name, f32* field, ParamChanged changed)
{
    return DeclareParameter(name, ParameterType::Float, field, std::move(changed));
}

bool CParameterHolder::AddStringParameter(const char* name, std::string* field, ParamChanged changed)
{
    return DeclareParameter(name, ParameterType::String, field, std::move(changed));
}

bool CParameterHolder::AddBoolParameter(const char* name, u8* field, ParamChanged changed)
{
    return DeclareParameter(name, ParameterType::Bool, field, std::move(changed));
}

bool CParameterHolder::AddVectorParameter(const char* name, Vector4* field, ParamChanged changed)
{
    return DeclareParameter(name, ParameterType::Vector, field, std::move(changed));
}

bool CParameterHolder::SetParameter(const std::string& name, const std::string& value)
{
    // By key only: the name itself is not compared.
    if (auto binding = idTable.find(NameKey(name)); binding != idTable.end()) {
        StoreValue(binding->second, value);
        // Called after the store, so the callback sees the new value in the field.
        if (binding->second.changed)
            binding->second.changed();
        return true;
    }
    // A pair without a setter counts as not found and ends in the Error below.
    if (auto pair = nameTable.find(name); pair != nameTable.end() && pair->second.setter)
        return pair->second.setter(value);

    std::string available;
    for (const auto& [entryName, entry] : nameTable)
        available += " - " + entryName + "\r\n";
    for (const auto& [key, binding] : idTable)
        available += " - " + binding.name + "\r\n";
    Error("Could not find Parameter [%s]\r\n Available are : \r\n%s", name.c_str(), available.c_str());
}

bool CParameterHolder::SetFloatParameter(const std::string& name, f32 value)
{
    return SetParameter(name, FloatToText(value));
}

bool CParameterHolder::SetIntParameter(const std::string& name, i32 value)
{
    return SetParameter(name, IntToText(value, 10));
}

std::string CParameterHolder::GetParameter(const std::string& name)
{
    auto pair = nameTable.find(name);
    // No return follows Error, so the code relies on it not coming back; otherwise end() would be
    // dereferenced.
    if (pair == nameTable.end() || !pair->second.getter)
        Error("Could not find Parameter [%s]", name.c_str());
    return pair->second.getter();
}
