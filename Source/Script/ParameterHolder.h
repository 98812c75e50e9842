#pragma once
// The named-parameter table every layer and modifier inherits. Constructors
// declare each parameter (the field already holding its default); the script
// sets them by name from text. Typed bindings store into a member field,
// text pairs go through a getter and a setter of the object.
#include "Foundation/Math.h"
#include "Foundation/TimeBase.h"
#include "Foundation/Types.h"

#include <functional>
#include <map>
#include <string>

enum class ParameterType : u32 {
    Int    = 0,     // i32, as atoi
    Float  = 1,     // f32, as atof
    String = 2,     // std::string, copied
    Bool   = 3,     // u8, 1 only for exactly "Yes"
    Vector = 4,     // Vector4, "%f,%f,%f" into x, y, z; w is never set
};

using ParamGetter  = std::function<std::string()>;
using ParamSetter  = std::function<bool(const std::string& value)>;
using ParamChanged = std::function<void()>;

struct ParamCallbacks {
    ParamGetter     getter;     // may be empty
    ParamSetter     setter;     // may be empty; its result is SetParameter's
    std::string     name;
    u32             id = 0;     // chosen by the declaring class
};

struct ParamBinding {
    ParamChanged    changed;    // after every assignment; may be empty
    std::string     name;       // for the list of available names only
    ParameterType   type = ParameterType::Int;
    void*           field = nullptr;
};

class CParameterHolder : public CTimedObject {
public:
                    CParameterHolder();
                    ~CParameterHolder() override;

    // The tables point into the object itself: a copy or a move would write
    // into the wrong object.
                    CParameterHolder(const CParameterHolder&) = delete;
    CParameterHolder& operator=(const CParameterHolder&) = delete;
                    CParameterHolder(CParameterHolder&&) = delete;
    CParameterHolder& operator=(CParameterHolder&&) = delete;

    bool            RegisterParameter(u32 id, ParamGetter getter, ParamSetter setter, const char* name);
    bool            DeclareParameter(const char* name, ParameterType type, void* field,
                                     ParamChanged changed = nullptr);
    bool            AddIntParameter(const char* name, i32* field, ParamChanged changed = nullptr);
    bool            AddFloatParameter(const char* name, f32* field, ParamChanged changed = nullptr);
    bool            AddStringParameter(const char* name, std::string* field, ParamChanged changed = nullptr);
    bool            AddBoolParameter(const char* name, u8* field, ParamChanged changed = nullptr);
    bool            AddVectorParameter(const char* name, Vector4* field, ParamChanged changed = nullptr);

    // An undeclared name raises Error listing every declared one.
    bool            SetParameter(const std::string& name, const std::string& value);
    bool            SetFloatParameter(const std::string& name, f32 value);   // through "%.2f"
    bool            SetIntParameter(const std::string& name, i32 value);
    std::string     GetParameter(const std::string& name);                  // text pairs only

private:
    std::map<std::string, ParamCallbacks> nameTable;   // text pairs, byte order of names
    std::map<u16, ParamBinding>           idTable;     // typed bindings by Crc16 of the name
};
